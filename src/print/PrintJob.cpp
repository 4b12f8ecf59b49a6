// The print job: one task from the recording to the printer. Each failing
// step sends exactly one status text; the ".prn" file never outlives the job.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "layout/Layout.h"
#include "lq300/LQ300Doc.h"
#include "platform/Gbk.h"
#include "platform/WinFile.h"
#include "print/PrinterSpool.h"
#include "print/RODAVEvo.h"
#include "print/Render.h"
#include "print/RenderJob.h"
#include "wfd/WFDInfo.h"

namespace {

// The task's file name as it goes into the status texts.
std::string FileGbk(const RODAVEvoINFO* pInfo) {
    return Utf8ToGbk(std::string(pInfo->szFile, strnlen(pInfo->szFile, sizeof pInfo->szFile)));
}

// Deletes the output file the way the job always has: only when its
// attributes could be set back to normal.
void DeleteOutput(const char* name) {
    if (SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL)) DeleteFileA(name);
}

}  // namespace

int CRODAVEvo::PrintHead(CLQ300Doc& doc, CWFDInfo& info) {
    return layout::PrintHead(doc, info, PrintClock());
}

int CRODAVEvo::PrintSeg(CLQ300Doc& doc, CWFDInfo& info, int spt, int ept) {
    return layout::PrintSeg(doc, info, spt, ept, JobStopEvent());
}

int CRODAVEvo::PrintRpt(CLQ300Doc& doc, CWFDInfo& info) {
    return layout::PrintRpt(doc, info);
}

std::tm CRODAVEvo::PrintClock() const {
    return layout::PrintClock(m_tPrintTime);
}

int CRODAVEvo::PrintToFile(const RODAVEvoINFO* pInfo, const char* szOut, int* pnStage) {
    static_assert(+kStageNone == +kRenderNone && +kStageOpen == +kRenderOpen &&
                  +kStageWritten == +kRenderWritten);
    if (pnStage) *pnStage = kStageNone;
    if (!pInfo || !szOut) return 0;
    // The sink refers to the window in the state the worker shares, not to
    // the manager: a given-up worker may outlive the manager.
    std::atomic<HWND>* hWnd = &m_hWnd;
    JobSink sink{[hWnd] { return hWnd->load(); }, m_uMsg, [] { return WorkerAbandoned() != FALSE; }};
    return RenderJob(
        *pInfo, [szOut](CLQ300Doc& doc) { return doc.OpenPrintOutFile(szOut); }, JobStopEvent(), m_tPrintTime,
        sink, pnStage);
}

int CRODAVEvo::Print(const RODAVEvoINFO* pInfo) {
    if (!pInfo) return 0;
    const std::string file = FileGbk(pInfo);

    std::string printer = "LQ-300";
    if (!FindPrinter(printer)) {
        if (WorkerAbandoned()) return 0;
        SendStatus(prnmsg::kNoPrinter, file.c_str());
        return 0;
    }
    if (WorkerAbandoned()) return 0;

    // The output lies next to the recording, under its full name with ".prn".
    char szOut[512];
    std::snprintf(szOut, sizeof szOut, "%s.prn",
                  std::string(pInfo->szFile, strnlen(pInfo->szFile, sizeof pInfo->szFile)).c_str());

    int stage = kStageNone;
    int ok = PrintToFile(pInfo, szOut, &stage);
    if (ok) {
        ok = SpoolFile(szOut, printer.c_str());
        if (!ok && !WorkerAbandoned()) SendStatus(prnmsg::kSpoolFailed, file.c_str());
    }
    // Clean-up on every path from the output step on: the document is gone
    // by now; the file is deleted whether the job succeeded or not.
    if (stage != kStageNone) DeleteOutput(szOut);
    return ok ? 1 : 0;
}
