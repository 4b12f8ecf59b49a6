// The print job's steps from the reading of the recording to the closed
// output, shared by the print manager and the public render entries.
#pragma once

#include <ctime>
#include <functional>

#include "platform/Event.h"
#include "platform/WinTypes.h"
#include "task/PrintTask.h"

class CLQ300Doc;

// Where a job's status texts go. A job that gives its owner up (a print
// manager whose worker was abandoned) stops at once and touches nothing more.
struct JobSink {
    std::function<HWND()> window;     // the host window at this moment
    UINT uMsg = 0;                    // the status message
    std::function<bool()> abandoned;  // TRUE: return now, send nothing more
};

// Reads the task's recording, opens the output with `open` (non-zero when
// open) and lays the printout out into it. 1 when the whole printout is
// there; 0 after the failing step has sent its text. *pnStage as
// RenderTaskToFile's; *pnOutError (may be null) the system's reason (errno)
// when the output could not be opened or written, else 0.
int RenderJob(const RODAVEvoINFO& task, const std::function<int(CLQ300Doc&)>& open, CEvent& evStop,
              std::time_t printTime, const JobSink& sink, int* pnStage, int* pnOutError = nullptr);
