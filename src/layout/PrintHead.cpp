// The header page, top to bottom: title, identification lines, the text
// report, the channel lists, the primary RMS table, the scales, the digital
// legend and the two label lines that stand right above the waveform bands.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "layout/Layout.h"
#include "layout/LayoutMessages.h"
#include "layout/PageGeometry.h"
#include "lq300/LQ300Doc.h"
#include "platform/FileSys.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"

namespace layout {
namespace {

using namespace layout_msg;

// Header commands sent as they are.
constexpr unsigned char kTitleSizeOn[] = {0x1C, 0x57, 0x31};
constexpr unsigned char kTitleSizeOff[] = {0x1C, 0x57, 0x30};
constexpr unsigned char kLabelStyleA[] = {0x1C, 0x72, 0x31};
constexpr unsigned char kLabelStyleB[] = {0x1C, 0x72, 0x30};
constexpr unsigned char kLabelStyleEnd[] = {0x1C, 0x12};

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

// A line of formatted text, bounded.
template <class... Args>
void TextOut(CLQ300Doc& doc, const char* fmt, Args... args) {
    char line[512];
    std::snprintf(line, sizeof line, fmt, args...);
    doc.textout(line);
}

void PrintTitle(CLQ300Doc& doc, const TQ2FSCF_HEAD& head) {
    doc.clearmap();
    doc.PrintMap();
    doc.PrintMap();
    doc.GLF(24);
    doc.GLF(24);
    doc.TLF();
    char line[512];
    std::snprintf(line, sizeof line, kTitle.c_str(), Field(head.szStation).c_str());
    // With title size on every byte is 54 dots wide.
    Cmd(doc, kTitleSizeOn);
    MoveTo(doc, (static_cast<long>(kTitleCells) - static_cast<long>(std::strlen(line))) * kCharWidth);
    doc.textout(line);
    Cmd(doc, kTitleSizeOff);
    doc.TLF();

    doc.clearmap();
    const int w = doc.Width();
    for (int r = 0; r < kTitleRuleRows; ++r) doc.line(0, r, w, r, 1, 0);
    doc.PrintMap();
    doc.PrintMap();
    doc.GLF(24);
}

void PrintIdentification(CLQ300Doc& doc, const CWFDInfo& info, const std::tm& now) {
    const AA_FRAME& aa = info.m_aa;
    TextOut(doc, kStartTime.c_str(), aa.wYear, aa.wMonth, aa.wDay, aa.wHour, aa.wMinute, aa.wSecond);
    doc.TLF();
    TextOut(doc, kFile.c_str(), info.m_pInfo ? Utf8ToGbk(Field(info.m_pInfo->szFile)).c_str() : "");
    doc.TLF();
    TextOut(doc, kObject.c_str(), Field(info.m_scf.GetHead()->szRecorder).c_str());
    doc.textout(Field(info.m_szTitle).c_str());
    doc.TLF();
    TextOut(doc, kPrintTime.c_str(), now.tm_year + 1900, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min,
            now.tm_sec);
    doc.TLF();
    doc.TLF();
}

// Analog "nn:name", digital "nnn(kk):name", kListPerLine entries a line.
void PrintChannelLists(CLQ300Doc& doc, const CWFDInfo& info) {
    if (info.nAch > 0) {
        doc.textout(kAnalogList.c_str());
        doc.TLF();
        for (int j = 0; j < info.nAch; ++j) {
            const PRNCHNL_INFO& c = info.m_pAChnls[j];
            TextOut(doc, "%2d:%-31s", AnalogNumber(c), Field(c.szName).c_str());
            if ((j + 1) % kListPerLine == 0 && j != info.nAch - 1) doc.TLF();
        }
        doc.TLF();
        doc.TLF();
    }
    if (info.nDch > 0) {
        doc.textout(kDigitalList.c_str());
        doc.TLF();
        for (int k = 0; k < info.nDch; ++k) {
            const PRNCHNL_INFO& c = info.m_pDChnls[k];
            TextOut(doc, "%3d(%2d):%-26s", DigitalNumber(c), k + 1, Field(c.szName).c_str());
            if ((k + 1) % kListPerLine == 0 && k != info.nDch - 1) doc.TLF();
        }
        doc.TLF();
        doc.TLF();
    }
}

// Primary RMS values of the AC channels, cycle by cycle around the trigger.
void PrintRmsTable(CLQ300Doc& doc, const CWFDInfo& info) {
    const int nCycles = info.m_nRmsCycles < kRmsMaxCycles ? info.m_nRmsCycles : kRmsMaxCycles;
    if (info.nAch <= 0 || nCycles <= 0) return;
    char cell[64];
    doc.textout(kRmsTitle.c_str());
    doc.TLF();
    TextOut(doc, "%-7s", kRmsChannel.c_str());
    for (int c = 0; c < nCycles; ++c) {
        std::snprintf(cell, sizeof cell, "%dms", 20 * c - 40);
        TextOut(doc, "%8s", cell);
    }
    doc.TLF();
    std::string rule;
    for (int i = 0; i < kRmsRuleChars; ++i) rule += kRmsRule.str();
    for (int j = 0; j < info.nAch; ++j) {
        const PRNCHNL_INFO& ch = info.m_pAChnls[j];
        if (ch.bType != CHN_ACU && ch.bType != CHN_ACI) continue;
        doc.textout(rule.c_str());
        doc.TLF();
        std::snprintf(cell, sizeof cell, "%2d(%s): ", AnalogNumber(ch), Field(ch.szPriUnit).c_str());
        TextOut(doc, "%-7s", cell);
        for (int c = 0; c < nCycles; ++c) {
            double v = static_cast<double>(ch.fRms[c]) * ch.fPriA * ch.fPriB + ch.fPriC;
            std::snprintf(cell, sizeof cell, "%.2f", v);
            TextOut(doc, "%8s", cell);
        }
        doc.TLF();
    }
    doc.TLF();
    doc.TLF();
}

// A trace reaches its band's edge, half a band from its axis, at the kind's
// full scale; printed per millimetre at 360 dots per inch.
void PrintScales(CLQ300Doc& doc, const CWFDInfo& info) {
    if (info.nAch <= 0) return;
    const float h = static_cast<float>(info.m_nAHeight * 0.5 * 25.4 * 0.0027777778);
    doc.textout(kScale.c_str());
    const struct {
        BYTE bit;
        const GbkText& text;
    } scales[] = {
        {CHN_ACU, kScaleACU}, {CHN_ACI, kScaleACI}, {CHN_DCU, kScaleDCU},
        {CHN_DCI, kScaleDCI}, {CHN_HF, kScaleHF},
    };
    for (const auto& s : scales) {
        if (!(info.m_bChnTypes & s.bit)) continue;
        TextOut(doc, s.text.c_str(), static_cast<double>(*info.TypeMax(s.bit) / h));
    }
    doc.TLF();
}

// Closed drawn thick, open thin, each sample right after its text.
void PrintDigitalLegend(CLQ300Doc& doc, const CWFDInfo& info) {
    if (info.nDch <= 0) return;
    const int width = doc.Width();
    doc.clearmap();
    doc.SetWidth(kLegendWidth);
    doc.clearmap();
    for (int r = kLegendThickTop; r <= kLegendThickBottom; ++r) doc.line(0, r, kLegendWidth, r, 1, 0);
    doc.textout(kLegendClosed.c_str());
    doc.PrintMap();
    doc.SPACE(2);
    doc.clearmap();
    doc.line(0, kLegendThinRow, kLegendWidth, kLegendThinRow, 1, 0);
    doc.textout(kLegendOpen.c_str());
    doc.PrintMap();
    doc.SetWidth(width);
}

// Head positions of the centres of analog band 0 and digital track 0.
long AnalogCentre(const CWFDInfo& info) {
    return info.m_nAHeight / 2 + kLabelOffset;
}
long DigitalCentre(const CWFDInfo& info) {
    return static_cast<long>(info.nAch) * info.m_nAHeight + info.m_nDHeight / 2 + kLabelOffset;
}

// Channel numbers, each centred over its band or track; more than three
// tracks are labelled as a range.
void PrintBandNumbers(CLQ300Doc& doc, const CWFDInfo& info) {
    const long xA = AnalogCentre(info);
    const long xD = DigitalCentre(info);
    const int nDch = info.nDch;
    auto centred = [&](long centre, int n) {
        char cell[64];
        std::snprintf(cell, sizeof cell, "%d", n);
        MoveTo(doc, centre - static_cast<long>(54 * std::strlen(cell) / 4));
        doc.textout(cell);
    };
    doc.TLF();
    doc.TLF();
    doc.textout(kBandNumbers.c_str());
    for (int j = 0; j < info.nAch; ++j)
        centred(xA + static_cast<long>(j) * info.m_nAHeight, AnalogNumber(info.m_pAChnls[j]));
    if (nDch >= kDigitalRangeFrom) {
        MoveTo(doc, xD - kNumberNudge);
        doc.textout("1");
        MoveTo(doc, xD + (static_cast<long>(nDch - 1) * info.m_nDHeight) / 2 - kNumberNudge);
        doc.textout("-");
        centred(xD + static_cast<long>(nDch - 1) * info.m_nDHeight, nDch);
    } else {
        for (int k = 0; k < nDch; ++k) centred(xD + static_cast<long>(k) * info.m_nDHeight, k + 1);
    }
    doc.TLF();
}

// Each analog band's secondary full value with its unit, centred over the
// band, in alternating label styles.
void PrintSecondaryLabels(CLQ300Doc& doc, const CWFDInfo& info) {
    const long xA = AnalogCentre(info);
    doc.textout(kSecondary.c_str());
    for (int j = 0; j < info.nAch; ++j) {
        const PRNCHNL_INFO& c = info.m_pAChnls[j];
        const char* unit = "";
        if (c.bType == CHN_ACU || c.bType == CHN_DCU || c.bType == CHN_HF) unit = "V";
        if (c.bType == CHN_ACI || c.bType == CHN_DCI) unit = "A";
        char cell[64];
        std::snprintf(cell, sizeof cell, "%.2f%s", static_cast<double>(c.fMax), unit);
        long half = (kCharWidth * static_cast<long>(std::strlen(cell))) / 2;
        MoveTo(doc, xA + static_cast<long>(j) * info.m_nAHeight - half);
        Cmd(doc, j % 2 == 0 ? kLabelStyleA : kLabelStyleB);
        doc.textout(cell);
    }
    Cmd(doc, kLabelStyleEnd);
    doc.TLF();
}

}  // namespace

std::tm PrintClock(std::time_t fixed) {
    std::time_t t = fixed ? fixed : std::time(nullptr);
    std::tm tm{};
    LocalTime(t, tm);
    return tm;
}

int PrintHead(CLQ300Doc& doc, CWFDInfo& info, const std::tm& printTime) {
    PrintTitle(doc, *info.m_scf.GetHead());
    PrintIdentification(doc, info, printTime);
    // The report, then the printer is set up again: from here on the width is 2862.
    PrintRpt(doc, info);
    doc.Init();
    PrintChannelLists(doc, info);
    PrintRmsTable(doc, info);
    PrintScales(doc, info);
    PrintDigitalLegend(doc, info);
    PrintBandNumbers(doc, info);
    PrintSecondaryLabels(doc, info);
    return 1;
}

}  // namespace layout
