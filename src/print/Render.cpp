// The job's steps up to the closed output, and the public render entries on
// top of them. Each failing step sends exactly one status text.
#include "print/Render.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "layout/Layout.h"
#include "lq300/LQ300Doc.h"
#include "platform/Gbk.h"
#include "platform/HostWindow.h"
#include "platform/StatusText.h"
#include "platform/WinFile.h"
#include "print/MemoryOutput.h"
#include "print/PrintMessages.h"
#include "print/RenderJob.h"
#include "wfd/WFDInfo.h"

namespace {

// The task's file name as it goes into the status texts.
std::string FileGbk(const RODAVEvoINFO& task) {
    return Utf8ToGbk(std::string(task.szFile, strnlen(task.szFile, sizeof task.szFile)));
}

template <class... Args>
void Status(const JobSink& sink, const PrnStatusText& text, Args... args) {
    SendStatusText(sink.window(), sink.uMsg, text.code, text.text.c_str(), args...);
}

// A sink for a render outside any print manager: nothing gives it up.
JobSink HostSink(const RenderOptions& o) {
    const UINT msg = o.uMsg ? o.uMsg : StatusMessage();
    const HWND hWnd = o.hWnd;
    return JobSink{[hWnd] { return hWnd; }, msg, [] { return false; }};
}

}  // namespace

int RenderJob(const RODAVEvoINFO& task, const std::function<int(CLQ300Doc&)>& open, CEvent& evStop,
              std::time_t printTime, const JobSink& sink, int* pnStage, int* pnOutError) {
    int stageDummy = 0, errorDummy = 0;
    int& stage = pnStage ? *pnStage : stageDummy;
    int& outError = pnOutError ? *pnOutError : errorDummy;
    stage = kRenderNone;
    outError = 0;
    const std::string file = FileGbk(task);

    // The recording is read completely before the output exists. After every
    // status text the sink may have been given up: nothing more happens then.
    auto info = std::make_unique<CWFDInfo>(&task);
    if (!info->ReadHdrInfo(sink.window(), sink.uMsg) || sink.abandoned()) return 0;
    if (!info->ReadData(sink.window(), sink.uMsg, evStop) || sink.abandoned()) return 0;

    stage = kRenderOpen;
    auto doc = std::make_unique<CLQ300Doc>();
    SetLastError(NO_ERROR);
    if (!open(*doc)) {
        outError = static_cast<int>(GetLastError());
        Status(sink, prnmsg::kCreateOutFile, file.c_str());
        return 0;
    }
    stage = kRenderWritten;
    doc->Init();
    doc->SetWidth(info->m_nPageWidth);

    if (!layout::PrintHead(*doc, *info, layout::PrintClock(printTime))) {
        Status(sink, prnmsg::kHeadFailed, file.c_str());
        return 0;
    }
    const int n = static_cast<int>(info->m_arrSeg.size());
    Status(sink, prnmsg::kSegCount, file.c_str(), n);
    if (sink.abandoned()) return 0;
    for (int i = 0; i < n; ++i) {
        const SEG_PT seg = info->m_arrSeg[i];
        Status(sink, prnmsg::kSegOut, file.c_str(), i, static_cast<int>(seg.spt), static_cast<int>(seg.ept));
        if (sink.abandoned()) return 0;
        const int ok = layout::PrintSeg(*doc, *info, seg.spt, seg.ept, evStop);
        if (sink.abandoned()) return 0;
        if (!ok) {
            Status(sink, prnmsg::kWaveFailed, file.c_str());
            return 0;
        }
        // A full disk ends the job now rather than after the last segment.
        if (doc->IsOutputFailed()) break;
    }

    // A printout that did not reach the file whole is never spooled.
    doc->ClosePrintOutFile();
    if (doc->IsOutputFailed()) {
        outError = doc->OutputError();
        Status(sink, prnmsg::kCreateOutFile, file.c_str());
        return 0;
    }
    return 1;
}

int RenderTaskToFile(const RODAVEvoINFO& task, const char* szOut, const RenderOptions& options,
                     int* pnStage) try {
    if (pnStage) *pnStage = kRenderNone;
    if (!szOut) return 0;
    CEvent ownStop;
    CEvent& evStop = options.pStop ? *options.pStop : ownStop;
    auto open = [szOut, &options](CLQ300Doc& doc) {
        doc.SetWriteBehind(options.bWriteBehind);
        return doc.OpenPrintOutFile(szOut);
    };
    return RenderJob(task, open, evStop, options.printTime, HostSink(options), pnStage, options.pnOutError);
} catch (const std::bad_alloc&) {
    return 0;
}

int RenderTaskToMemory(const RODAVEvoINFO& task, std::vector<unsigned char>& out,
                       const RenderOptions& options) try {
    out.clear();
    CEvent ownStop;
    CEvent& evStop = options.pStop ? *options.pStop : ownStop;
    const CMemoryOutput mem;
    auto open = [&mem](CLQ300Doc& doc) { return mem.Open(doc); };
    const int ok =
        RenderJob(task, open, evStop, options.printTime, HostSink(options), nullptr) && mem.Take(out);
    return ok ? 1 : 0;
} catch (const std::bad_alloc&) {
    out.clear();
    return 0;
}
