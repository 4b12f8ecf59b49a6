#include "print/RODAVEvo.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "platform/Gbk.h"
#include "platform/HostWindow.h"
#include "platform/NamedMutex.h"
#include "platform/StatusText.h"

// What the manager shares with its worker threads.
struct CRODAVEvoShared {
    explicit CRODAVEvoShared(UINT msg) : uMsg(msg) {}
    const UINT uMsg;
    std::atomic<HWND> hWnd{nullptr};
    CTaskQueue tasks;
    CEvent evTask, evQuit;
    CEvent evStopCur;  // for jobs run without a worker (a render)
};

// One worker thread's control block, shared by the manager and the thread.
struct CRODAVEvoWorker {
    CRODAVEvoWorker(std::shared_ptr<CRODAVEvoShared> s, CRODAVEvo* m) : state(std::move(s)), manager(m) {}
    const std::shared_ptr<CRODAVEvoShared> state;
    CRODAVEvo* const manager;  // used only while not abandoned
    std::mutex lock;
    std::condition_variable endedCond;
    // The stop signal of this worker's jobs: its own, so that a worker given
    // up never takes a StopCur meant for the one that follows it.
    CEvent evStopCur;
    bool ended = false;
    bool abandoned = false;
    // The task the worker was printing when it was given up; it is now the
    // worker's own and goes with this block.
    std::unique_ptr<RODAVEvoINFO> orphan;

    bool Abandoned() {
        std::lock_guard l(lock);
        return abandoned;
    }
};

namespace {

std::atomic<int> g_runningWorkers{0};
thread_local CRODAVEvoWorker* t_worker = nullptr;  // set on worker threads only

void SendShared(const CRODAVEvoShared& s, WORD code, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    SendStatusTextV(s.hWnd.load(), s.uMsg, code, fmt, ap);
    va_end(ap);
}

}  // namespace

CRODAVEvo::CRODAVEvo()
    : m_state(std::make_shared<CRODAVEvoShared>(StatusMessage())),
      m_uMsg(m_state->uMsg),
      m_hWnd(m_state->hWnd),
      m_tasks(m_state->tasks),
      m_evTask(m_state->evTask),
      m_evStopCur(m_state->evStopCur),
      m_evQuit(m_state->evQuit) {}

CRODAVEvo::~CRODAVEvo() {
    StopAll();
    // A task that a given-up worker still uses is no longer in the queue.
    m_tasks.Clear();
}

int CRODAVEvo::Install(HWND hWnd) {
    std::lock_guard control(m_control);
    m_hWnd.store(hWnd);
    std::lock_guard lock(m_threadLock);
    if (!m_hThread.joinable()) {
        // Cleared here rather than in the new thread, so that a StopAll or a
        // Print right after Install cannot be wiped out by the worker's start.
        m_evTask.ResetEvent();
        m_evQuit.ResetEvent();
        ++g_runningWorkers;
        try {
            auto worker = std::make_shared<CRODAVEvoWorker>(m_state, this);
            m_hThread = std::thread(
                [](std::shared_ptr<CRODAVEvoWorker> w) {
                    t_worker = w.get();
                    ProcPrint(w->manager);
                    t_worker = nullptr;
                    {
                        std::lock_guard l(w->lock);
                        w->ended = true;
                    }
                    w->endedCond.notify_all();
                    w.reset();  // the last reference may free the queue and its tasks
                    --g_runningWorkers;
                },
                worker);
            m_worker = std::move(worker);
        } catch (const std::exception&) {
            --g_runningWorkers;  // no thread: the manager stays without a worker
        }
    }
    return m_hThread.joinable() ? 1 : 0;
}

DWORD CRODAVEvo::ProcPrint(void* pParam) {
    auto* self = static_cast<CRODAVEvo*>(pParam);
    CRODAVEvoWorker& w = *t_worker;
    CRODAVEvoShared& s = *w.state;
    // The first round looks at the queue without waiting: tasks may have been
    // queued before this thread ran.
    for (bool first = true;; first = false) {
        if (!first) s.evTask.Lock(INFINITE);
        if (s.evQuit.Lock(0)) return 0;
        w.evStopCur.ResetEvent();
        for (;;) {
            if (s.evQuit.Lock(0)) return 0;
            RODAVEvoINFO* task = s.tasks.Begin();
            if (!task) break;
            bool existed = false;
            auto held = CNamedMutex::Create(task->szFile, existed);
            if (w.Abandoned()) return 0;
            int printed = self->Print(task);
            // From here on `self` may be gone if the worker was given up.
            if (printed && !w.Abandoned()) {
                SendShared(s, prnmsg::kDone.code, prnmsg::kDone.text.c_str(),
                           Utf8ToGbk(task->szFile).c_str());
            }
            {
                std::lock_guard l(w.lock);
                if (w.abandoned) return 0;  // the task is w.orphan now
                s.tasks.Pop();
            }
        }
    }
}

void CRODAVEvo::Print(const char* lpszFile, const RODAVEvoCHN* pChn, unsigned char bSegSel) try {
    if (!lpszFile || !pChn) return;
    const std::string name = Utf8ToGbk(lpszFile);
    SendStatus(prnmsg::kPrepareChannels, static_cast<int>(pChn->ID), static_cast<int>(pChn->nAC),
               static_cast<int>(pChn->nDC), name.c_str());
    auto task = NewTask(lpszFile, name.c_str());
    if (!task) return;
    task->bKind = 1;
    task->bSegSel = bSegSel;
    std::memcpy(&task->chn, pChn, sizeof task->chn);
    Enqueue(std::move(task));
} catch (const std::bad_alloc&) {
    // no memory for the file name's text: nothing can be reported
}

void CRODAVEvo::Print(const char* lpszFile, DWORD idx, unsigned char idxType, unsigned char chnType) try {
    if (!lpszFile) return;
    const std::string name = Utf8ToGbk(lpszFile);
    SendStatus(prnmsg::kPrepareSelector, static_cast<int>(idx), static_cast<unsigned>(idxType),
               static_cast<unsigned>(chnType), name.c_str());
    auto task = NewTask(lpszFile, name.c_str());
    if (!task) return;
    task->bKind = 0;
    task->bSegSel = 0;  // the whole recording
    task->idx = idx;
    task->idxType = idxType;
    task->chnType = chnType;
    Enqueue(std::move(task));
} catch (const std::bad_alloc&) {
    // as above
}

std::unique_ptr<RODAVEvoINFO> CRODAVEvo::NewTask(const char* lpszFile, const char* gbkName) {
    bool hasWorker;
    {
        std::lock_guard lock(m_threadLock);
        hasWorker = m_hThread.joinable();
    }
    if (!hasWorker) {
        SendStatus(prnmsg::kNoWorker, gbkName);
        return nullptr;
    }
    // The file's mutex exists while a worker prints it. The caller's full
    // name is checked; the worker holds the name as stored (cut).
    bool existed = false;
    CNamedMutex::Create(lpszFile, existed);  // and closed again at once
    if (existed) {
        SendStatus(prnmsg::kBeingPrinted, gbkName);
        return nullptr;
    }
    std::unique_ptr<RODAVEvoINFO> task;
    try {
        task = std::make_unique<RODAVEvoINFO>();  // zero-filled
    } catch (const std::bad_alloc&) {
        SendStatus(prnmsg::kNoTaskMemory, gbkName);
        return nullptr;
    }
    const size_t len = std::min(std::strlen(lpszFile), sizeof task->szFile - 1);
    std::memcpy(task->szFile, lpszFile, len);
    return task;
}

void CRODAVEvo::Enqueue(std::unique_ptr<RODAVEvoINFO> task) {
    if (m_tasks.Push(std::move(task))) m_evTask.SetEvent();
}

void CRODAVEvo::StopCur() {
    std::lock_guard lock(m_threadLock);
    (m_worker ? m_worker->evStopCur : m_evStopCur).SetEvent();
}

void CRODAVEvo::StopAll() {
    std::lock_guard control(m_control);
    std::shared_ptr<CRODAVEvoWorker> w;
    {
        std::lock_guard lock(m_threadLock);
        if (!m_hThread.joinable()) return;
        w = m_worker;
    }
    m_evQuit.SetEvent();
    m_evTask.SetEvent();      // wakes an idle worker
    w->evStopCur.SetEvent();  // ends the task in progress
    bool ended = false;
    {
        std::unique_lock l(w->lock);
        // A host window's handler runs on the worker thread: called from
        // there, StopAll cannot wait for the worker and gives it up at once;
        // it ends when the handler returns.
        if (t_worker != w.get()) {
            ended =
                w->endedCond.wait_for(l, std::chrono::milliseconds(m_stopLimit), [&] { return w->ended; });
        }
        if (!ended) {
            // Nothing kills a thread: it is left to end by itself, with the
            // task it holds, and never touches this manager again.
            w->abandoned = true;
            w->orphan = m_tasks.Detach();
        }
    }
    std::thread t;
    {
        std::lock_guard lock(m_threadLock);
        t = std::move(m_hThread);
        m_worker.reset();
    }
    if (ended) {
        t.join();
    } else {
        t.detach();
    }
}

int CRODAVEvo::IsEmpty() {
    return m_tasks.IsEmpty();
}

void CRODAVEvo::Clear() {
    m_tasks.Clear();
}

void CRODAVEvo::SendMessageA(WORD wCode, const char* lpszText) {
    if (lpszText) SendStatusString(m_state->hWnd.load(), m_state->uMsg, wCode, lpszText);
}

void CRODAVEvo::SendFormatted(WORD wCode, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    SendStatusTextV(m_state->hWnd.load(), m_state->uMsg, wCode, fmt, ap);
    va_end(ap);
}

CEvent& CRODAVEvo::JobStopEvent() {
    return t_worker ? t_worker->evStopCur : m_evStopCur;
}

BOOL CRODAVEvo::WorkerAbandoned() {
    return t_worker && t_worker->Abandoned() ? TRUE : FALSE;
}

int CRODAVEvo::RunningWorkers() {
    return g_runningWorkers.load();
}

void CRODAVEvo::SetStopLimit(DWORD ms) {
    std::lock_guard control(m_control);
    m_stopLimit = ms;
}
