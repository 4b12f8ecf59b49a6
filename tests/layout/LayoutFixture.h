// A recording as the reader leaves it, built in memory, and the layout with a
// fixed print time and a stop event of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "layout/Layout.h"
#include "lq300/LQ300Doc.h"
#include "platform/Event.h"
#include "platform/Gbk.h"
#include "support/EscpDecoder.h"
#include "support/TestSupport.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"

namespace layouttest {

inline std::string G(const char* utf8) {
    return Utf8ToGbk(utf8);
}

struct Chan {
    BYTE bBoard, bIndex, bType;
    const char* name;  // UTF-8
    float fMax;
};

// The reader's members filled directly: the layout reads nothing else.
class MemRecording {
public:
    explicit MemRecording(const std::string& file) {
        std::memset(&m_task, 0, sizeof m_task);
        std::snprintf(m_task.szFile, sizeof m_task.szFile, "%s", file.c_str());
        info = std::make_unique<CWFDInfo>(&m_task);
        TQ2FSCF_HEAD* h = info->m_scf.GetHead();
        SetText(h->szStation, "城南变电站");
        SetText(h->szRecorder, "1号录波器");
        h->dFreq = 50.0;
        SetText(info->m_szTitle, "*** 用户自选通道 ***");
        AA_FRAME& aa = info->m_aa;
        aa.wYear = 2026, aa.wMonth = 3, aa.wDay = 7, aa.wHour = 9, aa.wMinute = 5, aa.wSecond = 4;
        aa.wRateA = 1000, aa.wRateB = 1000, aa.wRateC = 50;
        info->m_nDHeight = 27;
        info->m_nDotsPerPt = 2;
        info->m_nPageWidth = 2619;
    }

    template <std::size_t N>
    static void SetText(char (&dst)[N], const char* utf8) {
        std::snprintf(dst, N, "%s", Utf8ToGbk(utf8).c_str());
    }

    // Channels, with the reader's layout numbers for them.
    void SetChannels(const std::vector<Chan>& a, int nDigital) {
        info->nAch = static_cast<BYTE>(a.size());
        info->nDch = static_cast<BYTE>(nDigital);
        info->m_bChnTypes = 0;
        if (!a.empty()) {
            info->m_pAChnls = std::make_unique<PRNCHNL_INFO[]>(a.size());
            for (std::size_t j = 0; j < a.size(); ++j) {
                PRNCHNL_INFO& c = info->m_pAChnls[j];
                c.bBoard = a[j].bBoard, c.bIndex = a[j].bIndex, c.bType = a[j].bType;
                SetText(c.szName, a[j].name);
                c.fMax = a[j].fMax;
                c.fPriA = c.fPriB = 1.0f;
                info->m_bChnTypes |= a[j].bType;
            }
        }
        if (nDigital > 0) {
            info->m_pDChnls = std::make_unique<PRNCHNL_INFO[]>(nDigital);
            for (int k = 0; k < nDigital; ++k) {
                PRNCHNL_INFO& c = info->m_pDChnls[k];
                c.bBoard = static_cast<BYTE>(k / 32), c.bIndex = static_cast<BYTE>(k % 32), c.bType = CHN_DIG;
                std::snprintf(c.szName, sizeof c.szName, "K%d", k + 1);
            }
            info->m_bChnTypes |= CHN_DIG;
        }
        if (a.empty()) {
            int hgt = 2565 / nDigital;
            info->m_nDHeight = hgt < 27 ? 27 : hgt > 120 ? 120 : hgt;
            info->m_nAHeight = 0;
        } else {
            int num = 2565 - nDigital * 27;
            info->m_nAHeight = (num < 0 ? 0 : num) / static_cast<int>(a.size());
            info->m_nDHeight = 27;
        }
    }

    // n frames, all marked `mark`, nTime = (i - trigger) * 10; samples zero,
    // digital states 1 (open). The buffers are exactly n long.
    void SetFrames(int n, BYTE mark = MARK_AB, int trigger = 0) {
        info->m_nFrames = static_cast<DWORD>(n);
        info->m_pfrmInfo = HeapZeroed<FRMINFO>(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            info->m_pfrmInfo[i].bMark = mark;
            info->m_pfrmInfo[i].nTime = (i - trigger) * 10;
        }
        m_a.assign(info->nAch, std::vector<float>(n, 0.0f));
        m_d.assign(info->nDch, std::vector<BYTE>(n, 1));
        for (int j = 0; j < info->nAch; ++j) info->m_pAChnls[j].lpMem = m_a[j].data();
        for (int k = 0; k < info->nDch; ++k) info->m_pDChnls[k].lpMem = m_d[k].data();
    }
    float* A(int j) { return m_a[j].data(); }
    BYTE* D(int k) { return m_d[k].data(); }

    RODAVEvoINFO m_task;
    std::unique_ptr<CWFDInfo> info;

private:
    std::vector<std::vector<float>> m_a;
    std::vector<std::vector<BYTE>> m_d;
};

// Print time 2026-12-12 08:30:05 UTC; the tests run with TZ=UTC-8, so it
// prints as 16:30:05.
constexpr std::time_t kPrintTime = 1797064205;

class TestLayout {
public:
    int PrintHead(CLQ300Doc& doc, CWFDInfo& info) {
        return layout::PrintHead(doc, info, layout::PrintClock(kPrintTime));
    }
    int PrintSeg(CLQ300Doc& doc, CWFDInfo& info, int spt, int ept) {
        return layout::PrintSeg(doc, info, spt, ept, m_stop);
    }
    int PrintRpt(CLQ300Doc& doc, CWFDInfo& info) { return layout::PrintRpt(doc, info); }
    void Stop() { m_stop.SetEvent(); }

private:
    CEvent m_stop;
};

// Runs `draw` on a document opened on a fresh file, initialised and set to
// the page width as the print job does, and returns the bytes it wrote.
template <class F>
std::string Render(const wfdtest::TempDir& dir, F draw, int width = 2619) {
    std::string out = dir.file("out.prn");
    auto doc = std::make_unique<CLQ300Doc>();
    EXPECT_TRUE(doc->OpenPrintOutFile(out.c_str()));
    doc->Init();
    doc->SetWidth(width);
    draw(*doc);
    doc->ClosePrintOutFile();
    return wfdtest::ReadAll(out);
}

}  // namespace layouttest
