#include "platform/Event.h"

#include <chrono>

void CEvent::SetEvent() {
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_cond.notify_one();
}

void CEvent::ResetEvent() {
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

BOOL CEvent::Lock(DWORD ms) {
    // Nothing pending: the same answer the locked test would give a moment later.
    if (ms == 0 && !m_signalled.load(std::memory_order_acquire)) return FALSE;
    std::unique_lock lock(m_mutex);
    if (ms == 0) {
        // A test, polled by the readers once a frame: no timed wait, no system call.
        if (!m_signalled) return FALSE;
    } else if (ms == INFINITE) {
        m_cond.wait(lock, [this] { return m_signalled.load(); });
    } else if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_signalled.load(); })) {
        return FALSE;
    }
    m_signalled = false;  // auto-reset: the waiter that saw it consumes it
    return TRUE;
}
