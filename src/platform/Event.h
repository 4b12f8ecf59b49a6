// Auto-reset event: a signal that wakes one waiter and is consumed by it, as
// the worker thread and the stop requests of the print manager use it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/Export.h"
#include "platform/WinTypes.h"

class WFDPRINT_API CEvent {
public:
    CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Signals the event; one waiter (now or later) consumes the signal.
    void SetEvent();
    // Clears a pending signal.
    void ResetEvent();
    // Waits up to `ms` milliseconds (INFINITE: no limit). Returns TRUE when the
    // signal was consumed, FALSE on time-out. Lock(0) tests without waiting;
    // with no signal pending it takes no lock (readers poll it once a frame).
    BOOL Lock(DWORD ms = INFINITE);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    // Written under m_mutex; read without it by the test for a pending signal.
    std::atomic<bool> m_signalled = false;
};
