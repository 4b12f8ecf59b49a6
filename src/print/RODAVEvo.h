// The print manager: a queue of print tasks, one worker thread that prints
// them oldest first, and status messages to the host window.
//
//     CRODAVEvo prn;                       // registers "$TQRM_PRINTER_INFO$"
//     prn.Install(hWnd);                   // starts the worker
//     prn.Print("/data/a.wfd", &chn, 0);   // queued; the outcome arrives as messages
//     prn.StopAll();                       // also done by the destructor
#pragma once

#include <atomic>
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/WinTypes.h"
#include "print/PrintMessages.h"
#include "print/TaskQueue.h"
#include "task/PrintTask.h"

class CLQ300Doc;
class CWFDInfo;
struct CRODAVEvoShared;
struct CRODAVEvoWorker;

class WFDPRINT_API CRODAVEvo {
public:
    // How long StopAll waits for the worker before giving it up.
    static constexpr DWORD kStopLimitMs = 30000;

    CRODAVEvo();
    // StopAll, then frees every task still queued.
    virtual ~CRODAVEvo();
    CRODAVEvo(const CRODAVEvo&) = delete;
    CRODAVEvo& operator=(const CRODAVEvo&) = delete;

    // Starts the worker if there is none and makes hWnd the host window (also
    // when a worker runs). Non-zero when a worker exists afterwards.
    int Install(HWND hWnd);
    // Queue a task for the recording `lpszFile` with a channel list (kind 1)
    // or a selector (kind 0). Nothing is returned: the outcome reaches the
    // host as status messages. The file is not queued while any worker, in
    // any process, prints it, nor when there is no worker.
    void Print(const char* lpszFile, const RODAVEvoCHN* pChn, unsigned char bSegSel);
    void Print(const char* lpszFile, DWORD idx, unsigned char idxType, unsigned char chnType);
    // Lets the user choose channels and segments of `lpszFile` in the channel
    // dialog, starting from the unit named `lpszUnit` (GBK, may be null), and
    // queues a kind-1 task on OK. Defined in libwfdprint-ui; it needs a
    // running QApplication on the calling thread and otherwise returns
    // without queueing. A file that cannot be opened queues nothing.
    void Print(const char* lpszFile, const char* lpszUnit);
    // Asks the job in progress to end; the worker goes on with the next task.
    // Without a worker, it asks a job run on another thread (a render).
    void StopCur();
    // Ends the worker and waits for it, at most the stop limit; a worker that
    // has not ended by then is given up (see Print(const RODAVEvoINFO*)).
    // Queued tasks stay. Afterwards the manager has no worker.
    void StopAll();
    // Non-zero when no task waits and none is being printed.
    int IsEmpty();
    // Frees the waiting tasks; the one being printed stays with the worker.
    void Clear();
    // After a job that could not create or write its ".prn" file: that file's
    // name, and the system's reason (errno) in *pnError. "" when the last job
    // had no such failure. For hosts that show more than the status text.
    std::string GetOutputFailure(int* pnError) const;

protected:
    // The worker loop; pParam is the manager. Always 0.
    static DWORD ProcPrint(void* pParam);

    // The print job for one task: non-zero when it reached the printer. On
    // failure it has sent exactly one status text itself.
    //
    // Contract for a job and what it calls:
    // - It runs on the worker thread while the task stays at the head of the
    //   queue. It polls JobStopEvent() (Lock(0)) often and returns soon after
    //   a stop request.
    // - If it has not returned by the stop limit after StopAll, the worker is
    //   given up and the host may destroy the manager while the job runs.
    //   After anything that may block for long, the job therefore checks
    //   WorkerAbandoned() before it touches the manager again, and returns at
    //   once when it is TRUE, touching nothing of the manager. The task record
    //   and JobStopEvent() stay valid until it returns; the worker then frees
    //   the task and ends without touching the manager.
    // - A status text is handled on this thread by the host's handler, which
    //   may call StopAll (the worker is then given up at once) or even
    //   destroy the manager: a send counts as something that may block.
    // - A class that overrides the job calls StopAll in its own destructor,
    //   so that no job runs while the derived part is being destroyed.
    virtual int Print(const RODAVEvoINFO* pInfo);

    // Layout steps of the job, kept in their own files.
    int PrintHead(CLQ300Doc& doc, CWFDInfo& info);
    int PrintSeg(CLQ300Doc& doc, CWFDInfo& info, int spt, int ept);
    int PrintRpt(CLQ300Doc& doc, CWFDInfo& info);

    // The job from the reading of the recording to the closed print file,
    // shared with a render into a file of the caller's choice: 1 when the whole
    // printout is in szOut; 0 after the failing step has sent its text.
    // *pnStage (may be null) tells how far it got, for the caller's clean-up:
    // kStageNone nothing touched szOut, kStageOpen szOut could not be opened,
    // kStageWritten szOut was created or truncated (and holds the printout, or
    // part of it on failure).
    enum { kStageNone = 0, kStageOpen = 1, kStageWritten = 2 };
    int PrintToFile(const RODAVEvoINFO* pInfo, const char* szOut, int* pnStage);
    // The same with the output opened by `open` (non-zero when open);
    // *pnOutError (may be null) gets the system's reason (errno) when the
    // output could not be opened or written, else 0.
    int PrintToOutput(const RODAVEvoINFO* pInfo, const std::function<int(CLQ300Doc&)>& open, int* pnStage,
                      int* pnOutError);

    // The print time of the header page, in local time: the system clock, or
    // the moment SetPrintTime fixed (tests).
    std::tm PrintClock() const;
    void SetPrintTime(std::time_t t) { m_tPrintTime = t; }
    std::time_t m_tPrintTime = 0;  // 0: the system clock

    // Sends a status text (GBK) with its code to the host window, if that is
    // a window at this moment; otherwise nothing happens.
    void SendMessageA(WORD wCode, const char* lpszText);

    // Formats a catalogue text with `args` (numbers and GBK C strings; file
    // names go through Utf8ToGbk first) into a bounded buffer and sends it.
    // A text longer than the buffer is cut at a character boundary.
    template <class... Args>
    void SendStatus(const PrnStatusText& text, Args... args) {
        static_assert((kStatusArg<Args> && ...), "status texts take numbers and C strings");
        SendFormatted(text.code, text.text.c_str(), args...);
    }
    template <class T>
    static constexpr bool kStatusArg =
        std::is_arithmetic_v<T> || std::is_same_v<T, const char*> || std::is_same_v<T, char*>;

    // The stop signal for the job on the calling thread. On a worker thread
    // it is that worker's own and touches no manager: a StopCur after the
    // worker was given up goes to its successor only. Elsewhere m_evStopCur.
    CEvent& JobStopEvent();

    // On a worker thread: TRUE once StopAll has given the worker up; the
    // manager may then be gone. FALSE on any other thread. Touches no
    // manager.
    static BOOL WorkerAbandoned();
    // Worker threads of all managers that have not ended yet, given-up ones
    // included.
    static int RunningWorkers();
    // Shortens the stop limit (for tests); kStopLimitMs by default.
    void SetStopLimit(DWORD ms);

private:
    void SendFormatted(WORD wCode, const char* fmt, ...);
    // The checks every queueing overload makes before it fills a task: a
    // worker exists and the file is not being printed. Returns a zeroed task
    // with szFile set, or null after sending why not.
    std::unique_ptr<RODAVEvoINFO> NewTask(const char* lpszFile, const char* gbkName);
    void Enqueue(std::unique_ptr<RODAVEvoINFO> task);

    // Everything the worker touches lives here, shared with the worker, so
    // that a given-up worker outlives the manager safely. The members below
    // refer into it.
    std::shared_ptr<CRODAVEvoShared> m_state;

protected:
    UINT m_uMsg;                // the registered status message
    std::atomic<HWND>& m_hWnd;  // host window, null until Install

private:
    std::thread m_hThread;  // the worker; not joinable when there is none
    CTaskQueue& m_tasks;
    CEvent& m_evTask;  // new work, also StopAll's wake-up call

protected:
    CEvent& m_evStopCur;  // end the job run without a worker (see JobStopEvent)

private:
    CEvent& m_evQuit;  // the worker is to end

    std::shared_ptr<CRODAVEvoWorker> m_worker;  // m_hThread's control block
    std::mutex m_control;                       // one Install or StopAll at a time
    std::mutex m_threadLock;                    // guards m_hThread and m_worker
    DWORD m_stopLimit = kStopLimitMs;

    // What GetOutputFailure reports; set by the job on the worker thread.
    mutable std::mutex m_outLock;
    std::string m_outFailPath;
    int m_outFailError = 0;
    void SetOutputFailure(const std::string& path, int err);
};
