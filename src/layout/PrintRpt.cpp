// The recording's text report, copied byte for byte into the header page.
#include <cstring>

#include "file/BufFile.h"
#include "layout/Layout.h"
#include "lq300/LQ300Doc.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"

int layout::PrintRpt(CLQ300Doc& doc, CWFDInfo& info) {
    // The report is the recording's name with its last four characters (the
    // usual ".dat") replaced by ".rpt".
    char szRpt[260] = {};
    const char* file = info.m_pInfo ? info.m_pInfo->szFile : "";
    std::size_t len = strnlen(file, sizeof(info.m_pInfo->szFile) - 1);
    std::size_t keep = len > 4 ? len - 4 : 0;
    std::memcpy(szRpt, file, keep);
    std::memcpy(szRpt + keep, ".rpt", 5);

    {
        // A recording without a report prints without one, not even the reset bytes.
        CBufFile probe;
        if (!probe.OpenRead(szRpt)) return 1;
    }
    doc.rpt(szRpt, 1);
    return 1;
}
