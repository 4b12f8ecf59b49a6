// CWFDInfo: the print segments from the task's segment choice.
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"

void CWFDInfo::BuildSegments() {
    m_arrSeg.clear();
    if (!m_pInfo) return;
    const auto frames = static_cast<std::int32_t>(m_nFrames > INT32_MAX ? INT32_MAX : m_nFrames);
    const BYTE sel = m_pInfo->bSegSel;
    if (sel == 0) {
        m_arrSeg.push_back({0, frames});
        return;
    }
    if (sel != 1 && sel != 2) return;  // no segment: the header page only
    auto inRun = [&](std::int32_t f) {
        const BYTE m = m_pfrmInfo[f].bMark;
        return m == MARK_AB || (sel == 1 && m == MARK_CC);
    };
    for (std::int32_t f = 0; f < frames;) {
        if (!inRun(f)) {
            ++f;
            continue;
        }
        const std::int32_t spt = f;
        while (f < frames && inRun(f)) ++f;
        m_arrSeg.push_back({spt, f});
    }
}
