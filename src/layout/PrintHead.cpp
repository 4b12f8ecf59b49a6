// The header page: title, identification and times, the text report, the
// channel lists, the primary RMS table, the scales, the digital legend and the
// two label lines that stand right above the waveform bands.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "layout/Layout.h"
#include "layout/LayoutMessages.h"
#include "lq300/LQ300Doc.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"

namespace {

// Header commands sent as they are.
constexpr unsigned char kTitleSizeOn[] = {0x1C, 0x57, 0x31};
constexpr unsigned char kTitleSizeOff[] = {0x1C, 0x57, 0x30};
constexpr unsigned char kLabelStyleA[] = {0x1C, 0x72, 0x31};
constexpr unsigned char kLabelStyleB[] = {0x1C, 0x72, 0x30};
constexpr unsigned char kLabelStyleEnd[] = {0x1C, 0x12};

// The layout's font assumption: a single-byte character is 27/360 inch, and
// every band line starts with 9 of them, so band column c prints at 243 + c.
constexpr int kCharWidth = 27;
constexpr int kLabelOffset = 297;  // 243 + the 54-dot time ruler

// A fixed text field of a record, up to its first NUL or its end.
template <std::size_t N>
std::string Field(const char (&a)[N]) {
    return std::string(a, strnlen(a, N));
}

template <std::size_t N>
int Cmd(CLQ300Doc& doc, const unsigned char (&bytes)[N]) {
    return doc.CMD(bytes, static_cast<int>(N));
}

// Head positions are never negative: a label or title wider than its room
// starts at the left edge.
void MoveTo(CLQ300Doc& doc, long x) {
    doc.Move(x > 0 ? static_cast<int>(x) : 0, 0);
}

int AnalogNumber(const PRNCHNL_INFO& c) {
    return c.bBoard * 16 + c.bIndex + 1;
}
int DigitalNumber(const PRNCHNL_INFO& c) {
    return c.bBoard * 32 + c.bIndex + 1;
}

}  // namespace

std::tm layout::PrintClock(std::time_t fixed) {
    std::time_t t = fixed ? fixed : std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

int layout::PrintHead(CLQ300Doc& doc, CWFDInfo& info, const std::tm& printTime) {
    using namespace layout_msg;
    char line[512] = {};
    char cell[64] = {};
    const TQ2FSCF_HEAD* head = info.m_scf.GetHead();
    const int nAch = info.nAch;
    const int nDch = info.nDch;

    // Title.
    doc.clearmap();
    doc.PrintMap();
    doc.PrintMap();
    doc.GLF(24);
    doc.GLF(24);
    doc.TLF();
    std::snprintf(line, sizeof line, kTitle.c_str(), Field(head->szStation).c_str());
    // Centred on 2862 = 53 x 54 dots: with title size on every byte is 54 dots wide.
    Cmd(doc, kTitleSizeOn);
    MoveTo(doc, (53L - static_cast<long>(std::strlen(line))) * kCharWidth);
    doc.textout(line);
    Cmd(doc, kTitleSizeOff);
    doc.TLF();

    doc.clearmap();
    const int w = doc.Width();
    for (int r = 0; r < 4; ++r) doc.line(0, r, w, r, 1, 0);
    doc.PrintMap();
    doc.PrintMap();
    doc.GLF(24);

    // Identification.
    const AA_FRAME& aa = info.m_aa;
    std::snprintf(line, sizeof line, kStartTime.c_str(), aa.wYear, aa.wMonth, aa.wDay, aa.wHour, aa.wMinute,
                  aa.wSecond);
    doc.textout(line);
    doc.TLF();
    std::snprintf(line, sizeof line, kFile.c_str(),
                  info.m_pInfo ? Utf8ToGbk(Field(info.m_pInfo->szFile)).c_str() : "");
    doc.textout(line);
    doc.TLF();
    std::snprintf(line, sizeof line, kObject.c_str(), Field(head->szRecorder).c_str());
    doc.textout(line);
    doc.textout(Field(info.m_szTitle).c_str());
    doc.TLF();
    const std::tm& now = printTime;
    std::snprintf(line, sizeof line, kPrintTime.c_str(), now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec);
    doc.textout(line);
    doc.TLF();
    doc.TLF();

    // Report, then the printer is set up again; from here on the width is 2862.
    PrintRpt(doc, info);
    doc.Init();

    // Channel lists, three entries per line.
    if (nAch > 0) {
        doc.textout(kAnalogList.c_str());
        doc.TLF();
        for (int j = 0; j < nAch; ++j) {
            const PRNCHNL_INFO& c = info.m_pAChnls[j];
            std::snprintf(line, sizeof line, "%2d:%-31s", AnalogNumber(c), Field(c.szName).c_str());
            doc.textout(line);
            if ((j + 1) % 3 == 0 && j != nAch - 1) doc.TLF();
        }
        doc.TLF();
        doc.TLF();
    }
    if (nDch > 0) {
        doc.textout(kDigitalList.c_str());
        doc.TLF();
        for (int k = 0; k < nDch; ++k) {
            const PRNCHNL_INFO& c = info.m_pDChnls[k];
            std::snprintf(line, sizeof line, "%3d(%2d):%-26s", DigitalNumber(c), k + 1,
                          Field(c.szName).c_str());
            doc.textout(line);
            if ((k + 1) % 3 == 0 && k != nDch - 1) doc.TLF();
        }
        doc.TLF();
        doc.TLF();
    }

    // Primary RMS values of the AC channels around the trigger.
    const int nCycles = info.m_nRmsCycles < 12 ? info.m_nRmsCycles : 12;
    if (nAch > 0 && nCycles > 0) {
        doc.textout(kRmsTitle.c_str());
        doc.TLF();
        std::snprintf(line, sizeof line, "%-7s", kRmsChannel.c_str());
        doc.textout(line);
        for (int c = 0; c < nCycles; ++c) {
            std::snprintf(cell, sizeof cell, "%dms", 20 * c - 40);
            std::snprintf(line, sizeof line, "%8s", cell);
            doc.textout(line);
        }
        doc.TLF();
        std::string rule;
        for (int i = 0; i < 52; ++i) rule += kRmsRule.str();
        for (int j = 0; j < nAch; ++j) {
            const PRNCHNL_INFO& ch = info.m_pAChnls[j];
            if (ch.bType != CHN_ACU && ch.bType != CHN_ACI) continue;
            doc.textout(rule.c_str());
            doc.TLF();
            std::snprintf(cell, sizeof cell, "%2d(%s): ", AnalogNumber(ch), Field(ch.szPriUnit).c_str());
            std::snprintf(line, sizeof line, "%-7s", cell);
            doc.textout(line);
            for (int c = 0; c < nCycles; ++c) {
                double v = static_cast<double>(ch.fRms[c]) * ch.fPriA * ch.fPriB + ch.fPriC;
                std::snprintf(cell, sizeof cell, "%.2f", v);
                std::snprintf(line, sizeof line, "%8s", cell);
                doc.textout(line);
            }
            doc.TLF();
        }
        doc.TLF();
        doc.TLF();
    }

    // Scales: a trace reaches its band's edge, half a band from its axis, at
    // the kind's full scale; printed per millimetre at 360 dots per inch.
    if (nAch > 0) {
        const float h = static_cast<float>(info.m_nAHeight * 0.5 * 25.4 * 0.0027777778);
        doc.textout(kScale.c_str());
        struct Scale {
            BYTE bit;
            const GbkText& text;
            float fMax;
        } scales[] = {
            {CHN_ACU, kScaleACU, info.m_fMaxACU}, {CHN_ACI, kScaleACI, info.m_fMaxACI},
            {CHN_DCU, kScaleDCU, info.m_fMaxDCU}, {CHN_DCI, kScaleDCI, info.m_fMaxDCI},
            {CHN_HF, kScaleHF, info.m_fMaxHF},
        };
        for (const auto& s : scales) {
            if (!(info.m_bChnTypes & s.bit)) continue;
            std::snprintf(line, sizeof line, s.text.c_str(), static_cast<double>(s.fMax / h));
            doc.textout(line);
        }
        doc.TLF();
    }

    // Digital legend: closed drawn thick, open thin, each sample right after its text.
    if (nDch > 0) {
        const int width = doc.Width();
        doc.clearmap();
        doc.SetWidth(200);
        doc.clearmap();
        for (int r = 10; r <= 13; ++r) doc.line(0, r, 200, r, 1, 0);
        doc.textout(kLegendClosed.c_str());
        doc.PrintMap();
        doc.SPACE(2);
        doc.clearmap();
        doc.line(0, 12, 200, 12, 1, 0);
        doc.textout(kLegendOpen.c_str());
        doc.PrintMap();
        doc.SetWidth(width);
    }

    // Band labels: each centred over its band or track.
    const long xA = info.m_nAHeight / 2 + kLabelOffset;
    const long xD = static_cast<long>(nAch) * info.m_nAHeight + info.m_nDHeight / 2 + kLabelOffset;
    auto centred = [&](long centre, int n) {
        std::snprintf(cell, sizeof cell, "%d", n);
        MoveTo(doc, centre - static_cast<long>(54 * std::strlen(cell) / 4));
        doc.textout(cell);
    };
    doc.TLF();
    doc.TLF();
    doc.textout(kBandNumbers.c_str());
    for (int j = 0; j < nAch; ++j)
        centred(xA + static_cast<long>(j) * info.m_nAHeight, AnalogNumber(info.m_pAChnls[j]));
    if (nDch > 3) {
        MoveTo(doc, xD - 13);
        doc.textout("1");
        MoveTo(doc, xD + (static_cast<long>(nDch - 1) * info.m_nDHeight) / 2 - 13);
        doc.textout("-");
        centred(xD + static_cast<long>(nDch - 1) * info.m_nDHeight, nDch);
    } else {
        for (int k = 0; k < nDch; ++k) centred(xD + static_cast<long>(k) * info.m_nDHeight, k + 1);
    }
    doc.TLF();

    doc.textout(kSecondary.c_str());
    for (int j = 0; j < nAch; ++j) {
        const PRNCHNL_INFO& c = info.m_pAChnls[j];
        const char* unit = "";
        if (c.bType == CHN_ACU || c.bType == CHN_DCU || c.bType == CHN_HF) unit = "V";
        if (c.bType == CHN_ACI || c.bType == CHN_DCI) unit = "A";
        std::snprintf(cell, sizeof cell, "%.2f%s", static_cast<double>(c.fMax), unit);
        long half = (kCharWidth * static_cast<long>(std::strlen(cell))) / 2;
        MoveTo(doc, xA + static_cast<long>(j) * info.m_nAHeight - half);
        Cmd(doc, j % 2 == 0 ? kLabelStyleA : kLabelStyleB);
        doc.textout(cell);
    }
    Cmd(doc, kLabelStyleEnd);
    doc.TLF();
    return 1;
}
