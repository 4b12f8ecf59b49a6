// One segment of a recording as waveforms, band by band: time runs down the
// paper, the analog bands and the digital tracks lie side by side across it.
// A segment is the amplitude ruler, then raster bands of kBand rows, each with
// its piece of the time ruler and grid, the traces, the tracks, the frame and
// the time label, and a feed after the last band.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "layout/BandFigures.h"
#include "layout/Layout.h"
#include "layout/LayoutMessages.h"
#include "layout/PageGeometry.h"
#include "lq300/Dashes.h"
#include "lq300/LQ300Doc.h"
#include "platform/Event.h"
#include "wfd/WFDInfo.h"

namespace layout {
namespace {

constexpr float kDefaultScale = 10000.0f;  // an unknown or unusable full scale
constexpr WORD kDefaultPerCycle = 2;       // an unknown mark is drawn as a high-rate sample

// Samples per cycle at the rate of a frame's segment. The rate is held in 16
// bits as the recorder keeps it; a quotient outside the 32-bit range (a rated
// frequency of 0) is taken as 0, the integer conversion's out-of-range value.
WORD SamplesPerCycle(const CWFDInfo& info, BYTE mark) {
    if (mark != MARK_AB && mark != MARK_CC && mark != MARK_DD) return kDefaultPerCycle;
    double n = std::trunc(info.RateOfMark(mark) / info.m_scf.GetHead()->dFreq + 0.5);
    if (!(n > -2147483648.0 && n < 2147483648.0)) return 0;
    return static_cast<WORD>(static_cast<std::int32_t>(n));
}

// An analog trace's last two points, carried from band to band.
struct Trace {
    int px = 0, py = 0, cx = 0, cy = 0;
};

// An analog channel as its bands draw it: what holds for the whole segment,
// and its trace.
struct AnalogTrace {
    const float* v;  // the samples; none: zeros
    bool ac;         // an AC channel
    double k;        // half band height over the full scale
    int axis;
    Trace tr;
};

// How many samples past a band's last the next ones are asked for.
constexpr int kPrefetchAhead = 128;

// What every channel shares on a band, per sample from its first: the row
// and its dot, whether the rate gives one sample a cycle or less, and the
// dots of a solid vertical line from the row of the sample before (the
// sample's own on the band's first) to the sample's row.
struct BandSamples {
    static constexpr int kMax = kBand + 1;  // one a row, and the shared one
    int start = 0, stop = 0;
    bool allLowRate = false;  // every sample's
    // Envelope bars in the rows of samples 1 .. n-2 (those after the
    // second sample's): whether every such row is on the band, their dots.
    bool barsPinned = false;
    DWORD barDots = 0;
    int row[kMax];
    DWORD pin[kMax];
    bool lowRate[kMax];
    MAP step[kMax];
};

// An analog trace's envelope bars on one band, drawn together. A bar is one
// row's dot over the columns centre - half .. centre + half, so the bars
// drawn are their union, in any order. The bars lie around one centre (the
// axis), and a bar covers every column a narrower one does: the columns are
// visited once, from the widest bar's ends inwards, each getting the rows of
// all bars that reach it. Mostly the bars of a band are of one width.
class EnvelopeBars {
public:
    // The bar over columns centre - half .. centre + half (half >= 0) with the
    // dot `pin`; no dot draws nothing.
    void Add(CLQ300Doc& doc, int centre, int half, DWORD pin) {
        if (pin == 0) return;
        if (m_n > 0 && (centre != m_centre || m_n == kMaxBars)) Draw(doc);
        m_centre = centre;
        m_bar[m_n++] = Bar{half, pin};
    }
    // Add() of the bars over centre - |offsets[k]| .. centre + |offsets[k]|
    // with the dots pins[k], k < count. When every bar has dots (`pinned`)
    // and all are of one width, they are one bar with all the dots (`dots`).
    void AddAround(CLQ300Doc& doc, int centre, const int* offsets, const DWORD* pins, int count, bool pinned,
                   DWORD dots) {
        if (count > 0 && pinned && detail::OneMagnitude(offsets, count)) {
            Add(doc, centre, std::abs(offsets[0]), dots);
            return;
        }
        for (int k = 0; k < count; ++k) Add(doc, centre, std::abs(offsets[k]), pins[k]);
    }
    void Draw(CLQ300Doc& doc) {
        if (m_n == 0) return;
        int narrow = m_bar[0].half, wide = narrow;
        DWORD all = 0;
        for (int k = 0; k < m_n; ++k) {
            narrow = std::min(narrow, m_bar[k].half);
            wide = std::max(wide, m_bar[k].half);
            all |= m_bar[k].pin;
        }
        if (narrow == wide) {
            Or(doc, m_centre - wide, m_centre + wide, all);
            m_n = 0;
            return;
        }
        // Widest first.
        for (int k = 1; k < m_n; ++k) {
            const Bar bar = m_bar[k];
            int j = k;
            for (; j > 0 && m_bar[j - 1].half < bar.half; --j) m_bar[j] = m_bar[j - 1];
            m_bar[j] = bar;
        }
        DWORD rows = 0;
        for (int k = 0; k < m_n;) {
            const int h = m_bar[k].half;
            for (; k < m_n && m_bar[k].half == h; ++k) rows |= m_bar[k].pin;
            if (k == m_n) {
                Or(doc, m_centre - h, m_centre + h, rows);
                break;
            }
            const int next = m_bar[k].half;
            Or(doc, m_centre - h, m_centre - next - 1, rows);
            Or(doc, m_centre + next + 1, m_centre + h, rows);
        }
        m_n = 0;
    }

private:
    static void Or(CLQ300Doc& doc, int x1, int x2, DWORD dots) {
        MAP m;
        m.dw = dots;
        doc.OrColumns(x1, x2, m);
    }
    struct Bar {
        int half;
        DWORD pin;
    };
    static constexpr int kMaxBars = 32;
    int m_n = 0;
    int m_centre = 0;
    Bar m_bar[kMaxBars];
};

// The segment being drawn and where things lie on its bands.
struct Segment {
    CLQ300Doc& doc;
    const CWFDInfo& info;
    int spt, ept;
    int width;                 // the document's
    int dpp;                   // rows from one sample to the next
    int half;                  // half an analog band
    WORD spcAB, spcCC, spcDD;  // samples per cycle of the three segment marks

    // Samples per cycle at the rate of a frame's mark.
    WORD PerCycle(BYTE mark) const {
        return mark == MARK_AB   ? spcAB
               : mark == MARK_CC ? spcCC
               : mark == MARK_DD ? spcDD
                                 : SamplesPerCycle(info, mark);
    }
    int Axis(int j) const { return half + kRuler + j * info.m_nAHeight; }
    int Track(int k) const {
        return info.nAch * info.m_nAHeight + info.m_nDHeight / 2 + kRuler + k * info.m_nDHeight;
    }
    // The row of sample i on band b.
    int Row(int i, int b) const {
        return static_cast<int>(static_cast<long long>(i - spt) * dpp - static_cast<long long>(kBand) * b);
    }
};

// The amplitude ruler: each analog axis with its ticks, once per segment.
void DrawAmplitudeRuler(const Segment& s) {
    CLQ300Doc& doc = s.doc;
    const int ticks = s.half / kTickPitch;
    doc.clearmap();
    for (int j = 0; j < s.info.nAch; ++j) {
        const int a = s.Axis(j);
        doc.line(a, 0, a, kBand, 1, 0);
        for (int t = 1; t <= ticks; ++t) {
            const int top = t % 10 == 0 ? kTickTop10 : t % 5 == 0 ? kTickTop5 : kTickTop;
            doc.line(a - kTickPitch * t, top, a - kTickPitch * t, kBand, 1, 0);
            doc.line(a + kTickPitch * t, top, a + kTickPitch * t, kBand, 1, 0);
        }
    }
    doc.textout(layout_msg::kUnitMs.c_str());
    doc.PrintMap();
    doc.GLF(kBand);
}

// The band's time label: the time of the last labelled sample on it, if any.
struct TimeLabel {
    char text[10] = "         ";
    bool present = false;
    bool notLast = false;  // it is not the band's last sample
};

// Time ruler, time grid, time labels, and the marks of the trigger instant
// and of every rate change, for samples [start, stop) of band b.
void DrawTimeGrid(const Segment& s, int b, int start, int stop, int end, int& lastTime, TimeLabel& label) {
    CLQ300Doc& doc = s.doc;
    const FRMINFO* frm = s.info.m_pfrmInfo.get();
    const int W = s.width;
    for (int i = start; i < stop; ++i) {
        const int k = i - s.spt;
        const int y = s.Row(i, b);
        if (k % kLabelSpan == 0) {
            const int t = frm[i].nTime;
            if (t != lastTime) {
                detail::TenthsText(t, label.text);
                lastTime = t;
                label.present = true;
                label.notLast = i != end - 1;
            }
            if (t == 0) doc.line(kRuler, y, W, y, kMarkOn, kMarkOff);
        }
        if (k % 20 == 0) {
            doc.line(kTimeTick20, y, kRuler, y, 1, 0);
            doc.line(kRuler, y, W, y, kGridOn, kGrid20Off);
        } else if (k % 10 == 0) {
            doc.line(kTimeTick10, y, kRuler, y, 1, 0);
            doc.line(kRuler, y, W, y, kGridOn, kGrid10Off);
        } else if (k % 2 == 0) {
            doc.line(kTimeTick2, y, kRuler, y, 1, 0);
        }
        // The last frame of the recording has no successor to compare with.
        if (static_cast<DWORD>(i) + 1 < s.info.m_nFrames && frm[i].bMark != frm[i + 1].bMark)
            doc.line(kRuler, y, W, y, kMarkOn, kMarkOff);
    }
}

// The full scale a channel is drawn at, and whether it is an AC channel.
float ChannelScale(const CWFDInfo& info, const PRNCHNL_INFO& ch, bool& ac) {
    ac = ch.bType == CHN_ACU || ch.bType == CHN_ACI;
    // An unknown kind is drawn as DC at the default scale.
    const float* max = info.TypeMax(ch.bType);
    float full = max ? *max : kDefaultScale;
    if (!(static_cast<double>(full) > 0.0001)) full = kDefaultScale;  // also a NaN scale
    return full;
}

// Analog traces for the band's samples, each from the last point of the
// band before; an AC channel sampled once a cycle or less (a mean-square
// envelope) is drawn as a bar across its axis.
void DrawAnalogTraces(const Segment& s, int b, const BandSamples& bs, std::vector<AnalogTrace>& traces) {
    CLQ300Doc& doc = s.doc;
    EnvelopeBars bars;
    // The axes mostly end on one row: their dots are worked out once.
    int axisRow = INT_MIN;
    MAP axis{};
    for (AnalogTrace& t : traces) {
        const float* v = t.v;
        const bool ac = t.ac;
        const double k = t.k;
        const int a = t.axis;
        Trace tr = t.tr;  // in registers across the drawing calls
        // The channels' samples lie far apart and are met a few dozen bytes a
        // band: ask for the ones of bands to come (a hint; it never faults).
        if (v) __builtin_prefetch(v + bs.stop + kPrefetchAhead);
        // The offsets first, in a loop of their own: their arithmetic overlaps.
        const int n = bs.stop - bs.start;
        int offsets[BandSamples::kMax];
        detail::Offsets(v ? v + bs.start : nullptr, n, k, offsets);
        // Sample i's point, from the last point.
        auto step = [&](int i) {
            const int y = bs.row[i];
            const int dx = offsets[i];
            if (i == 0 && b == 0) {
                tr = Trace{a + dx, y, a + dx, y};
            } else if (i == 0) {
                tr.py -= kBand;
                tr.cy -= kBand;
            } else {
                tr.px = tr.cx;
                tr.py = tr.cy;
                tr.cx = a + dx;
                tr.cy = y;
            }
            // The bar from cx to cx - 2 dx in the row of the point before.
            if (ac && bs.lowRate[i])
                bars.Add(doc, tr.cx - dx, dx < 0 ? -dx : dx, lq300::RowPin(tr.py));
            else
                doc.line(tr.px, tr.py, tr.cx, tr.cy, 1, 0);
        };
        if (n > 0) step(0);
        if (ac && bs.allLowRate && n > 1) {
            // Envelope bars only: after the first, each around the axis
            // (cx - dx = a) in the row of the sample before.
            bars.Add(doc, a, std::abs(offsets[1]), lq300::RowPin(tr.cy));
            bars.AddAround(doc, a, offsets + 2, bs.pin + 1, n - 2, bs.barsPinned, bs.barDots);
            if (n > 2) {
                tr.px = a + offsets[n - 2];
                tr.py = bs.row[n - 2];
            } else {
                tr.px = tr.cx;
                tr.py = tr.cy;
            }
            tr.cx = a + offsets[n - 1];
            tr.cy = bs.row[n - 1];
        } else {
            for (int i = 1; i < n; ++i) step(i);
        }
        bars.Draw(doc);
        t.tr = tr;
        if (tr.cy != axisRow) {
            axisRow = tr.cy;
            axis = lq300::ColumnDashes(0, tr.cy, kAxisOn, kAxisOff);
        }
        doc.OrColumns(a, a, axis);  // the axis, dashed down to the last point
    }
}

// Samples of a contact that are closed (state 0): none, some, or all.
enum class Closed { kNone, kSome, kAll };

// A digital track's states as runs of closed or open samples, each run found
// once, when the bands reach it: a band inside one run needs no look at its
// samples. The bands ask in order of their first sample.
class ContactRuns {
public:
    ContactRuns(const BYTE* st, int end) : m_st(st), m_end(end) {}

    // Samples [start, stop) (stop <= end; start not below the last call's).
    Closed Of(int start, int stop) {
        if (stop <= start) return Closed::kNone;
        if (start >= m_runEnd) {
            m_closed = m_st[start] == 0;
            m_runEnd = RunEnd(start);
        }
        if (stop <= m_runEnd) return m_closed ? Closed::kAll : Closed::kNone;
        return Closed::kSome;
    }

private:
    // The first sample after `from` not of from's kind, or end; eight
    // samples a step until one of them is.
    int RunEnd(int from) const {
        constexpr std::uint64_t kOnes = 0x0101010101010101u;
        int i = from + 1;
        for (; i + 8 <= m_end; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, m_st + i, sizeof w);
            // An open run ends at a 0 byte, a closed one at any other.
            const bool ends = m_closed ? w != 0 : ((w - kOnes) & ~w & (kOnes << 7)) != 0;
            if (ends) break;
        }
        for (; i < m_end; ++i)
            if ((m_st[i] == 0) != m_closed) return i;
        return m_end;
    }

    const BYTE* m_st;
    int m_end;
    int m_runEnd = 0;  // the current run is [.., m_runEnd)
    bool m_closed = false;
};

// A digital channel as its bands draw it.
struct DigitalTrack {
    const BYTE* st;  // the states; none: no thick bar
    int x;           // the track's middle column
    ContactRuns runs;
};

// Digital tracks: a closed contact (state 0) thick, an open one thin; the
// interval before a sample takes that sample's state. Each track is two runs
// of columns: the thick bar's rows across its width, and every interval's
// rows down its middle.
void DrawDigitalTracks(CLQ300Doc& doc, const BandSamples& bs, std::vector<DigitalTrack>& tracks) {
    const int n = bs.stop - bs.start;
    MAP all{};
    for (int i = 0; i < n; ++i) all.dw |= bs.step[i].dw;
    for (DigitalTrack& track : tracks) {
        const BYTE* st = track.st;
        const int x = track.x;
        MAP thick{};
        if (st) {
            const BYTE* band = st + bs.start;
            // A contact mostly stays as it is for many bands.
            const Closed closed = track.runs.Of(bs.start, bs.stop);
            if (closed == Closed::kAll) {
                thick = all;
            } else if (closed == Closed::kSome) {
                for (int i = 0; i < n; ++i) thick.dw |= band[i] == 0 ? bs.step[i].dw : 0;
            }
        }
        if (thick.dw != 0) doc.OrColumns(x - kDigitalHalfWidth, x + kDigitalHalfWidth, thick);
        doc.OrColumns(x, x, all);
    }
}

// The plot's left edge down to the band's last sample, and the segment's
// first and last rows.
void DrawFrame(const Segment& s, int b, int bands, int start, int stop) {
    CLQ300Doc& doc = s.doc;
    const int yl = (stop > start && s.info.nAch + s.info.nDch > 0) ? s.Row(stop - 1, b) : 0;
    doc.line(kRuler, 0, kRuler, yl, 1, 0);
    if (b == 0) doc.line(0, 0, s.width, 0, kEdgeOn, kEdgeOff);
    if (b == bands - 1) doc.line(0, yl, s.width, yl, kEdgeOn, kEdgeOff);
}

// Prints the band with its label; a label of the band's last sample stands
// on the band's lower edge.
void PrintBand(CLQ300Doc& doc, const TimeLabel& label) {
    if (label.present && !label.notLast) {
        doc.textout("         ");
        doc.PrintMap();
        doc.GLF(kBand / 2);
        doc.textout(label.text);
        doc.GLF(kBand / 2);
    } else {
        doc.textout(label.text);
        doc.PrintMap();
        doc.GLF(kBand);
    }
}

}  // namespace

int PrintSeg(CLQ300Doc& doc, CWFDInfo& info, int spt, int ept, CEvent& evStop) {
    // Only a segment inside the frame index can be drawn.
    if (spt < 0 || ept < spt || static_cast<DWORD>(ept) > info.m_nFrames) return 0;
    if (info.m_nDotsPerPt < 1 || info.m_nDotsPerPt > kBand) return 0;

    const Segment s{doc,
                    info,
                    spt,
                    ept,
                    doc.Width(),
                    info.m_nDotsPerPt,
                    info.m_nAHeight / 2,
                    SamplesPerCycle(info, MARK_AB),
                    SamplesPerCycle(info, MARK_CC),
                    SamplesPerCycle(info, MARK_DD)};
    const int perBand = kBand / s.dpp;
    const int bands = static_cast<int>(SegmentBands(ept - spt, s.dpp));

    DrawAmplitudeRuler(s);
    evStop.ResetEvent();

    std::vector<AnalogTrace> traces(info.nAch);
    for (int j = 0; j < info.nAch; ++j) {
        const PRNCHNL_INFO& ch = info.m_pAChnls[j];
        AnalogTrace& t = traces[static_cast<std::size_t>(j)];
        t.v = ch.AValues();
        const float full = ChannelScale(info, ch, t.ac);
        t.k = static_cast<double>(s.half) / full;
        t.axis = s.Axis(j);
        t.tr = Trace{t.axis, 0, t.axis, 0};
    }
    std::vector<DigitalTrack> tracks;
    tracks.reserve(info.nDch);
    for (int k = 0; k < info.nDch; ++k)
        tracks.push_back(DigitalTrack{info.m_pDChnls[k].DValues(), s.Track(k),
                                      ContactRuns(info.m_pDChnls[k].DValues(), ept)});
    int lastTime = -1000;
    int start = spt;
    const FRMINFO* frm = info.m_pfrmInfo.get();
    BandSamples bs;
    for (int b = 0; b < bands; ++b) {
        if (evStop.Lock(0)) return 0;
        doc.clearmap();
        TimeLabel label;
        const int end = start + perBand + 1;
        const int stop = std::min(end, ept);
        bs.start = start;
        bs.stop = stop;
        bs.allLowRate = true;
        for (int i = start; i < stop; ++i) {
            const int y = s.Row(i, b);
            bs.row[i - start] = y;
            bs.pin[i - start] = lq300::RowPin(y);
            bs.lowRate[i - start] = s.PerCycle(frm[i].bMark) <= 1;
            bs.allLowRate = bs.allLowRate && bs.lowRate[i - start];
            bs.step[i - start] = lq300::ColumnDashes(i == start ? y : bs.row[i - start - 1], y, 1, 0);
        }
        bs.barsPinned = true;
        bs.barDots = 0;
        for (int i = 1; i + 1 < stop - start; ++i) {
            bs.barsPinned = bs.barsPinned && bs.pin[i] != 0;
            bs.barDots |= bs.pin[i];
        }
        DrawTimeGrid(s, b, start, stop, end, lastTime, label);
        DrawAnalogTraces(s, b, bs, traces);
        DrawDigitalTracks(doc, bs, tracks);
        DrawFrame(s, b, bands, start, stop);
        PrintBand(doc, label);
        start = stop - 1;
    }
    doc.GLF(kBand);
    return 1;
}

}  // namespace layout
