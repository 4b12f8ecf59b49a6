#include "platform/PagesAhead.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Items per step: large enough that each call brings in several pages of
// every buffer, small enough that a stop is heard at once.
constexpr std::size_t kStepItems = 32768;
// Below this a thread of its own costs more than it saves.
constexpr std::size_t kMinBytes = 4u << 20;

// The processors this process may run on.
int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

}  // namespace

void PagesAhead::Add(void* base, std::size_t itemBytes) {
    if (base && itemBytes && !m_thread.joinable()) m_buffers.push_back({static_cast<char*>(base), itemBytes});
}

void PagesAhead::Start(std::size_t items) {
    if (m_thread.joinable() || m_items || m_buffers.empty() || items == 0) return;
    std::size_t perItem = 0;
    for (const Buffer& b : m_buffers) perItem += b.itemBytes;
    if (items < kMinBytes / perItem) return;
    // Alone on one processor the thread would only take turns with the filler.
    if (UsableProcessors() < 2) return;
    m_page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    m_items = items;
    m_stop.store(false);
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        // Without the thread the filler brings its pages in itself.
    }
}

void PagesAhead::Stop() noexcept {
    m_stop.store(true);
    if (m_thread.joinable()) m_thread.join();
}

bool PagesAhead::Step() noexcept {
    const std::size_t at = m_next;
    const std::size_t end = m_items - at < kStepItems ? m_items : at + kStepItems;
    m_next = end;
    for (const Buffer& b : m_buffers) {
        // Whole pages: a partial page at either end is shared with the
        // neighbouring step, or with the allocator's own bookkeeping, whose
        // contents this leaves as they are.
        const auto lo = reinterpret_cast<std::uintptr_t>(b.base + at * b.itemBytes) & ~(m_page - 1);
        const auto hi =
            (reinterpret_cast<std::uintptr_t>(b.base + end * b.itemBytes) + m_page - 1) & ~(m_page - 1);
        if (::madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
            return false;  // a system without it
    }
    return true;
}

void PagesAhead::Run() noexcept {
    while (m_next < m_items && !m_stop.load(std::memory_order_relaxed)) {
        // Overtaken, it goes on from where the filler is.
        const std::size_t reached = m_reached.load(std::memory_order_relaxed);
        if (reached > m_next) m_next = reached < m_items ? reached : m_items;
        if (m_next >= m_items || !Step()) return;
    }
}
