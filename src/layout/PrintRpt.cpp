// The recording's text report, copied byte for byte into the header page.
#include <cstring>

#include "file/BufFile.h"
#include "layout/Layout.h"
#include "lq300/LQ300Doc.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"

int layout::PrintRpt(CLQ300Doc& doc, CWFDInfo& info) {
    const char* file = info.m_pInfo ? info.m_pInfo->szFile : "";
    const std::string rpt =
        ReportFileName(std::string_view(file, strnlen(file, sizeof(info.m_pInfo->szFile) - 1)));
    const char* szRpt = rpt.c_str();

    {
        // A recording without a report prints without one, not even the reset bytes.
        CBufFile probe;
        if (!probe.OpenRead(szRpt)) return 1;
    }
    doc.rpt(szRpt, 1);
    return 1;
}
