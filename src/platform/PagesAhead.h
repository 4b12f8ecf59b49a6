// Brings the pages of large zero-filled buffers into the process ahead of the
// code that fills them front to back. Faulting a fresh page in on its first
// write costs a trap per page; a range brought in at once costs less, and on
// a second core it is done while the filling goes on.
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

class PagesAhead {
public:
    PagesAhead() = default;
    PagesAhead(const PagesAhead&) = delete;
    PagesAhead& operator=(const PagesAhead&) = delete;
    ~PagesAhead() { Stop(); }

    // A buffer of items of itemBytes bytes each, filled from item 0 on.
    void Add(void* base, std::size_t itemBytes);
    // Starts bringing in items [0, items) of every buffer (each must hold
    // that many); nothing is done for a few megabytes, where one core is all
    // there is, or where the system cannot do it.
    void Start(std::size_t items);
    // The filler has reached this item: no need to bring in what lies before.
    void Reached(std::size_t item) noexcept { m_reached.store(item, std::memory_order_relaxed); }
    // Ends the work and waits for it; what is brought in stays.
    void Stop() noexcept;

private:
    struct Buffer {
        char* base;
        std::size_t itemBytes;
    };
    void Run(std::size_t items) noexcept;

    std::vector<Buffer> m_buffers;
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_reached{0};
    std::thread m_thread;
};
