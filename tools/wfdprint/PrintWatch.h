// What `print` and `select` share: the status texts of a print manager shown
// as they arrive (with a line per waveform segment), and the wait until the
// manager has nothing left to print.
//
//     CPrintWatch watch(task.szFile);        // a host window for the manager
//     manager.Install(watch.hWnd());
//     manager.Print(...);
//     bool stopped = WaitForManager(manager);
//     return watch.Done() ? cli::kDone : cli::kFailed;
#pragma once

#include <mutex>
#include <string>

#include "platform/WinTypes.h"

class CRODAVEvo;

class CPrintWatch {
public:
    explicit CPrintWatch(const char* file);
    ~CPrintWatch();
    CPrintWatch(const CPrintWatch&) = delete;
    CPrintWatch& operator=(const CPrintWatch&) = delete;

    HWND hWnd() const { return m_hWnd; }
    // A print request reached the manager (its "准备打印" text arrived).
    bool Requested() const;
    // The manager reported the print of the file done.
    bool Done() const;

private:
    void Show(WPARAM code, const char* gbk);

    mutable std::mutex m_lock;
    std::string m_request;  // GBK: what a request's first text begins with
    std::string m_done;     // GBK: the whole "done" text for the file
    bool m_bRequested = false;
    bool m_bDone = false;
    int m_segments = -1;
    HWND m_hWnd;
};

// Waits until nothing waits and nothing prints, then ends the worker. The
// stop signals (cli::BlockStopSignals, blocked on every thread) stop the job
// in progress; the request is repeated until the job has ended, since the
// job clears it between its steps. True when a stop signal came.
bool WaitForManager(CRODAVEvo& manager);
