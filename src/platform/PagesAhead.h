// Brings the pages of large zero-filled buffers into the process ahead of the
// code that fills them front to back. Faulting a fresh page in on its first
// write costs a trap per page; a range brought in at once costs less, and on
// a second core it is done while the filling goes on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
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
    // that many) on a thread of its own. Nothing is done for a few megabytes,
    // where this process has one processor, or where the system cannot do it.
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
    bool Step() noexcept;  // items m_next... of every buffer; false: cannot be done here
    void Run() noexcept;

    std::vector<Buffer> m_buffers;
    std::uintptr_t m_page = 0;
    std::size_t m_items = 0;
    std::size_t m_next = 0;  // the first item not yet brought in (the thread's)
    std::atomic<bool> m_stop{false};
    std::atomic<std::size_t> m_reached{0};
    std::thread m_thread;
};
