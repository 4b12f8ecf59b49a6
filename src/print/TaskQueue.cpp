#include "print/TaskQueue.h"

#include <new>

#include "task/PrintTask.h"

CTaskQueue::~CTaskQueue() = default;

BOOL CTaskQueue::Push(std::unique_ptr<RODAVEvoINFO> task) {
    std::lock_guard lock(m_lock);
    try {
        m_tasks.push_back(std::move(task));
    } catch (const std::bad_alloc&) {
        return FALSE;  // `task` is still ours and goes with this frame
    }
    return TRUE;
}

RODAVEvoINFO* CTaskQueue::Begin() {
    std::lock_guard lock(m_lock);
    if (m_tasks.empty()) return nullptr;
    m_headBusy = true;
    return m_tasks.front().get();
}

std::unique_ptr<RODAVEvoINFO> CTaskQueue::Pop() {
    std::lock_guard lock(m_lock);
    if (m_tasks.empty()) return nullptr;
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    m_headBusy = false;
    return task;
}

std::unique_ptr<RODAVEvoINFO> CTaskQueue::Detach() {
    std::lock_guard lock(m_lock);
    if (!m_headBusy) return nullptr;
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    m_headBusy = false;
    return task;
}

BOOL CTaskQueue::IsEmpty() const {
    std::lock_guard lock(m_lock);
    return m_tasks.empty() ? TRUE : FALSE;
}

void CTaskQueue::Clear() {
    std::lock_guard lock(m_lock);
    m_tasks.erase(m_tasks.begin() + (m_headBusy ? 1 : 0), m_tasks.end());
}
