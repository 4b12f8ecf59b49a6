// One segment of a recording as waveforms, band by band: time runs down the
// paper, the analog bands and the digital tracks lie side by side across it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "layout/Layout.h"
#include "layout/LayoutMessages.h"
#include "lq300/LQ300Doc.h"
#include "platform/Event.h"
#include "wfd/WFDInfo.h"

namespace {

constexpr int kRuler = 54;      // columns 0..54: the time ruler; the plot area starts here
constexpr int kTickPitch = 14;  // amplitude ruler
constexpr int kBand = 24;       // pin rows of a raster band
constexpr int kLabelSpan = 40;  // samples between time labels
constexpr float kDefaultScale = 10000.0f;
constexpr WORD kDefaultPerCycle = 2;

struct Trace {
    int px = 0, py = 0, cx = 0, cy = 0;
};

// Samples per cycle at the rate of a frame's segment. The rate is held in 16
// bits as the recorder keeps it; a quotient outside the 32-bit range (a rated
// frequency of 0) is taken as 0, the integer conversion's out-of-range value.
WORD SamplesPerCycle(const CWFDInfo& info, BYTE mark) {
    double rate;
    switch (mark) {
        case MARK_AB:
            rate = info.m_aa.wRateA;
            break;
        case MARK_CC:
            rate = info.m_aa.wRateB;
            break;
        case MARK_DD:
            rate = info.m_aa.wRateC;
            break;
        default:
            return kDefaultPerCycle;  // an unknown mark is drawn as a high-rate sample
    }
    double n = std::trunc(rate / info.m_scf.GetHead()->dFreq + 0.5);
    if (!(n > -2147483648.0 && n < 2147483648.0)) return 0;
    return static_cast<WORD>(static_cast<std::int32_t>(n));
}

// std::trunc without the library call: below 2^52 through a 64-bit integer;
// above it (and for NaN and the infinities) the value is whole already.
double Trunc(double v) {
    return std::fabs(v) < 4503599627370496.0 ? static_cast<double>(static_cast<std::int64_t>(v)) : v;
}

// Offset of a sample from its axis, rounded half away from zero; k is the
// half band height over the full scale. Values far outside the band (bad
// data) are held where they are clipped anyway.
int Offset(float s, double k) {
    double v = s > 0 ? Trunc(s * k + 0.5) : Trunc(s * k - 0.5);
    if (!(v > -1e6)) v = std::isnan(v) ? 0 : -1e6;
    if (v > 1e6) v = 1e6;
    return static_cast<int>(v);
}

// The dots a solid vertical line from row y1 to row y2 sets in its column.
MAP ColumnRows(int y1, int y2) {
    MAP m{};
    const int lo = std::max(std::min(y1, y2), 0);
    const int hi = std::min(std::max(y1, y2), kBand - 1);
    if (lo > hi) return m;
    // Row r is bit 23 - r of the column's 24 bits, top row first.
    const std::uint32_t bits = ((2u << (hi - lo)) - 1u) << (kBand - 1 - hi);
    m.b[0] = static_cast<BYTE>(bits >> 16);
    m.b[1] = static_cast<BYTE>(bits >> 8);
    m.b[2] = static_cast<BYTE>(bits);
    return m;
}

}  // namespace

int layout::PrintSeg(CLQ300Doc& doc, CWFDInfo& info, int spt, int ept, CEvent& evStop) {
    // Only a segment inside the frame index can be drawn.
    if (spt < 0 || ept < spt || static_cast<DWORD>(ept) > info.m_nFrames) return 0;
    if (info.m_nDotsPerPt < 1 || info.m_nDotsPerPt > kBand) return 0;

    const int W = doc.Width();
    const int nAch = info.nAch;
    const int nDch = info.nDch;
    const int dpp = info.m_nDotsPerPt;
    const int h = info.m_nAHeight / 2;
    const int T = h / kTickPitch;
    const int S = kBand / dpp;
    const int B = static_cast<int>((static_cast<long long>(ept - spt) * dpp) / kBand + 1);
    const FRMINFO* frm = info.m_pfrmInfo.get();
    auto axis = [&](int j) { return h + kRuler + j * info.m_nAHeight; };
    auto track = [&](int k) {
        return nAch * info.m_nAHeight + info.m_nDHeight / 2 + kRuler + k * info.m_nDHeight;
    };
    auto row = [&](int i, int b) {
        return static_cast<int>(static_cast<long long>(i - spt) * dpp - static_cast<long long>(kBand) * b);
    };

    // Amplitude ruler, once per segment.
    doc.clearmap();
    for (int j = 0; j < nAch; ++j) {
        const int a = axis(j);
        doc.line(a, 0, a, kBand, 1, 0);
        for (int t = 1; t <= T; ++t) {
            const int r = t % 10 == 0 ? 8 : t % 5 == 0 ? 16 : 18;
            doc.line(a - kTickPitch * t, r, a - kTickPitch * t, kBand, 1, 0);
            doc.line(a + kTickPitch * t, r, a + kTickPitch * t, kBand, 1, 0);
        }
    }
    doc.textout(layout_msg::kUnitMs.c_str());
    doc.PrintMap();
    doc.GLF(kBand);
    evStop.ResetEvent();

    // Samples per cycle by segment mark, for the envelope test of AC samples.
    const WORD spcAB = SamplesPerCycle(info, MARK_AB);
    const WORD spcCC = SamplesPerCycle(info, MARK_CC);
    const WORD spcDD = SamplesPerCycle(info, MARK_DD);
    auto perCycle = [&](BYTE mark) {
        return mark == MARK_AB   ? spcAB
               : mark == MARK_CC ? spcCC
               : mark == MARK_DD ? spcDD
                                 : SamplesPerCycle(info, mark);
    };

    std::vector<Trace> traces(nAch);
    for (int j = 0; j < nAch; ++j) traces[j] = Trace{axis(j), 0, axis(j), 0};
    int lastTime = -1000;
    int start = spt;
    for (int b = 0; b < B; ++b) {
        if (evStop.Lock(0)) return 0;
        doc.clearmap();
        char label[10] = "         ";
        bool present = false;
        bool notLast = false;
        const int end = start + S + 1;
        const int stop = std::min(end, ept);

        // Time ruler, grid, time labels and rate changes.
        for (int i = start; i < stop; ++i) {
            const int k = i - spt;
            const int y = row(i, b);
            if (k % kLabelSpan == 0) {
                const int t = frm[i].nTime;
                if (t != lastTime) {
                    std::snprintf(label, sizeof label, "%9.1f", t * 0.1);
                    lastTime = t;
                    present = true;
                    notLast = i != end - 1;
                }
                if (t == 0) doc.line(kRuler, y, W, y, 2, 2);
            }
            if (k % 20 == 0) {
                doc.line(0, y, kRuler, y, 1, 0);
                doc.line(kRuler, y, W, y, 2, 5);
            } else if (k % 10 == 0) {
                doc.line(18, y, kRuler, y, 1, 0);
                doc.line(kRuler, y, W, y, 2, 10);
            } else if (k % 2 == 0) {
                doc.line(36, y, kRuler, y, 1, 0);
            }
            // The last frame of the recording has no successor to compare with.
            if (static_cast<DWORD>(i) + 1 < info.m_nFrames && frm[i].bMark != frm[i + 1].bMark)
                doc.line(kRuler, y, W, y, 2, 2);
        }

        // Analog traces.
        for (int j = 0; j < nAch; ++j) {
            const PRNCHNL_INFO& ch = info.m_pAChnls[j];
            const float* s = ch.AValues();
            float full = kDefaultScale;
            bool ac = false;
            switch (ch.bType) {
                case CHN_ACU:
                    full = info.m_fMaxACU;
                    ac = true;
                    break;
                case CHN_ACI:
                    full = info.m_fMaxACI;
                    ac = true;
                    break;
                case CHN_DCU:
                    full = info.m_fMaxDCU;
                    break;
                case CHN_DCI:
                    full = info.m_fMaxDCI;
                    break;
                case CHN_HF:
                    full = info.m_fMaxHF;
                    break;
                default:
                    break;  // an unknown kind is drawn as DC at the default scale
            }
            if (!(static_cast<double>(full) > 0.0001)) full = kDefaultScale;  // also a NaN scale
            Trace& tr = traces[j];
            const int a = axis(j);
            const double k = static_cast<double>(h) / full;
            for (int i = start; i < stop; ++i) {
                const int y = row(i, b);
                const bool envelope = ac && perCycle(frm[i].bMark) <= 1;
                const int v = Offset(s ? s[i] : 0.0f, k);
                if (i == start && b == 0) {
                    tr = Trace{a + v, y, a + v, y};
                } else if (i == start) {
                    tr.py -= kBand;
                    tr.cy -= kBand;
                } else {
                    tr.px = tr.cx;
                    tr.py = tr.cy;
                    tr.cx = a + v;
                    tr.cy = y;
                }
                if (envelope)
                    doc.line(tr.cx, tr.py, tr.cx - 2 * v, tr.py, 1, 0);
                else
                    doc.line(tr.px, tr.py, tr.cx, tr.cy, 1, 0);
            }
            doc.line(a, 0, a, tr.cy, 3, 3);
        }

        // Digital traces: a closed contact (state 0) thick, an open one thin;
        // the interval before a sample takes that sample's state.
        for (int k = 0; k < nDch; ++k) {
            const BYTE* st = info.m_pDChnls[k].DValues();
            const int x = track(k);
            int y2 = 0;
            for (int i = start; i < stop; ++i) {
                const int y1 = i == start ? row(i, b) : y2;
                y2 = row(i, b);
                if (st && st[i] == 0 && x >= 4) {
                    // Nine columns of the same rows at once.
                    const MAP col = ColumnRows(y1, y2);
                    MAP bar[9] = {col, col, col, col, col, col, col, col, col};
                    doc.bitmap(bar, x - 4, 9, 0);
                    continue;
                }
                doc.line(x, y1, x, y2, 1, 0);
                if (st && st[i] == 0) {
                    for (int dx = -4; dx <= 4; ++dx)
                        if (dx != 0) doc.line(x + dx, y1, x + dx, y2, 1, 0);
                }
            }
        }

        // Frame.
        const int yl = (stop > start && nAch + nDch > 0) ? row(stop - 1, b) : 0;
        doc.line(kRuler, 0, kRuler, yl, 1, 0);
        if (b == 0) doc.line(0, 0, W, 0, 2, 5);
        if (b == B - 1) doc.line(0, yl, W, yl, 2, 5);

        // A label of the band's last sample stands on the band's lower edge.
        if (present && !notLast) {
            doc.textout("         ");
            doc.PrintMap();
            doc.GLF(kBand / 2);
            doc.textout(label);
            doc.GLF(kBand / 2);
        } else {
            doc.textout(label);
            doc.PrintMap();
            doc.GLF(kBand);
        }
        start = stop - 1;
    }
    doc.GLF(kBand);
    return 1;
}
