// Waveform segments, read back band by band from the byte stream.
#include <atomic>
#include <set>
#include <thread>

#include "LayoutFixture.h"

using namespace layouttest;
using wfdtest::DecodeEscp;
using wfdtest::EscpDecoded;
using wfdtest::EscpRun;
using wfdtest::TempDir;

namespace {

// Two analog bands and 32 digital tracks: band width 850 (h = 425), axes at
// columns 479 and 1329, digital tracks from column 1767, 27 apart.
constexpr int kA0 = 479, kA1 = 1329, kD0 = 1767;
constexpr int kW = 2862;

class PrintSegTest : public ::testing::Test {
protected:
    void SetUp() override {
        rec.SetChannels({{0, 0, CHN_ACU, "UA", 100.0f}, {0, 1, CHN_DCU, "U+", 100.0f}}, 32);
        rec.info->m_fMaxACU = 100.0f;
        rec.info->m_fMaxDCU = 100.0f;
    }

    EscpDecoded Seg(int spt, int ept, int* result = nullptr) {
        std::string bytes = Render(
            dir,
            [&](CLQ300Doc& doc) {
                int r = m.PrintSeg(doc, *rec.info, spt, ept);
                if (result) *result = r;
            },
            kW);
        auto d = DecodeEscp(bytes);
        EXPECT_TRUE(d.ok()) << d.error;
        return d;
    }

    // Every image in order: [0] the amplitude ruler, then one per band.
    static std::vector<const EscpRun*> Images(const EscpDecoded& d) {
        std::vector<const EscpRun*> v;
        for (const auto& l : d.lines)
            for (const auto* r : l.Images()) v.push_back(r);
        return v;
    }

    // The 32 thin digital tracks.
    static std::set<int> Tracks() {
        std::set<int> s;
        for (int k = 0; k < 32; ++k) s.insert(kD0 + 27 * k);
        return s;
    }
    // Dots set in a row, as a set of columns.
    static std::set<int> Row(const EscpRun* img, int r) {
        auto v = img->DotsInRow(r);
        return {v.begin(), v.end()};
    }
    // Columns of a dotted line on..off from `from` to the width.
    static std::set<int> Dotted(int from, int on, int off) {
        std::set<int> s;
        for (int c = from; c < kW; c += on + off)
            for (int i = 0; i < on && c + i < kW; ++i) s.insert(c + i);
        return s;
    }

    TempDir dir;
    MemRecording rec{dir.file("F001.dat")};
    TestLayout m;
};

TEST_F(PrintSegTest, AmplitudeRulerTicks) {
    rec.SetFrames(1);
    auto d = Seg(0, 1);
    ASSERT_EQ(d.lines[0].TextRuns().size(), 1u);
    EXPECT_EQ(d.lines[0].TextRuns()[0]->text, G("单位：ms "));
    const EscpRun* ruler = d.lines[0].Images()[0];
    EXPECT_EQ(ruler->x, 243);
    EXPECT_EQ(ruler->Width(), kW);
    EXPECT_EQ(d.lines[0].feed, 48);
    struct Case {
        const char* name;
        int col;
        int top;  // first row set, 24: none
    } cases[] = {
        {"axis", kA0, 0},
        {"long tick 140 left", kA0 - 140, 8},
        {"long tick 420 right", kA0 + 420, 8},
        {"middle tick 70", kA0 + 70, 16},
        {"middle tick 350", kA0 - 350, 16},
        {"short tick 14", kA0 + 14, 18},
        {"short tick 406", kA0 - 406, 18},
        {"between ticks", kA0 + 15, 24},
        {"beyond T = 30", kA0 + 434, 24},
        {"second axis", kA1, 0},
        {"second band tick", kA1 - 280, 8},
        {"digital track", kD0, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> want;
        for (int r = c.top; r < 24; ++r) want.push_back(r);
        EXPECT_EQ(ruler->DotsInCol(c.col), want);
    }
}

TEST_F(PrintSegTest, BandCountsAndSharedSamples) {
    struct Case {
        const char* name;
        int n;
        int bands;
        std::vector<int> lastRowsOfFrame;  // rows of column 54 in the last band
    } cases[] = {
        {"25 samples", 25, 3, {0}},
        {"24 samples", 24, 3, {0}},
        {"13 samples", 13, 2, {0}},
        {"12 samples", 12, 2, {0}},  // the second band starts at sample 11, row -2
        {"11 samples", 11, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"1 sample", 1, 1, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.SetFrames(c.n);
        auto d = Seg(0, c.n);
        auto img = Images(d);
        ASSERT_EQ(img.size(), static_cast<std::size_t>(c.bands + 1)) << d.Dump();
        EXPECT_EQ(d.TotalFeed(), 48L * (c.bands + 2));
        EXPECT_EQ(img.back()->DotsInCol(54), c.lastRowsOfFrame);
    }
}

TEST_F(PrintSegTest, TwentyFourSamplesLeaveOnlyRowZeroInTheLastBand) {
    rec.SetFrames(24);
    for (int k = 0; k < 32; ++k) std::fill(rec.D(k), rec.D(k) + 24, 0);
    auto d = Seg(0, 24);
    auto img = Images(d);
    ASSERT_EQ(img.size(), 4u);
    // Sample 23 lies at row -2 of the third band: the axes and the left frame
    // reach row 0, everything else is clipped.
    std::vector<std::pair<int, int>> dots;
    for (int c = 0; c < kW; ++c)
        for (int r : img[3]->DotsInCol(c)) dots.emplace_back(c, r);
    EXPECT_EQ(dots, (std::vector<std::pair<int, int>>{{54, 0}, {kA0, 0}, {kA1, 0}}));
}

TEST_F(PrintSegTest, DigitalTraceContinuesAcrossBands) {
    rec.SetFrames(25);
    std::fill(rec.D(0), rec.D(0) + 25, 0);  // closed throughout: thick
    auto d = Seg(0, 25);
    auto img = Images(d);
    ASSERT_EQ(img.size(), 4u);
    std::vector<int> all(24), top{0};
    for (int r = 0; r < 24; ++r) all[r] = r;
    for (int dx = -4; dx <= 4; ++dx) {
        SCOPED_TRACE(dx);
        EXPECT_EQ(img[1]->DotsInCol(kD0 + dx), all);
        EXPECT_EQ(img[2]->DotsInCol(kD0 + dx), all);
        EXPECT_EQ(img[3]->DotsInCol(kD0 + dx), top);  // the shared sample 24 alone
    }
    // Track 1 is open: thin. Row 2 (an odd sample) carries no grid.
    EXPECT_EQ(img[1]->DotsInCol(kD0 + 27), all);
    auto row2 = Row(img[1], 2);
    EXPECT_EQ(row2.count(kD0 + 4), 1u);
    EXPECT_EQ(row2.count(kD0 + 27), 1u);
    EXPECT_EQ(row2.count(kD0 + 27 + 1), 0u);
    EXPECT_EQ(row2.count(kD0 + 27 - 1), 0u);
}

TEST_F(PrintSegTest, ClosedIsThickUpToTheSampleBeforeTheChange) {
    rec.SetFrames(10);
    std::fill(rec.D(0), rec.D(0) + 5, 0);  // samples 0..4 closed, 5.. open
    auto d = Seg(0, 10);
    auto img = Images(d);
    std::vector<int> thick, thin;
    for (int r = 0; r <= 8; ++r) thick.push_back(r);
    for (int r = 0; r <= 18; ++r) thin.push_back(r);
    EXPECT_EQ(img[1]->DotsInCol(kD0 + 1), thick);
    EXPECT_EQ(img[1]->DotsInCol(kD0 - 4), thick);
    EXPECT_EQ(img[1]->DotsInCol(kD0), thin);
}

TEST_F(PrintSegTest, ThickBarsFollowEveryRunOfStates) {
    // Runs of 1 to 30 samples, closed and open in turn (open as 1, 2 or 255),
    // on track 0; track 1 open but for its very last sample. Every band's
    // thick bar (a column beside the track's middle) holds exactly the rows
    // of the intervals that end on a closed sample.
    std::vector<BYTE> st;
    for (int len = 1; len <= 30; ++len)
        for (int i = 0; i < len; ++i)
            st.push_back(len % 2 ? 0 : static_cast<BYTE>(len % 3 == 0 ? 255 : len % 3));
    const int n = static_cast<int>(st.size());
    rec.SetFrames(n);
    std::copy(st.begin(), st.end(), rec.D(0));
    std::fill(rec.D(1), rec.D(1) + n, 1);
    rec.D(1)[n - 1] = 0;
    const EscpDecoded drawn = Seg(0, n);
    auto img = Images(drawn);
    // What the grid puts in those columns: the same with every contact open.
    std::fill(rec.D(0), rec.D(0) + n, 1);
    std::fill(rec.D(1), rec.D(1) + n, 1);
    const EscpDecoded open = Seg(0, n);
    auto grid = Images(open);
    std::copy(st.begin(), st.end(), rec.D(0));
    rec.D(1)[n - 1] = 0;
    ASSERT_EQ(grid.size(), img.size());
    const int perBand = 24 / 2;
    ASSERT_EQ(static_cast<int>(img.size()), 1 + (n - 1 + perBand - 1) / perBand);
    for (std::size_t b = 1; b < img.size(); ++b) {
        SCOPED_TRACE("band " + std::to_string(b - 1));
        const int start = static_cast<int>(b - 1) * perBand;
        const int stop = std::min(start + perBand + 1, n);
        for (int track = 0; track < 2; ++track) {
            const BYTE* states = rec.D(track);
            const auto under = grid[b]->DotsInCol(kD0 + 27 * track + 1);
            std::set<int> want(under.begin(), under.end());
            for (int i = start; i < stop; ++i) {
                if (states[i] != 0) continue;
                const int y = 2 * (i - start), from = i == start ? y : y - 2;
                for (int r = std::max(from, 0); r <= std::min(y, 23); ++r) want.insert(r);
            }
            const auto dots = img[b]->DotsInCol(kD0 + 27 * track + 1);
            EXPECT_EQ(std::set<int>(dots.begin(), dots.end()), want) << "track " << track;
        }
    }
}

TEST_F(PrintSegTest, AnalogOffsetsScaleAndRounding) {
    struct Case {
        const char* name;
        BYTE type;
        float full;
        float sample;
        int v;
    } cases[] = {
        {"full scale at the edge", CHN_ACU, 100.0f, 100.0f, 425},
        {"full scale 0 uses 10000", CHN_ACU, 0.0f, 10000.0f, 425},
        {"zero sample", CHN_ACU, 100.0f, 0.0f, 0},
        {"half away from zero, positive", CHN_ACU, 100.0f, 50.0f, 213},
        {"half away from zero, negative", CHN_ACU, 100.0f, -50.0f, -213},
        {"tiny negative", CHN_ACU, 100.0f, -0.001f, 0},
        {"unknown kind: DC at 10000", 0, 100.0f, 10000.0f, 425},
        {"high frequency", CHN_HF, 100.0f, 20.0f, 85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.info->m_pAChnls[0].bType = c.type;
        rec.info->m_fMaxACU = c.full;
        rec.info->m_fMaxHF = c.full;
        rec.SetFrames(2);
        rec.A(0)[0] = rec.A(0)[1] = c.sample;
        auto d = Seg(0, 2);
        // Row 1 lies between the two samples: the left frame, the dashed
        // axis and the vertical trace only.
        std::set<int> want = Tracks();
        want.insert({54, kA0, kA0 + c.v, kA1});
        EXPECT_EQ(Row(Images(d)[1], 1), want);
    }
}

TEST_F(PrintSegTest, EnvelopeBarsInDSegments) {
    rec.info->m_aa.wRateC = 50;  // one sample per cycle at 50 Hz
    rec.SetFrames(3, MARK_DD);
    for (int i = 0; i < 3; ++i) rec.A(0)[i] = rec.A(1)[i] = 100.0f;
    auto d = Seg(0, 3);
    auto band = Images(d)[1];
    // AC: a bar from +v to -v across the axis, in the row of the previous point.
    std::set<int> bar;
    for (int c = kA0 - 425; c <= kA0 + 425; ++c) bar.insert(c);
    auto row2 = Row(band, 2);
    for (int c : bar) EXPECT_TRUE(row2.count(c)) << c;
    // DC: a connected line at +v, no bar.
    EXPECT_EQ(band->DotsInCol(kA1 + 425), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(row2.count(kA0 + 426));
    EXPECT_FALSE(row2.count(kA1 - 1));
}

TEST_F(PrintSegTest, EnvelopeBarsOfManyWidthsInOneBand) {
    rec.info->m_aa.wRateC = 50;
    const float values[] = {100.0f, 20.0f, 60.0f, -40.0f, 100.0f, 0.0f, 2.0f};
    rec.SetFrames(7, MARK_DD);
    for (int i = 0; i < 7; ++i) rec.A(0)[i] = values[i];
    auto d = Seg(0, 7);
    auto band = Images(d)[1];
    // Sample i's bar lies in the row of sample i - 1, two rows a sample; the
    // first two (425 and 85 wide) share row 0, which also holds the grid.
    // Right of the time ruler each other row holds its bar alone.
    const struct { int row, half; } bars[] = {{2, 255}, {4, 170}, {6, 425}, {8, 0}, {10, 9}};
    for (const auto& bar : bars) {
        SCOPED_TRACE(bar.row);
        std::set<int> want, got;
        for (int c = std::max(55, kA0 - bar.half); c <= kA0 + bar.half; ++c) want.insert(c);
        for (int c : Row(band, bar.row))
            if (c >= 55 && c <= kA0 + 430) got.insert(c);
        EXPECT_EQ(got, want);
    }
    auto row0 = Row(band, 0);
    for (int c = 55; c <= kA0 + 425; ++c) EXPECT_TRUE(row0.count(c)) << c;
}

TEST_F(PrintSegTest, UnknownMarkDrawsConnectedLines) {
    rec.info->m_aa.wRateC = 50;
    rec.SetFrames(3, 0x00);
    for (int i = 0; i < 3; ++i) rec.A(0)[i] = 100.0f;
    auto d = Seg(0, 3);
    auto band = Images(d)[1];
    EXPECT_EQ(band->DotsInCol(kA0 + 425), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(Row(band, 2).count(kA0 - 424));
}

TEST_F(PrintSegTest, TimeLabelsEvery40SamplesWhenTheTimeChanged) {
    rec.SetFrames(130, MARK_AB, 40);  // nTime 0 at sample 40
    rec.info->m_pfrmInfo[0].nTime = 12345;
    rec.info->m_pfrmInfo[80].nTime = 0;  // same as the last label: not printed again
    auto d = Seg(0, 130);
    std::vector<std::pair<std::string, int>> labels;  // text, feed of its line
    for (std::size_t i = 1; i < d.lines.size(); ++i) {
        auto t = d.lines[i].TextRuns();
        if (!t.empty() && t[0]->text != std::string(9, ' ')) labels.emplace_back(t[0]->text, d.lines[i].feed);
    }
    // Sample 120 is the last of band 9: its label stands on the band's lower edge.
    EXPECT_EQ(labels, (std::vector<std::pair<std::string, int>>{
                          {"   1234.5", 48}, {"      0.0", 48}, {"     80.0", 24}}));
    auto img = Images(d);
    ASSERT_EQ(img.size(), 12u);
    // The zero line (2 on, 2 off) crosses band 3 at sample 40, row 8; sample
    // 80 has time 0 again and draws it too, in band 6 at row 16.
    EXPECT_TRUE(Row(img[4], 8).count(58));
    EXPECT_TRUE(Row(img[7], 16).count(58));
    EXPECT_FALSE(Row(img[11], 0).count(58));  // sample 120: time 800, no zero line
}

TEST_F(PrintSegTest, GridTicksAndFrame) {
    rec.SetFrames(25, MARK_AB, 1000);  // no zero line
    auto d = Seg(0, 25);
    auto img = Images(d);
    ASSERT_EQ(img.size(), 4u);
    auto span = [](int a, int b) {
        std::set<int> s;
        for (int c = a; c <= b; ++c) s.insert(c);
        return s;
    };
    auto join = [](std::set<int> a, const std::set<int>& b) {
        a.insert(b.begin(), b.end());
        return a;
    };
    // Band 0, row 0 (sample 0): long tick, dense grid, top frame; axes.
    std::set<int> row0 = join(join(join(span(0, 54), Dotted(54, 2, 5)), Dotted(0, 2, 5)), Tracks());
    row0.insert({kA0, kA1});
    EXPECT_EQ(Row(img[1], 0), row0);
    // Row 20 (sample 10): middle tick and sparse grid.
    std::set<int> row20 = join(join(span(18, 54), Dotted(54, 2, 10)), Tracks());
    row20.insert({kA0, kA1});
    EXPECT_EQ(Row(img[1], 20), row20);
    // Row 4 (sample 2): short tick.
    std::set<int> row4 = join(span(36, 54), Tracks());
    row4.insert({kA0, kA1});
    EXPECT_EQ(Row(img[1], 4), row4);
    // Row 2 (sample 1, odd): the frame and the axes only.
    EXPECT_EQ(Row(img[1], 2), join(Tracks(), {54, kA0, kA1}));
    // The last band holds sample 24 alone in row 0: bottom frame, short tick.
    EXPECT_EQ(Row(img[3], 0), join(join(join(span(36, 54), Dotted(0, 2, 5)), Tracks()), {kA0, kA1}));
}

TEST_F(PrintSegTest, RateChangeLineNeverReadsPastTheIndex) {
    rec.SetFrames(10);
    for (int i = 5; i < 10; ++i) rec.info->m_pfrmInfo[i].bMark = MARK_CC;
    rec.info->m_pfrmInfo[9].bMark = MARK_DD;
    struct Case {
        const char* name;
        int ept;
        int row;  // row of the segment's last sample
        bool line;
    } cases[] = {
        {"change after the segment's end", 5, 8, true},
        {"last frame of the recording", 10, 18, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Seg(0, c.ept);
        // 2 on, 2 off from 54: column 58 belongs only to this line here.
        EXPECT_EQ(Row(Images(d)[1], c.row).count(58), c.line ? 1u : 0u);
    }
    // The change at sample 4 within the whole recording.
    auto d = Seg(0, 10);
    EXPECT_TRUE(Row(Images(d)[1], 8).count(58));
    EXPECT_TRUE(Row(Images(d)[1], 16).count(58));
}

TEST_F(PrintSegTest, SegmentOutsideTheIndexIsRefused) {
    rec.SetFrames(10);
    for (auto [spt, ept] : std::initializer_list<std::pair<int, int>>{{-1, 5}, {0, 11}, {6, 5}}) {
        int r = -1;
        Seg(spt, ept, &r);
        EXPECT_EQ(r, 0) << spt << "," << ept;
    }
}

TEST_F(PrintSegTest, StopBeforeTheRulerIsDiscarded) {
    rec.SetFrames(30);
    m.Stop();
    int r = -1;
    auto d = Seg(0, 30, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(Images(d).size(), 4u);
}

TEST_F(PrintSegTest, StopDuringTheBandsEndsTheSegment) {
    rec.SetChannels({}, 1);
    rec.SetFrames(100000);
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        while (!done) {
            m.Stop();
            std::this_thread::yield();
        }
    });
    int r = -1;
    auto d = Seg(0, 100000, &r);
    done = true;
    stopper.join();
    EXPECT_EQ(r, 0);
    EXPECT_LT(Images(d).size(), 8335u);  // fewer than all 8334 bands and the ruler
}

}  // namespace
