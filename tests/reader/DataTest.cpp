// ReadData: samples, frame index, times, offsets, maxima, RMS values and
// segments for every kind, and every failure text of the reading.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "ReaderFixture.h"

using namespace readertest;

namespace {

// The frame index is packed: its fields are compared as values, never bound
// to the references the comparisons take.
template <class T>
T ByValue(T v) {
    // Returns a copy, so `EXPECT_EQ` binds its reference to a temporary and not to a field of the
    // packed frame index.
    return v;
}

class DataTest : public ReaderTest {
protected:
    void SetUp() override { wfdwriter::BuildStation(scf, 2); }

    // Streams also get 32 zero points, cycling −2, −1, 0, 1, 2. The checks subtract them from the
    // raw codes of kind 3.
    wfdwriter::RecordingSpec Spec(WORD kind, double seconds = 0.3) {
        wfdwriter::RecordingSpec s = wfdwriter::DefaultSpec(scf, kind, seconds);
        if (kind == 3)
            for (int n = 0; n < 32; ++n) s.dlt.push_back(static_cast<std::int16_t>(n % 5 - 2));
        return s;
    }
    Recording Make(const wfdwriter::RecordingSpec& s) { return MakeRecording(scf, s, path); }

    // ReadHdrInfo and ReadData on `t`; the texts land in host.
    Outcome Read(const RODAVEvoINFO& t, bool withData = true) {
        task = t;
        info = std::make_unique<CWFDInfo>(&task);
        host.sent().clear();
        return ReadAll(*info, host, withData);
    }
};

bool IsAc(const PRNCHNL_INFO& r) {
    return r.bType == CHN_ACU || r.bType == CHN_ACI;
}

// Raw analog code and digital word of channel n in frame f, straight from the file.
std::int16_t RawA(const Recording& r, WORD kind, int n, DWORD f) {
    // In a stream, each channel is a 2-byte code from the start of the frame. On boards, channel n
    // is slot n % 16 of board n / 16; channel 28, for example, is board 1, slot 12.
    if (kind == 3) return r.Get<std::int16_t>(r.layout.FrameOffset(0, f) + 2 * n);
    return r.Get<std::int16_t>(r.layout.FrameOffset(n / 16, f) + offsetof(BOARD_FRAME, nAD) + 2 * (n % 16));
}
// Streams keep their digital words after the analog groups, at `groups` × 32 bytes, one word per
// 32 inputs. Boards keep one word each. Input n is bit n % 32, so input 40 is board 1, bit 8.
bool RawD(const Recording& r, WORD kind, int groups, int n, DWORD f) {
    DWORD w;
    if (kind == 3)
        w = r.Get<DWORD>(r.layout.FrameOffset(0, f) + groups * 32 + 4 * (n / 32));
    else
        w = r.Get<DWORD>(r.layout.FrameOffset(n / 32, f) + offsetof(BOARD_FRAME, dwDigital));
    return (w >> (n % 32)) & 1;
}

TEST_F(DataTest, EveryKindReadsBackItsFramesSamplesAndTimes) {
    // The digital list goes board 1, board 1, board 2, then board 1 again, so the reader must
    // return to a word it has already left.
    const std::vector<WORD> achs = {0, 4, 12, 28, 29, 30},
                            dchs = {0, 1, 33, 2};  // back to the first word (board) after another
    for (WORD kind : {0, 1, 2, 3}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        const wfdwriter::RecordingSpec spec = Spec(kind);
        const Recording rec = Make(spec);
        ASSERT_EQ(rec.layout.nFrames, 1300u);  // 1200 A frames at 5 kHz, 100 C frames at 1 kHz
        const Outcome run = Read(ListTask(path, 0, achs, dchs));
        ASSERT_TRUE(run.hdr && run.data);
        EXPECT_TRUE(host.sent().empty());
        const CWFDInfo& r = *info;
        // A stream is read up to its last whole frame, which it leaves out.
        const DWORD frames = kind == 3 ? 1299 : 1300;
        // Frame times are in tick units: −400 is −40 ms. A frames step by 2, C frames by 10, and
        // frame 200 is the trigger at 0.
        ASSERT_EQ(r.m_nFrames, frames);

        struct Expect {
            DWORD f;
            BYTE mark;
            std::int32_t time;
        };
        for (const Expect& e :
             {Expect{0, MARK_AB, -400}, Expect{1, MARK_AB, -398}, Expect{200, MARK_AB, 0},
              Expect{1199, MARK_AB, 1998}, Expect{1200, MARK_CC, 2008}, Expect{1298, MARK_CC, 2988}}) {
            SCOPED_TRACE("frame " + std::to_string(e.f));
            EXPECT_EQ(r.m_pfrmInfo[e.f].bMark, e.mark);
            EXPECT_EQ(ByValue(r.m_pfrmInfo[e.f].nTime), e.time);
            // Ticks count on from 9000 at −400 and wrap at 10000. For example, time 1998 gives
            // (9000 + 400 + 1998) % 10000 = 1398.
            EXPECT_EQ(ByValue(r.m_pfrmInfo[e.f].wTick), (9000 + 400 + e.time) % 10000);
            // The status is 0 before the trigger and 1 from the trigger on.
            EXPECT_EQ(ByValue(r.m_pfrmInfo[e.f].wStatus), e.time < 0 ? 0 : 1);
        }

        const int groups = 2;
        for (int i = 0; i < r.nAch; ++i) {
            const PRNCHNL_INFO& c = r.m_pAChnls[i];
            SCOPED_TRACE(GbkToUtf8(c.szName));
            // The expected offset is the mean of the first 100 frames in physical units, computed
            // the same way the reader is expected to.
            const std::int16_t zero = kind == 3 ? spec.dlt[achs[i]] : 0;
            float maxAbs = 0, mean = 0;
            for (DWORD f = 0; f < 100; ++f)
                mean += static_cast<float>(RawA(rec, kind, achs[i], f) - zero) * c.fK;
            mean /= 100;
            // Only AC channels of board recordings lose their offset. DC channels and every stream
            // channel keep `fOffset` at 0.
            if (kind == 3 || !IsAc(c)) {
                EXPECT_EQ(c.fOffset, 0.0f);
            } else {
                EXPECT_NEAR(c.fOffset, mean, 1e-4);
            }
            for (DWORD f = 0; f < frames; ++f) {
                // Every value is (raw − zero point) × `fK` − `fOffset`. The zero point is nonzero
                // only in streams, the offset only on AC channels of boards.
                const float v = static_cast<float>(RawA(rec, kind, achs[i], f) - zero) * c.fK - c.fOffset;
                ASSERT_FLOAT_EQ(c.AValues()[f], v) << "frame " << f;
                maxAbs = std::max(maxAbs, std::fabs(c.AValues()[f]));
            }
            // `fMax` is compared exactly, so it must be the largest absolute value of the stored
            // floats themselves.
            EXPECT_EQ(c.fMax, maxAbs);
        }
        for (int i = 0; i < r.nDch; ++i) {
            for (DWORD f = 0; f < frames; ++f)
                ASSERT_EQ(r.m_pDChnls[i].DValues()[f], RawD(rec, kind, groups, dchs[i], f) ? 1 : 0) << f;
        }
        // The line-1 trip changes at 20 ms after the trigger, its breaker opens at 60 ms.
        EXPECT_EQ(r.m_pDChnls[1].DValues()[299], 0);
        EXPECT_EQ(r.m_pDChnls[1].DValues()[300], 1);
        EXPECT_EQ(r.m_pDChnls[0].DValues()[499], 1);
        EXPECT_EQ(r.m_pDChnls[0].DValues()[500], 0);
        // Line 2 phase A carries a DC offset of 0.2 A that the AC channels lose (kinds 0-2).
        if (kind != 3) {
            EXPECT_NEAR(r.m_pAChnls[2].fOffset, 0.2, 0.01);
        }
        // With the default choice, the whole recording is one segment from 0 up to the frame
        // count.
        EXPECT_EQ(r.m_arrSeg.size(), 1u);
        EXPECT_EQ(r.m_arrSeg[0].spt, 0);
        EXPECT_EQ(r.m_arrSeg[0].ept, static_cast<std::int32_t>(frames));
    }
}

TEST_F(DataTest, RmsValuesOfKnownSines) {
    // 12 cycles of 100 frames from frame 0; the fault starts at frame 200 (cycle 2).
    struct Case {
        const char* name;
        int channel;
        double pre, post;
    };
    // Pre and post are the RMS values that the writer puts before and after the fault at frame
    // 200.
    const Case cases[] = {
        {"bus II Ua, healthy", 4, 57.735, 57.735},
        {"bus I Ua collapses", 0, 57.735, 20.0},
        {"bus I 3Uo rises", 3, 0.5, 25.0},
        {"line 2 Ia with a DC offset", 12, 1.0, 1.0},
        {"line 1 3Io", 11, 0.02, 11.0},
    };
    // Both a board recording and a stream must give the same 12 RMS cycles.
    for (WORD kind : {0, 3}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        Make(Spec(kind));
        std::vector<WORD> achs;
        for (const Case& c : cases) achs.push_back(static_cast<WORD>(c.channel));
        const Outcome run = Read(ListTask(path, 0, achs, {}));
        ASSERT_TRUE(run.hdr && run.data);
        ASSERT_EQ(info->m_nRmsCycles, 12);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].name);
            const PRNCHNL_INFO& c = info->m_pAChnls[i];
            for (int m = 0; m < 12; ++m) {
                // Cycle 1 spans the trigger, so it mixes both levels and is not compared.
                if (m == 1) continue;  // closes on the first sample after the trigger
                const double want = m < 1 ? cases[i].pre : cases[i].post;
                // Tolerance: 0.1 % plus half a converter step of RMS.
                EXPECT_NEAR(c.fRms[m], want, want * 0.001 + c.fK) << "cycle " << m;
            }
        }
    }
}

TEST_F(DataTest, TypeMaximaAreAdjustedForSmallScales) {
    struct Case {
        const char* name;
        int channel;      // of the type under test
        double level;     // RMS or DC level
        float factor;     // the type maximum is factor x the channel's fMax (0: it is 1000)
        double step = 0;  // nonzero: the channel's converter step, set exactly
    };
    // In each case only the tested channel carries a signal. Case fields give the channel, its
    // level, the multiple of its `fMax` that the type maximum must equal, and an exact converter
    // step where set.
    const Case cases[] = {
        {"AC voltage of 57.7 V stays", 4, 57.7, 1},
        {"AC voltage of 1 V (peak below 3) x10", 4, 1.0, 10},
        {"AC voltage of 0 becomes 1000", 4, 0, 0},
        {"AC current of 1 A stays", 8, 1.0, 1},
        {"AC current of 0.1 A x10", 8, 0.1, 10},
        {"DC voltage of 230 V stays", 28, 230, 1},
        {"DC current of 5 mA x10", 29, 0.005, 10},
        {"DC current of 0.05 mA x10 is still tiny: 1000", 29, 0.00005, 0},
        {"high frequency of 0.002 V x10", 30, 0.002, 10},
        {"DC voltage of one step of 0.01 (0.01f lies below 0.01) x10", 28, 0.01, 10, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wfdwriter::BuildStation(scf, 2);
        // With `dFull` equal to the converter's full scale, one code step equals `dCoef`. The case
        // can then set a step of exactly 0.01.
        if (c.step) {
            CHNL_STRUCT ch = *scf.GetAChnl(c.channel);
            ch.dFull = scf.GetHead()->dwAdFull;  // a DC step is then dCoef
            ch.dCoef = c.step;
            ASSERT_TRUE(scf.SetAChnl(c.channel, &ch));
        }
        wfdwriter::RecordingSpec s = Spec(0);
        // All analog levels are cleared, so every channel but the tested one stays at 0.
        for (auto& a : s.analog) a = {};
        s.analog[c.channel].dRmsPre = s.analog[c.channel].dRmsPost = c.level;
        Make(s);
        const Outcome run = Read(ListTask(path, 0, {4, 8, 28, 29, 30}, {}));
        ASSERT_TRUE(run.hdr && run.data);
        // The maxima are listed in the same order as the channel list {4, 8, 28, 29, 30}: AC
        // voltage, AC current, DC voltage, DC current, high frequency.
        const float* maxima[] = {&info->m_fMaxACU, &info->m_fMaxACI, &info->m_fMaxDCU, &info->m_fMaxDCI,
                                 &info->m_fMaxHF};
        for (int i = 0; i < 5; ++i) {
            const PRNCHNL_INFO& r = info->m_pAChnls[i];
            const bool tested = (c.channel == 4 && i == 0) || (c.channel == 8 && i == 1) ||
                                (c.channel == 28 && i == 2) || (c.channel == 29 && i == 3) ||
                                (c.channel == 30 && i == 4);
            // A silent channel keeps `fMax` 0, and its type maximum falls back to 1000.
            if (!tested) {
                EXPECT_EQ(r.fMax, 0.0f);
                EXPECT_EQ(*maxima[i], 1000.0f);
                continue;
            }
            if (c.factor == 0) {
                EXPECT_EQ(*maxima[i], 1000.0f);
            } else {
                EXPECT_GT(r.fMax, 0.0f);
                if (c.step) {
                    // The peak is exactly one step here, so `fMax` equals the float of 0.01. That
                    // float lies below 0.01, yet the scale is still multiplied by 10.
                    EXPECT_EQ(r.fMax, static_cast<float>(c.step));
                }
                EXPECT_FLOAT_EQ(*maxima[i], r.fMax * c.factor);
            }
        }
    }
}

TEST_F(DataTest, DSegmentAcValuesAreDecodedMeanSquares) {
    // 50 Hz, A at 1000 Hz, D at 50 Hz (one value per cycle).
    struct Case {
        const char* name;
        WORD kind;
        std::int16_t stored;
        double root;  // expected value / fK
    };
    // The expected value over `fK` is the root of stored/16 (kinds 0 and 2) or stored/2 (kind 1).
    // It is multiplied by 16384 inside the root when the stored code is odd. Kind 1 reads −1 as
    // the unsigned 65535.
    const Case cases[] = {
        {"kind 0: 400 / 16", 0, 400, 5.0},
        {"kind 0: odd 401 carries 16384", 0, 401, std::sqrt(25.0625 * 16384)},
        {"kind 2: 400 / 16", 2, 400, 5.0},
        {"kind 1: 400 / 2", 1, 400, std::sqrt(200.0)},
        {"kind 1: 65535 as unsigned, odd", 1, -1, std::sqrt(65535 / 2.0 * 16384)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wfdwriter::RecordingSpec s = Spec(c.kind);
        s.wRateA = 1000;
        // 100 A frames and then 5 D frames, so frame 101 is the second D frame and frame 102 the
        // third.
        s.segments = {{MARK_AB, 100}, {MARK_DD, 5}};
        Recording rec = Make(s);
        // Overwrites board 1's first analog code in frame 101, the code that channel 0 reads
        // there.
        rec.Put<std::int16_t>(rec.layout.FrameOffset(0, 101) + offsetof(BOARD_FRAME, nAD), c.stored);
        rec.Save();
        ASSERT_TRUE(Read(ListTask(path, 0, {0, 4, 28}, {})).data);
        const PRNCHNL_INFO& ua = info->m_pAChnls[0];
        EXPECT_EQ(info->m_pfrmInfo[101].bMark, MARK_DD);
        EXPECT_FLOAT_EQ(ua.AValues()[101], static_cast<float>(c.root) * ua.fK);
        // The writer's own D values decode to the RMS, with no offset taken off.
        EXPECT_NEAR(info->m_pAChnls[1].AValues()[102], 57.735, 0.06);
        // A DC channel in a D frame is a plain sample.
        const PRNCHNL_INFO& dc = info->m_pAChnls[2];
        EXPECT_FLOAT_EQ(dc.AValues()[102], static_cast<float>(RawA(rec, c.kind, 28, 102)) * dc.fK);
        EXPECT_NEAR(dc.AValues()[102], 230, 0.05);
        // D frames are 200 ticks apart.
        EXPECT_EQ(ByValue(info->m_pfrmInfo[102].nTime) - ByValue(info->m_pfrmInfo[101].nTime), 200);
    }
}

TEST_F(DataTest, TicksWrapAt10000AndBit15IsNoTime) {
    wfdwriter::RecordingSpec s = Spec(0);
    s.wRateA = 1000;
    // At 1 kHz the tick steps by 10, so the start at 9995 wraps to 5 in frame 1, as the first
    // check confirms.
    s.wStartTick = 9995;
    s.segments = {{MARK_AB, 50}};
    Recording rec = Make(s);
    for (int b = 0; b < 2; ++b) {
        EXPECT_EQ(rec.Get<WORD>(rec.layout.FrameOffset(b, 1) + offsetof(BOARD_FRAME, wTick)), 5);
        // Setting bit 15 on both boards keeps the frame. It is stored as the raw 0x8005, while its
        // time still advances by 10, so that tick is not used for the time.
        rec.Put<WORD>(rec.layout.FrameOffset(b, 1) + offsetof(BOARD_FRAME, wTick), 0x8005);
    }
    rec.Save();
    ASSERT_TRUE(Read(ListTask(path, 0, {0}, {})).data);
    EXPECT_EQ(ByValue(info->m_pfrmInfo[0].wTick), 9995);
    EXPECT_EQ(ByValue(info->m_pfrmInfo[1].wTick), 0x8005);
    EXPECT_EQ(ByValue(info->m_pfrmInfo[0].nTime), -400);
    EXPECT_EQ(ByValue(info->m_pfrmInfo[1].nTime), -390);
    EXPECT_EQ(ByValue(info->m_pfrmInfo[2].nTime), -380);
}

TEST_F(DataTest, FramesWithoutAKnownMarkAreSkipped) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, BYTE>> marks;  // board, mark of frame 5
        DWORD frames;
    };
    // When both boards lose frame 5's mark the frame is dropped, leaving 1299. When only the first
    // board does, the second board's mark keeps the frame.
    const Case cases[] = {
        {"both boards 0", {{0, 0}, {1, 0}}, 1299},
        {"both boards 0x55", {{0, 0x55}, {1, 0x55}}, 1299},
        {"first board 0: the second gives the mark", {{0, 0}}, 1300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording rec = Make(Spec(0));
        // The byte at offset 1 of a board frame is its mark.
        for (auto [b, m] : c.marks) rec.Put<BYTE>(rec.layout.FrameOffset(b, 5) + 1, m);
        rec.Save();
        ASSERT_TRUE(Read(ListTask(path, 0, {0, 16}, {})).data);
        ASSERT_EQ(info->m_nFrames, c.frames);
        // After a drop, index 5 holds file frame 6. Its time is 4 past index 4 instead of 2,
        // because one 5 kHz frame is missing.
        const DWORD next = c.frames == 1299 ? 6 : 5;  // the file frame now at index 5
        // The kept frame's tick is taken from the second board's copy.
        EXPECT_EQ(ByValue(info->m_pfrmInfo[5].wTick), rec.Get<WORD>(rec.layout.FrameOffset(1, next) + 40));
        EXPECT_EQ(ByValue(info->m_pfrmInfo[5].nTime) - ByValue(info->m_pfrmInfo[4].nTime),
                  c.frames == 1299 ? 4 : 2);
        const PRNCHNL_INFO& a = info->m_pAChnls[0];
        EXPECT_FLOAT_EQ(a.AValues()[5], static_cast<float>(RawA(rec, 0, 0, next)) * a.fK - a.fOffset);
    }
}

TEST_F(DataTest, EachReadFailureSendsItsText) {
    struct Case {
        const char* name;
        WORD kind;
        std::function<void(Recording&)> beforeHdr;
        std::function<void(Recording&)> beforeData;
        std::string text;
    };
    // Builds a step that truncates the saved file to a given byte size. The stream cases use it
    // after the header has been read.
    const auto cut = [](std::uint64_t size) {
        return [size](Recording& r) { ASSERT_EQ(::truncate(r.path.c_str(), static_cast<off_t>(size)), 0); };
    };
    // The mark cases name the board and the frame number. Truncating the last frame names board 2,
    // frame 1299. Huge block lengths push the reads past the end of the file and name board 2,
    // frame 0. In streams, the named frame is the start of the block that failed: cutting at frame
    // 500 names 0, and cutting at 1100 names 1000.
    const Case cases[] = {
        {"boards disagree on a mark",
         0,
         [](Recording& r) { r.Put<BYTE>(r.layout.FrameOffset(1, 7) + 1, MARK_CC); },
         {},
         "PRN==>2#DSP第7帧标记错误：[%s]"},
        {"a later board without a mark",
         0,
         [](Recording& r) { r.Put<BYTE>(r.layout.FrameOffset(1, 9) + 1, 0); },
         {},
         "PRN==>2#DSP第9帧标记错误：[%s]"},
        {"last frame of the last board short",
         0,
         [](Recording& r) { r.bytes.resize(r.bytes.size() - 10); },
         {},
         "PRN==>2#DSP读文件[1299帧]出错：[%s]"},
        {"a block beyond the end of the file",
         0,
         [](Recording& r) { r.Put<DWORD>(offsetof(REC_HEAD, dwDspLen), 0x7FFFFFF0u); },
         {},
         "PRN==>2#DSP读文件[0帧]出错：[%s]"},
        {"both blocks claim 4 GiB",
         0,
         [](Recording& r) {
             r.Put<DWORD>(offsetof(REC_HEAD, dwDspLen), 0xFFFFFFF0u);
             r.Put<DWORD>(offsetof(REC_HEAD, dwDspLen) + 4, 0xFFFFFFF0u);
         },
         {},
         "PRN==>2#DSP读文件[0帧]出错：[%s]"},
        {"the file is gone before the reading",
         0,
         {},
         [](Recording& r) { ::unlink(r.path.c_str()); },
         "PRN==>1#DSP打开文件出错：[%s]"},
        {"the stream is gone before the reading",
         3,
         {},
         [](Recording& r) { ::unlink(r.path.c_str()); },
         "PRN==>打开文件出错：[%s]"},
        {"the first block of the stream is short",
         3,
         {},
         [&](Recording& r) { cut(r.layout.dwDataPos + 500 * r.layout.dwFrameSize)(r); },
         "PRN==>读文件[0帧]出错：[%s]"},
        {"the second block of the stream is short",
         3,
         {},
         [&](Recording& r) { cut(r.layout.dwDataPos + 1100 * r.layout.dwFrameSize)(r); },
         "PRN==>读文件[1000帧]出错：[%s]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recording rec = Make(Spec(c.kind));
        if (c.beforeHdr) c.beforeHdr(rec);
        rec.Save();
        // Analog 0 and 16 choose both boards, so board 2's damage is always read.
        task = ListTask(path, 0, {0, 16}, {0});
        info = std::make_unique<CWFDInfo>(&task);
        host.sent().clear();
        // The header must still be accepted. Every fault in these cases is found only while
        // reading data.
        ASSERT_TRUE(info->ReadHdrInfo(host.hWnd(), Host::kMsg));
        if (c.beforeData) c.beforeData(rec);
        CEvent ev;
        // A failed reading sends exactly one message with code 2.
        EXPECT_FALSE(info->ReadData(host.hWnd(), Host::kMsg, ev));
        EXPECT_EQ(host.sent(), (std::vector<Sent>{{2, Text(c.text.c_str(), path)}}));
    }
}

TEST_F(DataTest, AStopRequestedBeforeTheReadingIsCleared) {
    for (WORD kind : {0, 3}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        Make(Spec(kind));
        task = ListTask(path, 0, {0}, {0});
        CWFDInfo r(&task);
        ASSERT_TRUE(r.ReadHdrInfo(host.hWnd(), Host::kMsg));
        CEvent ev;
        // A stop signalled before the reading starts is discarded. The reading completes, sends
        // nothing and leaves the event reset.
        ev.SetEvent();
        EXPECT_TRUE(r.ReadData(host.hWnd(), Host::kMsg, ev));
        EXPECT_TRUE(host.sent().empty());
        EXPECT_FALSE(ev.Lock(0));
    }
}

TEST_F(DataTest, AStopRequestDuringTheReadingEndsItWithCode0) {
    for (WORD kind : {0, 3}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        // Long enough that the reading is still going while the stop is requested.
        wfdwriter::RecordingSpec s = Spec(kind);
        // 400000 A frames make the reading long enough for the stopper to land inside it.
        s.segments = {{MARK_AB, 400000}};
        Make(s);
        task = ListTask(path, 0, {0}, {});
        // The reading takes milliseconds: on a busy machine the stopper may not
        // run at all during one, so it is repeated until a stop lands in one.
        bool stopped = false;
        for (int attempt = 0; attempt < 50 && !stopped; ++attempt) {
            CWFDInfo r(&task);
            ASSERT_TRUE(r.ReadHdrInfo(host.hWnd(), Host::kMsg));
            CEvent ev;
            std::atomic<bool> done{false}, started{false};
            // The stopper signals the event until the reading returns. A signal that lands before
            // the reading starts is cleared, so it has to keep signalling.
            std::thread stopper([&] {
                while (!done) {
                    ev.SetEvent();
                    started = true;
                    std::this_thread::yield();
                }
            });
            while (!started) std::this_thread::yield();
            const BOOL ok = r.ReadData(host.hWnd(), Host::kMsg, ev);
            done = true;
            stopper.join();
            // If the reading finished before any stop was seen, the run counts as a success with
            // no messages and is tried again.
            if (ok) {
                EXPECT_TRUE(host.sent().empty());
                continue;
            }
            // A stop ends the reading with one message of code 0, not 2.
            EXPECT_EQ(host.sent(), (std::vector<Sent>{{0, Text("PRN==>要求终止打印：[%s]", path)}}));
            host.sent().clear();
            stopped = true;
        }
        EXPECT_TRUE(stopped);
    }
}

TEST_F(DataTest, StreamMarksAndTimesFollowTheTickSteps) {
    wfdwriter::BuildStation(scf, 1);
    wfdwriter::RecordingSpec s = wfdwriter::DefaultSpec(scf, 3, 0.1);
    // At 10 kHz a tick step of 1 is one sample period.
    s.wRateA = 10000;
    s.segments = {{MARK_AB, 20}};
    Recording rec = Make(s);
    const WORD ticks[] = {100, 101, 102, 112, 115, 116, 120, 130, 130};
    // Overwrites the tick word of each of the first nine stream frames.
    for (DWORD f = 0; f < std::size(ticks); ++f)
        rec.Put<WORD>(rec.layout.FrameOffset(0, f) + 32 + 4 + 2, ticks[f]);
    rec.Save();
    ASSERT_TRUE(Read(ListTask(path, 0, {0}, {})).data);
    // Ticks 1 apart: A/B; 10 or more: C; between: the previous mark. A step
    // shorter than half a sample period adds a period.
    const BYTE marks[] = {MARK_AB, MARK_AB, MARK_AB, MARK_CC, MARK_CC, MARK_AB, MARK_AB, MARK_CC, MARK_AB};
    const std::int32_t times[] = {-400, -399, -398, -388, -375, -364, -360, -350, -340};
    for (DWORD f = 0; f < std::size(ticks); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(info->m_pfrmInfo[f].bMark, marks[f]);
        EXPECT_EQ(ByValue(info->m_pfrmInfo[f].nTime), times[f]);
        EXPECT_EQ(ByValue(info->m_pfrmInfo[f].wTick), ticks[f]);
    }
}

TEST_F(DataTest, StreamsStartedWithoutATriggerHaveNoRmsList) {
    for (WORD code : {0x00F1, 0xFF00, 0xFFFF, 0x0002}) {
        SCOPED_TRACE(code);
        wfdwriter::RecordingSpec s = Spec(3);
        s.wStartCode = code;
        Make(s);
        ASSERT_TRUE(Read(ListTask(path, 0, {0}, {})).data);
        // Of these start codes, only 0x0002 counts as a trigger. The others put frame 0 at time 0
        // and leave no RMS cycles or values.
        const bool noTrigger = code != 0x0002;
        EXPECT_EQ(ByValue(info->m_pfrmInfo[0].nTime), noTrigger ? 0 : -400);
        EXPECT_EQ(info->m_nRmsCycles, noTrigger ? 0 : 12);
        EXPECT_EQ(info->m_pAChnls[0].fRms[0] == 0.0f, noTrigger);
    }
}

TEST_F(DataTest, StreamChannelsBeyondTheFrameReadAsZero) {
    Recording rec = Make(Spec(3));
    // One analog group and two digital words: 48-byte frames.
    rec.Put<WORD>(rec.layout.dwFramePos + offsetof(SFRM_FRAME, wAGroups), 1);
    // The header's frame size must agree with the shrunken frame, or the reader would step through
    // the stream wrongly.
    rec.Put<WORD>(offsetof(REC_HEAD, wFrmSize), 48);
    rec.Save();
    // Channel 20 belongs to the second analog group, which the frame no longer holds, so it must
    // read as 0.
    ASSERT_TRUE(Read(ListTask(path, 0, {0, 20}, {40})).data);
    // The frame count comes from the data bytes over 48, less the last whole frame, as for every
    // stream.
    EXPECT_EQ(info->m_nFrames, static_cast<DWORD>((rec.bytes.size() - rec.layout.dwDataPos) / 48) - 1);
    float any = 0;
    for (DWORD f = 0; f < info->m_nFrames; ++f) {
        EXPECT_EQ(info->m_pAChnls[1].AValues()[f], 0.0f);
        any = std::max(any, std::fabs(info->m_pAChnls[0].AValues()[f]));
    }
    EXPECT_GT(any, 0.0f);
}

TEST_F(DataTest, SegmentsFollowTheChoice) {
    struct Case {
        const char* name;
        std::vector<wfdwriter::SegmentPlan> plan;
        BYTE choice;
        std::vector<std::pair<int, int>> segs;
    };
    const std::vector<wfdwriter::SegmentPlan> abca = {{MARK_AB, 2}, {MARK_CC, 1}, {MARK_AB, 1}};
    const std::vector<wfdwriter::SegmentPlan> full = {{MARK_AB, 3}, {MARK_CC, 2}, {MARK_DD, 2}, {MARK_AB, 1}};
    // Choice 2 keeps only A/B frames, choice 1 drops only D frames, and choice 0 keeps all of
    // them. Choice 3 gives no segment here. Each segment is a half-open [spt, ept).
    const Case cases[] = {
        {"AB AB CC AB, choice 2", abca, 2, {{0, 2}, {3, 4}}},
        {"AB AB CC AB, choice 1", abca, 1, {{0, 4}}},
        {"AB AB CC AB, choice 0", abca, 0, {{0, 4}}},
        {"AB AB CC AB, choice 3", abca, 3, {}},
        {"with D frames, choice 1", full, 1, {{0, 5}, {7, 8}}},
        {"with D frames, choice 2", full, 2, {{0, 3}, {7, 8}}},
        {"with D frames, choice 0", full, 0, {{0, 8}}},
        {"only D frames, choice 2", {{MARK_DD, 3}}, 2, {}},
        {"only C frames, choice 1", {{MARK_CC, 3}}, 1, {{0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wfdwriter::RecordingSpec s = Spec(0);
        s.segments = c.plan;
        Make(s);
        ASSERT_TRUE(Read(ListTask(path, 0, {0}, {}, c.choice)).data);
        std::vector<std::pair<int, int>> got;
        for (const SEG_PT& p : info->m_arrSeg) got.emplace_back(p.spt, p.ept);
        EXPECT_EQ(got, c.segs);
    }
}

TEST_F(DataTest, NoFramesStillGiveOneWholeSegment) {
    Recording rec = Make(Spec(0));
    // 41 bytes are less than one 42-byte board frame, so board 1 yields no frames.
    rec.Put<DWORD>(offsetof(REC_HEAD, dwDspLen), 41);
    rec.Save();
    ASSERT_TRUE(Read(ListTask(path, 0, {0}, {})).data);
    // With no frames there are also no RMS cycles and no offset, yet one segment [0, 0) remains.
    EXPECT_EQ(info->m_nFrames, 0u);
    ASSERT_EQ(info->m_arrSeg.size(), 1u);
    EXPECT_EQ(info->m_arrSeg[0].spt, 0);
    EXPECT_EQ(info->m_arrSeg[0].ept, 0);
    EXPECT_EQ(info->m_nRmsCycles, 0);
    EXPECT_EQ(info->m_pAChnls[0].fOffset, 0.0f);
}

TEST_F(DataTest, RmsCyclesStayWithinTheKeptFrames) {
    // 50 Hz at 1 kHz: 20 frames a cycle; 40 ms before the trigger: T = 40.
    struct Case {
        const char* name;
        std::vector<wfdwriter::SegmentPlan> plan;
        double freq;
        int cycles;
    };
    const double nan = std::nan("");
    // The cycle count stops where A frames end. With T = 40 and 20 frames a cycle, a 30-frame
    // recording still gives 1 cycle and 15 frames give 0.
    const Case cases[] = {
        {"long A segment: E = 240, S = 0", {{MARK_AB, 400}}, 50, 12},
        {"A ends 3 cycles after the trigger", {{MARK_AB, 100}, {MARK_CC, 50}}, 50, 5},
        {"A ends the recording: no closing sample for cycle 5", {{MARK_AB, 100}}, 50, 4},
        {"the trigger lies past the recording", {{MARK_AB, 30}}, 50, 1},
        {"fewer frames than a cycle", {{MARK_AB, 15}}, 50, 0},
        {"rated frequency 0 is taken as 50", {{MARK_AB, 400}}, 0, 12},
        {"rated frequency NaN is taken as 50", {{MARK_AB, 400}}, nan, 12},
        {"rated frequency 60", {{MARK_AB, 400}}, 60, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wfdwriter::BuildStation(scf, 2);
        // A rated frequency of 0 or NaN counts as 50 Hz, while 60 Hz gives 12 nonzero cycles of
        // another length.
        scf.GetHead()->dFreq = c.freq;
        wfdwriter::RecordingSpec s = Spec(0);
        s.wRateA = 1000;
        s.segments = c.plan;
        Make(s);
        ASSERT_TRUE(Read(ListTask(path, 0, {4}, {})).data);
        EXPECT_EQ(info->m_nRmsCycles, c.cycles);
        const PRNCHNL_INFO& r = info->m_pAChnls[0];
        for (int m = 0; m < 12; ++m) {
            if (m >= c.cycles) {
                EXPECT_EQ(r.fRms[m], 0.0f) << m;
            } else if (c.freq == 50) {
                EXPECT_NEAR(r.fRms[m], 57.735, 0.1) << m;
            } else {
                EXPECT_GT(r.fRms[m], 0.0f) << m;
            }
        }
    }
}

TEST_F(DataTest, TheDcOffsetUsesTheFramesKeptWhenFewerThanACycle) {
    wfdwriter::RecordingSpec s = Spec(0);
    s.wRateA = 1000;
    // 15 frames are fewer than the 20 of one 50 Hz cycle at 1 kHz.
    s.segments = {{MARK_AB, 15}};
    s.analog[12].dOffset = 0.5;
    Recording rec = Make(s);
    ASSERT_TRUE(Read(ListTask(path, 0, {12}, {})).data);
    const PRNCHNL_INFO& r = info->m_pAChnls[0];
    float sum = 0;
    for (DWORD f = 0; f < 15; ++f) sum += static_cast<float>(RawA(rec, 0, 12, f)) * r.fK;
    // The offset is the mean over all 15 kept frames, not over a full cycle.
    EXPECT_FLOAT_EQ(r.fOffset, sum / 15);
}

TEST_F(DataTest, TheReadingRunsOnceAndOnlyAfterTheHeader) {
    Make(Spec(0));
    task = ListTask(path, 0, {0}, {});
    CWFDInfo r(&task);
    CEvent ev;
    // Reading data before the header fails, and so does a second reading. Neither refusal sends a
    // message.
    EXPECT_FALSE(r.ReadData(host.hWnd(), Host::kMsg, ev));
    ASSERT_TRUE(r.ReadHdrInfo(host.hWnd(), Host::kMsg));
    EXPECT_TRUE(r.ReadData(host.hWnd(), Host::kMsg, ev));
    EXPECT_FALSE(r.ReadData(host.hWnd(), Host::kMsg, ev));
    EXPECT_EQ(r.m_nFrames, 1300u);
    EXPECT_TRUE(host.sent().empty());
}

// Long recordings are read in blocks of frames: skipped frames at and around
// the block borders, and a board that gives the mark where the first has none.
TEST_F(DataTest, FramesAcrossBlockBordersKeepTheirSamplesAndTimes) {
    wfdwriter::RecordingSpec s = Spec(0);
    s.segments = {{MARK_AB, 5000}};
    s.analog[28].dOffset = 3;  // a DC channel on the second board
    Recording rec = Make(s);
    // Frames 1559, 1560, 3119, 3120 and 3121 lose their mark on both boards, as do the first and
    // last frames.
    const std::vector<DWORD> skipped = {0, 1559, 1560, 3119, 3120, 3121, 4999};
    for (DWORD f : skipped)
        for (int b = 0; b < 2; ++b) rec.Put<BYTE>(rec.layout.FrameOffset(b, f) + 1, 0);
    // Only board 1 loses frame 2000's mark, so board 2's mark keeps the frame.
    rec.Put<BYTE>(rec.layout.FrameOffset(0, 2000) + 1, 0);
    rec.Save();
    // Digital inputs of the first board, the second, the first again.
    ASSERT_TRUE(Read(ListTask(path, 0, {0, 28}, {0, 40, 1})).data);

    // The expected index maps each kept position k back to its file frame.
    std::vector<DWORD> kept;
    for (DWORD f = 0; f < 5000; ++f)
        if (std::find(skipped.begin(), skipped.end(), f) == skipped.end()) kept.push_back(f);
    ASSERT_EQ(info->m_nFrames, kept.size());
    const PRNCHNL_INFO& ac = info->m_pAChnls[0];
    const PRNCHNL_INFO& dc = info->m_pAChnls[1];
    ASSERT_TRUE(IsAc(ac));
    ASSERT_EQ(dc.bType, CHN_DCU);
    float dcMax = 0;
    for (DWORD k = 0; k < kept.size(); ++k) {
        const DWORD f = kept[k];
        SCOPED_TRACE("frame " + std::to_string(f));
        // Each kept frame takes its tick from board 2.
        ASSERT_EQ(ByValue(info->m_pfrmInfo[k].wTick), rec.Get<WORD>(rec.layout.FrameOffset(1, f) + 40));
        if (k > 0) {
            // Times advance by 2 for each file frame, so a gap of skipped frames widens the time
            // step.
            ASSERT_EQ(ByValue(info->m_pfrmInfo[k].nTime) - ByValue(info->m_pfrmInfo[k - 1].nTime),
                      2 * (f - kept[k - 1]));
        }
        ASSERT_FLOAT_EQ(ac.AValues()[k], static_cast<float>(RawA(rec, 0, 0, f)) * ac.fK - ac.fOffset);
        // DC values keep the offset of 3 that was written in, so they are compared exactly, with
        // no offset taken off.
        ASSERT_EQ(dc.AValues()[k], static_cast<float>(RawA(rec, 0, 28, f)) * dc.fK);
        ASSERT_EQ(info->m_pDChnls[0].DValues()[k], RawD(rec, 0, 0, 0, f));
        ASSERT_EQ(info->m_pDChnls[1].DValues()[k], RawD(rec, 0, 0, 40, f));
        ASSERT_EQ(info->m_pDChnls[2].DValues()[k], RawD(rec, 0, 0, 1, f));
        dcMax = std::max(dcMax, std::fabs(dc.AValues()[k]));
    }
    // `fMax` must cover all kept frames across every block.
    EXPECT_EQ(dc.fMax, dcMax);
    EXPECT_GT(dcMax, 0);
}

TEST_F(DataTest, AShortFrameInALaterBlockIsNamedAndLeavesNoMaxima) {
    wfdwriter::RecordingSpec s = Spec(0);
    s.segments = {{MARK_AB, 5000}};
    Recording rec = Make(s);
    task = ListTask(path, 0, {0, 28}, {0});
    info = std::make_unique<CWFDInfo>(&task);
    ASSERT_TRUE(info->ReadHdrInfo(host.hWnd(), Host::kMsg));
    // Cuts board 2 five bytes into frame 3200 (42 × 3200 + 5).
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(rec.layout.boardStart[1] + 42 * 3200 + 5)), 0);
    CEvent ev;
    EXPECT_FALSE(info->ReadData(host.hWnd(), Host::kMsg, ev));
    EXPECT_EQ(host.sent(), (std::vector<Sent>{{2, Text("PRN==>2#DSP读文件[3200帧]出错：[%s]", path)}}));
    // A reading that fails leaves every channel's `fMax` and `fOffset` at 0.
    for (int a = 0; a < info->nAch; ++a) {
        EXPECT_EQ(info->m_pAChnls[a].fMax, 0);
        EXPECT_EQ(info->m_pAChnls[a].fOffset, 0);
    }
}

}  // namespace
