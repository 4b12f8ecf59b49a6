// The print manager's queue of tasks, oldest first, shared by the host threads
// that queue and the worker that prints. Each operation holds the queue's lock
// for its own duration only.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "platform/WinTypes.h"

struct RODAVEvoINFO;

class CTaskQueue {
public:
    CTaskQueue() = default;
    ~CTaskQueue();  // frees every task still held
    CTaskQueue(const CTaskQueue&) = delete;
    CTaskQueue& operator=(const CTaskQueue&) = delete;

    // Takes the task over and appends it. FALSE when there was no memory for
    // it; the task is then freed.
    BOOL Push(std::unique_ptr<RODAVEvoINFO> task);
    // The oldest task, left in the queue and marked in progress: Clear keeps
    // it until Pop removes it. Null when empty.
    RODAVEvoINFO* Begin();
    // Removes the oldest task and hands it back; null when empty.
    std::unique_ptr<RODAVEvoINFO> Pop();
    // Removes the task in progress, if Begin marked one, and hands it to the
    // caller: for a worker that is given up while it still uses the task.
    std::unique_ptr<RODAVEvoINFO> Detach();
    // TRUE when no task waits and none is in progress.
    BOOL IsEmpty() const;
    // Frees every waiting task; a task in progress stays for its worker.
    void Clear();

private:
    mutable std::mutex m_lock;
    std::deque<std::unique_ptr<RODAVEvoINFO>> m_tasks;
    bool m_headBusy = false;  // m_tasks.front() is being printed
};
