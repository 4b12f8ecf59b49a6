// The print job: one task from the recording to the printer. Each failing
// step sends exactly one status text; the ".prn" file never outlives the job.
#include <cerrno>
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
    if (pnStage) *pnStage = kStageNone;
    if (!szOut) return 0;
    return PrintToOutput(
        pInfo, [szOut](CLQ300Doc& doc) { return doc.OpenPrintOutFile(szOut); }, pnStage, nullptr);
}

int CRODAVEvo::PrintToOutput(const RODAVEvoINFO* pInfo, const std::function<int(CLQ300Doc&)>& open,
                             int* pnStage, int* pnOutError) {
    static_assert(+kStageNone == +kRenderNone && +kStageOpen == +kRenderOpen &&
                  +kStageWritten == +kRenderWritten);
    if (pnStage) *pnStage = kStageNone;
    if (pnOutError) *pnOutError = 0;
    if (!pInfo) return 0;
    // The sink refers to the window in the state the worker shares, not to
    // the manager: a given-up worker may outlive the manager.
    std::atomic<HWND>* hWnd = &m_hWnd;
    JobSink sink{[hWnd] { return hWnd->load(); }, m_uMsg, [] { return WorkerAbandoned() != FALSE; }};
    return RenderJob(*pInfo, open, JobStopEvent(), m_tPrintTime, sink, pnStage, pnOutError);
}

void CRODAVEvo::SetOutputFailure(const std::string& path, int err) {
    std::lock_guard<std::mutex> g(m_outLock);
    m_outFailPath = path;
    m_outFailError = err;
}

std::string CRODAVEvo::GetOutputFailure(int* pnError) const {
    std::lock_guard<std::mutex> g(m_outLock);
    if (pnError) *pnError = m_outFailError;
    return m_outFailPath;
}

int CRODAVEvo::Print(const RODAVEvoINFO* pInfo) {
    if (!pInfo) return 0;
    const std::string file = FileGbk(pInfo);
    SetOutputFailure("", 0);

    std::string printer = kPrinterName;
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

    // The job writes only a file it creates itself. A file of that name that
    // is already there (a user's, or one a killed job left) is never
    // overwritten or deleted: the printout goes into a private folder then.
    std::string created, privateDir, tried = szOut;
    auto open = [&](CLQ300Doc& doc) -> int {
        HANDLE h = CreateFileA(szOut, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == EEXIST) {
            privateDir = CreatePrivateTempDir("wfdprint-");
            if (privateDir.empty()) {
                tried = "a private folder for " + tried;
                return 0;
            }
            const char* slash = std::strrchr(szOut, '/');
            tried = privateDir + "/" + (slash ? slash + 1 : szOut);
            h = CreateFileA(tried.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
        }
        if (h == INVALID_HANDLE_VALUE) return 0;
        created = tried;
        return doc.OpenPrintOutFile(h);
    };

    int stage = kStageNone, outError = 0;
    int ok = PrintToOutput(pInfo, open, &stage, &outError);
    if (outError && !WorkerAbandoned()) SetOutputFailure(tried, outError);
    if (ok) {
        ok = SpoolFile(created.c_str(), printer.c_str());
        if (!ok && !WorkerAbandoned()) SendStatus(prnmsg::kSpoolFailed, file.c_str());
    }
    // Clean-up on every path from the output step on: the document is gone
    // by now; the file the job created is deleted whether it succeeded or not.
    if (!created.empty()) DeleteOutput(created.c_str());
    if (!privateDir.empty()) RemoveDirectoryA(privateDir.c_str());
    return ok ? 1 : 0;
}
