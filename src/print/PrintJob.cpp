// The print job: one task from the recording to the printer. Each failing
// step sends exactly one status text; the ".prn" file never outlives the job.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "lq300/LQ300Doc.h"
#include "platform/Gbk.h"
#include "platform/WinFile.h"
#include "print/PrinterSpool.h"
#include "print/RODAVEvo.h"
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

int CRODAVEvo::PrintToFile(const RODAVEvoINFO* pInfo, const char* szOut, int* pnStage) {
    int stageDummy = 0;
    int& stage = pnStage ? *pnStage : stageDummy;
    stage = kStageNone;
    if (!pInfo || !szOut) return 0;
    const std::string file = FileGbk(pInfo);
    CEvent& evStop = JobStopEvent();  // stays valid while the job runs, even for a given-up worker

    // The recording is read completely before the output exists.
    // Every status text may end up with a host that gives the worker up: the
    // manager is touched again only after WorkerAbandoned() said no.
    auto info = std::make_unique<CWFDInfo>(pInfo);
    if (!info->ReadHdrInfo(m_hWnd.load(), m_uMsg) || WorkerAbandoned()) return 0;
    if (!info->ReadData(m_hWnd.load(), m_uMsg, evStop) || WorkerAbandoned()) return 0;

    stage = kStageOpen;
    auto doc = std::make_unique<CLQ300Doc>();
    if (!doc->OpenPrintOutFile(szOut)) {
        SendStatus(prnmsg::kCreateOutFile, file.c_str());
        return 0;
    }
    stage = kStageWritten;
    doc->Init();
    doc->SetWidth(info->m_nPageWidth);

    if (!PrintHead(*doc, *info)) {
        SendStatus(prnmsg::kHeadFailed, file.c_str());
        return 0;
    }
    const int n = static_cast<int>(info->m_arrSeg.size());
    SendStatus(prnmsg::kSegCount, file.c_str(), n);
    if (WorkerAbandoned()) return 0;
    for (int i = 0; i < n; ++i) {
        const SEG_PT seg = info->m_arrSeg[i];
        SendStatus(prnmsg::kSegOut, file.c_str(), i, static_cast<int>(seg.spt), static_cast<int>(seg.ept));
        if (WorkerAbandoned()) return 0;
        const int ok = PrintSeg(*doc, *info, seg.spt, seg.ept);
        if (WorkerAbandoned()) return 0;
        if (!ok) {
            SendStatus(prnmsg::kWaveFailed, file.c_str());
            return 0;
        }
        // A full disk ends the job now rather than after the last segment.
        if (doc->IsOutputFailed()) break;
    }

    // A printout that did not reach the file whole is never spooled.
    doc->ClosePrintOutFile();
    if (doc->IsOutputFailed()) {
        SendStatus(prnmsg::kCreateOutFile, file.c_str());
        return 0;
    }
    return 1;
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
