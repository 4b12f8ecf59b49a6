// A print task rendered into a file or into memory: the printout the print
// job would send (header page, report, waveform segments), with the job's
// status texts, and nothing sent to a printer. What `wfdprint render`, the
// preview and the print job share.
//
//     RODAVEvoINFO task{};                 // kind 1 or 0, as CRODAVEvo::Print fills it
//     RenderOptions opt;
//     opt.hWnd = hWnd;                     // status texts, as the job sends them
//     int stage = kRenderNone;
//     if (!RenderTaskToFile(task, "/tmp/a.prn", opt, &stage) && stage == kRenderWritten)
//         ...                              // the file holds part of a printout
#pragma once

#include <ctime>
#include <vector>

#include "platform/Event.h"
#include "platform/Export.h"
#include "platform/WinTypes.h"
#include "task/PrintTask.h"

// How far a render got, for the caller's clean-up.
enum : int {
    kRenderNone = 0,     // the output was not touched
    kRenderOpen = 1,     // the output could not be opened
    kRenderWritten = 2,  // the output was created or truncated: it holds the
                         // printout, or part of it on failure
};

struct RenderOptions {
    HWND hWnd = nullptr;        // the status texts go here, when it is a window
    UINT uMsg = 0;              // ... with this message; 0: the registered status message
    CEvent* pStop = nullptr;    // set to end the render early (it is reset at the start)
    std::time_t printTime = 0;  // the header page's print time; 0: the system clock
    int* pnOutError = nullptr;  // set to the system's reason (errno) when the
                                // output could not be created or written, else 0
    bool bWriteBehind = false;  // RenderTaskToFile: the file is kept and flushed
                                // to disk once complete; its bytes are sent on to
                                // the disk while it is written (CLQ300Doc::SetWriteBehind)
};

// Renders `task` into szOut (created or truncated). 1 when the whole printout
// is there; 0 after the failing step has sent its status text. *pnStage (may
// be null) tells how far it got.
WFDPRINT_API int RenderTaskToFile(const RODAVEvoINFO& task, const char* szOut,
                                  const RenderOptions& options = {}, int* pnStage = nullptr);
// The same bytes into `out` (replaced). 1 when complete; 0 on failure, with
// `out` empty.
WFDPRINT_API int RenderTaskToMemory(const RODAVEvoINFO& task, std::vector<unsigned char>& out,
                                    const RenderOptions& options = {});
