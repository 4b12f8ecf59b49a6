// The header page and the report copy, read back from the byte stream.
#include <cstdlib>

#include "LayoutFixture.h"

using namespace layouttest;
using wfdtest::DecodeEscp;
using wfdtest::EscpDecoded;
using wfdtest::EscpLine;
using wfdtest::TempDir;

namespace {

// Move positions the head in 1/60 inch: a layout position x arrives as x / 6 * 6.
int Col(int x) {
    // Truncates to a multiple of 6, so Col(945) = 157 * 6 = 942; every expected x below passes
    // through it.
    return x / 6 * 6;
}

// Each test gets a fresh TempDir and a MemRecording whose data path lies in it; Render writes
// out.prn in the same directory, so repeated Head calls overwrite one file.
class PrintHeadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs once before any test in the suite; tzset makes the C library reread TZ, so
        // kPrintTime converts to the 16:30:05 that the identification lines expect.
        setenv("TZ", "UTC-8", 1);
        tzset();
    }

    // The two AC channels and 32 digital channels of the worked example:
    // band width 850, full scales 100 V and 5 A.
    void Example() {
        // With 2 analog and 32 digital channels, SetChannels gives m_nAHeight = (2565 - 32 * 27) /
        // 2 = 1701 / 2 = 850 and m_nDHeight = 27.
        rec.SetChannels({{0, 0, CHN_ACU, "UA", 100.0f}, {0, 1, CHN_ACI, "IA", 5.0f}}, 32);
        CWFDInfo& i = *rec.info;
        i.m_fMaxACU = 100.0f;
        i.m_fMaxACI = 5.0f;
        i.m_nRmsCycles = 3;
        PRNCHNL_INFO& ua = i.m_pAChnls[0];
        ua.fPriA = 2.2f, ua.fPriB = 1.0f, ua.fPriC = 1.0f;
        std::snprintf(ua.szPriUnit, sizeof ua.szPriUnit, "kV");
        const float rmsU[] = {57.5f, 57.5f, 10.25f};
        std::copy(std::begin(rmsU), std::end(rmsU), ua.fRms);
        PRNCHNL_INFO& ia = i.m_pAChnls[1];
        // The expected kA row, 0.60 1.20 2.10, is these RMS values times 0.6.
        ia.fPriA = 0.6f, ia.fPriB = 1.0f;
        std::snprintf(ia.szPriUnit, sizeof ia.szPriUnit, "kA");
        const float rmsI[] = {1.0f, 2.0f, 3.5f};
        std::copy(std::begin(rmsI), std::end(rmsI), ia.fRms);
    }

    // Expects PrintHead to return 1. A decode failure is only reported, so callers still get
    // whatever lines were decoded and must check the count before indexing.
    EscpDecoded Head() {
        TestLayout m;
        std::string bytes = Render(dir, [&](CLQ300Doc& doc) { EXPECT_EQ(m.PrintHead(doc, *rec.info), 1); });
        auto d = DecodeEscp(bytes);
        EXPECT_TRUE(d.ok()) << d.error;
        return d;
    }

    // Index of the first line whose text starts with `gbk`, or -1.
    static int Find(const EscpDecoded& d, const std::string& gbk, int from = 0) {
        // rfind at position 0 is a starts-with test; `from` lets a caller skip earlier matches.
        for (int i = from; i < static_cast<int>(d.lines.size()); ++i)
            if (d.lines[i].Text().rfind(gbk, 0) == 0) return i;
        return -1;
    }

    TempDir dir;
    MemRecording rec{dir.file("F001.dat")};
};

TEST_F(PrintHeadTest, WorkedExamplePageLineByLine) {
    Example();
    // The report sits beside the recording with the extension replaced by .rpt; PrintHead copies
    // it in after the identification lines, at L[10] and L[11].
    wfdtest::WriteAll(dir.file("F001.rpt"), G("故障报告\r\n故障相别：A相\r\n"));
    auto d = Head();
    const auto& L = d.lines;
    // ASSERT rather than EXPECT, because L[0] through L[39] are indexed directly below.
    ASSERT_GE(L.size(), 40u) << d.Dump();

    // Two empty bands, two band feeds, a line end.
    ASSERT_EQ(L[0].Images().size(), 2u);
    EXPECT_TRUE(L[0].Images()[0]->Blank());
    EXPECT_EQ(L[0].Images()[0]->Width(), 2619);
    EXPECT_EQ(L[0].feed, 48);
    EXPECT_EQ(L[1].feed, 48);
    EXPECT_TRUE(L[2].runs.empty());
    EXPECT_EQ(L[2].feed, 60);

    // Title: 18 bytes centred on 53 double-width cells, quadruple size on.
    ASSERT_EQ(L[3].runs.size(), 1u);
    EXPECT_EQ(L[3].runs[0].text, G("城南变电站故障录波"));
    // The title is 9 GBK characters of 2 bytes each; (53 - 18) * 27 = 945, which Col turns into
    // 942.
    EXPECT_EQ(L[3].runs[0].x, Col((53 - 18) * 27));
    EXPECT_TRUE(L[3].runs[0].font.quad);
    EXPECT_EQ(L[3].controls, (std::vector<std::string>{"FS W 49", "ESC ( V 0", "FS W 48"}));

    // A rule four dots thick across the page, printed twice on one band.
    ASSERT_EQ(L[4].Images().size(), 2u);
    for (const auto* img : L[4].Images()) {
        // Rows 0 to 3 are full and row 4 is empty: four dots thick over the full 2619 width.
        EXPECT_EQ(img->DotsInRow(0).size(), 2619u);
        EXPECT_EQ(img->DotsInRow(3).size(), 2619u);
        EXPECT_TRUE(img->DotsInRow(4).empty());
    }
    EXPECT_EQ(L[4].feed, 48);

    // Compared in GBK because the page prints the path in that encoding;
    // PathOfTheRecordingPrintsInGbk checks a non-ASCII name.
    const std::string file = Utf8ToGbk(dir.file("F001.dat"));
    std::vector<std::string> ident = {
        G("启动时间：2026年03月07日09时05分04秒"),
        G("故障文件：") + file,
        G("打印对象：1号录波器, *** 用户自选通道 ***"),
        G("打印时间：2026年12月12日16时30分05秒"),
        "",
    };
    for (std::size_t i = 0; i < ident.size(); ++i) {
        SCOPED_TRACE(i);
        // Lines L[5] to L[9] are each fed 60, like every text line here; band lines feed 48.
        EXPECT_EQ(L[5 + i].Text(), ident[i]);
        EXPECT_EQ(L[5 + i].feed, 60);
    }

    // The report follows, after the printer reset and two-byte mode, and ends
    // with two line ends; then the printer is initialised again.
    EXPECT_EQ(L[10].controls, (std::vector<std::string>{"ESC @", "FS &"}));
    EXPECT_EQ(L[10].Text(), G("故障报告"));
    EXPECT_EQ(L[11].Text(), G("故障相别：A相"));
    EXPECT_EQ(L[12].Text(), "");
    EXPECT_EQ(L[13].Text(), "");
    EXPECT_EQ(L[14].controls, (std::vector<std::string>{"ESC @", "FS &", "FS U", "ESC c 1 0"}));

    // Each channel entry is 34 characters wide: " 1:UA" plus 29 spaces, "  1( 1):K1" plus 24, "
    // 31(31):K31" plus 23.
    std::string pad29(29, ' '), pad24(24, ' '), pad23(23, ' ');
    std::string rule;
    // 52 copies of a two-byte GBK character make a 104-byte rule.
    for (int i = 0; i < 52; ++i) rule += G("—");
    std::vector<std::string> body = {
        G("模拟量通道："),
        " 1:UA" + pad29 + " 2:IA" + pad29,
        "",
        G("开关量通道："),
        "  1( 1):K1" + pad24 + "  2( 2):K2" + pad24 + "  3( 3):K3" + pad24,
    };
    for (std::size_t i = 0; i < body.size(); ++i) {
        SCOPED_TRACE(body[i]);
        EXPECT_EQ(L[14 + i].Text(), body[i]);
    }
    // 32 digital entries: ten full lines and one of two, then two line ends.
    EXPECT_EQ(L[28].Text(), " 31(31):K31" + pad23 + " 32(32):K32" + pad23);
    EXPECT_EQ(L[29].Text(), "");
    // L[30] to L[38]: three time columns for m_nRmsCycles = 3, with the rule repeated before each
    // channel row.
    std::vector<std::string> table = {
        G("模拟量通道一次侧有效值清单"),
        G("通道号") + " " + "   -40ms   -20ms     0ms",
        rule,
        " 1(kV):   127.50  127.50   23.55",
        rule,
        " 2(kA):     0.60    1.20    2.10",
        "",
        "",
        G("二次侧模拟量比例尺：交流电压=3.3349V/mm  交流电流=0.1667A/mm  "),
    };
    // The two scale figures share one divisor: 100 / 3.3349 and 5 / 0.1667 are both about 30, from
    // m_fMaxACU and m_fMaxACI.
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i]);
        EXPECT_EQ(L[30 + i].Text(), table[i]);
    }

    // Legend: each line sample right after its text, on one print line.
    const EscpLine& legend = L[39];
    ASSERT_EQ(legend.runs.size(), 4u) << d.Dump();
    EXPECT_EQ(legend.runs[0].text, G("开关量：闭="));
    // Text here takes 27 dots per byte: the 11-byte label (five GBK characters and "=") ends at 11
    // * 27 = 297, where the line sample starts.
    EXPECT_EQ(legend.runs[1].x, 297);
    EXPECT_EQ(legend.runs[1].Width(), 200);
    for (int r = 0; r < 24; ++r)
        EXPECT_EQ(legend.runs[1].DotsInRow(r).size(), r >= 10 && r <= 13 ? 200u : 0u) << r;
    EXPECT_EQ(legend.runs[2].x, 497);
    EXPECT_EQ(legend.runs[2].text, G("   开="));
    // 497 + 6 * 27 = 659: three spaces, one GBK character and "=" are six bytes.
    EXPECT_EQ(legend.runs[3].x, 659);
    for (int r = 0; r < 24; ++r) EXPECT_EQ(legend.runs[3].DotsInRow(r).size(), r == 12 ? 200u : 0u) << r;
    EXPECT_EQ(legend.feed, 60);
    EXPECT_EQ(L[40].Text(), "");

    // Band numbers over the band centres: xA = 722, xD = 2010.
    const EscpLine& numbers = L[41];
    struct Label {
        int x;
        std::string text;
    };
    // A label of n bytes is shifted left by n * 27 / 2, which is 13 for one digit and 27 for "32".
    // 722 + 850 = 1572 centres band 2. The digital labels sit at the first track, at xD + 418
    // (about 837 / 2) and at the last track, xD + 31 * 27.
    std::vector<Label> want = {{0, G("通道编号:")},         {Col(722 - 13), "1"},
                               {Col(1572 - 13), "2"},       {Col(2010 - 13), "1"},
                               {Col(2010 + 418 - 13), "-"}, {Col(2010 + 837 - 27), "32"}};
    ASSERT_EQ(numbers.runs.size(), want.size()) << d.Dump();
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].text);
        EXPECT_EQ(numbers.runs[i].x, want[i].x);
        EXPECT_EQ(numbers.runs[i].text, want[i].text);
    }
    const EscpLine& maxima = L[42];
    ASSERT_EQ(maxima.runs.size(), 3u) << d.Dump();
    EXPECT_EQ(maxima.runs[0].text, G("二次:"));
    // "100.00V" is 7 bytes, so 722 - 94 = 628, which Col makes 624; "5.00A" gives 1572 - 67 =
    // 1505, which becomes 1500.
    EXPECT_EQ(maxima.runs[1].x, Col(722 - 27 * 7 / 2));
    EXPECT_EQ(maxima.runs[1].text, "100.00V");
    EXPECT_EQ(maxima.runs[1].font.style, 1);
    EXPECT_EQ(maxima.runs[2].x, Col(1572 - 27 * 5 / 2));
    EXPECT_EQ(maxima.runs[2].text, "5.00A");
    EXPECT_EQ(maxima.runs[2].font.style, 0);
    EXPECT_EQ(maxima.controls.back(), "FS DC2");
    EXPECT_EQ(maxima.feed, 60);
    // Only L[43] follows the maxima line.
    EXPECT_EQ(L.size(), 44u) << d.Dump();
}

// The parts of the page that depend on what the recording holds.
TEST_F(PrintHeadTest, SectionsFollowTheChannelsPresent) {
    struct Case {
        const char* name;
        std::vector<Chan> analog;
        int digital;
        int rmsCycles;
        std::vector<const char*> present;  // line starts that must appear
        std::vector<const char*> absent;
    } cases[] = {
        {"analog only",
         {{0, 0, CHN_ACU, "UA", 1.0f}},
         0,
         2,
         {"模拟量通道：", "模拟量通道一次侧有效值清单", "二次侧模拟量比例尺：", "通道编号:"},
         {"开关量通道：", "开关量：闭="}},
        {"digital only",
         {},
         4,
         2,
         {"开关量通道：", "开关量：闭=", "通道编号:", "二次:"},
         {"模拟量通道：", "模拟量通道一次侧有效值清单", "二次侧模拟量比例尺："}},
        {"no RMS cycles",
         {{0, 0, CHN_ACU, "UA", 1.0f}},
         1,
         0,
         {"模拟量通道：", "二次侧模拟量比例尺：", "开关量：闭="},
         {"模拟量通道一次侧有效值清单", "通道号"}},
    };
    // Each case reconfigures the same recording. Fields that SetChannels leaves alone keep the
    // previous case's values, so m_nRmsCycles is set each time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.SetChannels(c.analog, c.digital);
        // Zero RMS cycles drops the RMS table and its column header, while the channel list and
        // the scale line remain.
        rec.info->m_nRmsCycles = static_cast<BYTE>(c.rmsCycles);
        auto d = Head();
        for (const char* p : c.present) EXPECT_GE(Find(d, G(p)), 0) << p << "\n" << d.Dump();
        for (const char* p : c.absent) EXPECT_LT(Find(d, G(p)), 0) << p;
    }
}

TEST_F(PrintHeadTest, AnalogOnlyGoesFromScalesToBandNumbers) {
    // One AC and one DC voltage channel and no digital ones, so no digital list or legend comes
    // between the scale line and the band numbers.
    rec.SetChannels({{0, 0, CHN_ACU, "UA", 1.0f}, {0, 2, CHN_DCU, "U+", 1.0f}}, 0);
    rec.info->m_fMaxACU = 1.0f;
    rec.info->m_fMaxDCU = 1.0f;
    auto d = Head();
    int s = Find(d, G("二次侧模拟量比例尺："));
    ASSERT_GE(s, 0);
    EXPECT_EQ(d.lines[s + 1].Text(), "");
    EXPECT_EQ(d.lines[s + 2].Text(), "");
    EXPECT_EQ(d.lines[s + 3].Text().rfind(G("通道编号:"), 0), 0u);
}

TEST_F(PrintHeadTest, DigitalOnlyLineOfMaximaIsEmpty) {
    // With no analog channels, m_nDHeight = 2565 / 3 = 855 is clamped to 120, and m_nAHeight = 0.
    rec.SetChannels({}, 3);
    auto d = Head();
    int n = Find(d, G("二次:"));
    ASSERT_GE(n, 0);
    EXPECT_EQ(d.lines[n].Text(), G("二次:"));
    EXPECT_EQ(d.lines[n].controls, (std::vector<std::string>{"FS DC2"}));
    EXPECT_EQ(d.lines[n].feed, 60);
    // The maxima line is second to last: one line follows it.
    EXPECT_EQ(n + 2, static_cast<int>(d.lines.size()));
    // Three tracks: labelled one by one, m_nDHeight = 120, xD = 60 + 297.
    const EscpLine& numbers = d.lines[n - 1];
    ASSERT_EQ(numbers.runs.size(), 4u) << d.Dump();
    for (int k = 0; k < 3; ++k) {
        // Track k starts at 357 + 120 * k, and a one-byte label shifts left by 13.
        EXPECT_EQ(numbers.runs[k + 1].x, Col(357 + 120 * k - 13));
        EXPECT_EQ(numbers.runs[k + 1].text, std::to_string(k + 1));
    }
}

TEST_F(PrintHeadTest, TitleIsCentredAndNeverLeftOfTheEdge) {
    struct Case {
        const char* name;
        std::string station;  // GBK
        int x;
    } cases[] = {
        {"20 characters", G("一二三四五六七八九十一二三四五六七八九十"), Col(135)},
        {"53 bytes", std::string(45, 'S'), 0},
        {"wider than the page", std::string(47, 'S'), 0},
    };
    // The station plus the 8-byte suffix: 40 + 8 = 48 bytes gives (53 - 48) * 27 = 135, which Col
    // makes 132; 45 + 8 = 53 gives 0; 47 + 8 = 55 would fall left of 0 and is held at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rec.SetChannels({{0, 0, CHN_ACU, "UA", 1.0f}}, 0);
        // At most 48 bytes, the field size that LongNamesAreCutNotOverrun fills.
        std::snprintf(rec.info->m_scf.GetHead()->szStation, 48, "%s", c.station.c_str());
        auto d = Head();
        ASSERT_EQ(d.lines[3].runs.size(), 1u);
        EXPECT_EQ(d.lines[3].runs[0].text, c.station + G("故障录波"));
        EXPECT_EQ(d.lines[3].runs[0].x, c.x);
        EXPECT_EQ(d.lines[3].controls[1], "ESC ( V 0");
    }
}

TEST_F(PrintHeadTest, ScaleLineListsThePresentKindsInOrder) {
    // DC current is channel 1 and AC voltage is channel 2, yet the scale line puts AC voltage
    // first, while the maxima line keeps channel order (1.00A, then 1.00V).
    rec.SetChannels({{0, 3, CHN_DCI, "I+", 1.0f}, {0, 0, CHN_ACU, "UA", 1.0f}}, 32);  // width 850
    rec.info->m_fMaxACU = 100.0f;
    rec.info->m_fMaxDCI = 5.0f;
    rec.info->m_nRmsCycles = 1;
    auto d = Head();
    // m_fMaxDCI = 5 gives the same 0.1667 A/mm as the 5 A AC full scale of the worked example.
    EXPECT_GE(Find(d, G("二次侧模拟量比例尺：交流电压=3.3349V/mm  直流电流=0.1667A/mm")), 0) << d.Dump();
    // The DC channel is listed and labelled but has no RMS row.
    int t = Find(d, G("模拟量通道一次侧有效值清单"));
    ASSERT_GE(t, 0);
    // t + 1 is the column header and t + 2 the rule. The row has one column because m_nRmsCycles =
    // 1, and its unit is empty because szPriUnit was never set.
    EXPECT_EQ(d.lines[t + 3].Text(), " 1():      0.00");
    EXPECT_EQ(d.lines[t + 4].Text(), "");
    int n = Find(d, G("二次:"));
    EXPECT_EQ(d.lines[n].TextRuns()[1]->text, "1.00A");
    EXPECT_EQ(d.lines[n].TextRuns()[2]->text, "1.00V");
}

TEST_F(PrintHeadTest, TenAnalogChannelsListThreePerLine) {
    std::vector<Chan> a;
    // Ten AC channels give m_nAHeight = 2565 / 10 = 256.
    for (int j = 0; j < 10; ++j) a.push_back({0, static_cast<BYTE>(j), CHN_ACU, "U", 1.0f});
    rec.SetChannels(a, 0);
    auto d = Head();
    int l = Find(d, G("模拟量通道："));
    ASSERT_GE(l, 0);
    std::string e = std::string("U") + std::string(30, ' ');
    // Three entries per line: l + 1 to l + 3 hold channels 1 to 9, and l + 4 holds channel 10
    // alone.
    EXPECT_EQ(d.lines[l + 1].Text(), " 1:" + e + " 2:" + e + " 3:" + e);
    EXPECT_EQ(d.lines[l + 3].Text(), " 7:" + e + " 8:" + e + " 9:" + e);
    // A two-digit number fills the leading space that a one-digit number is padded with.
    EXPECT_EQ(d.lines[l + 4].Text(), "10:" + e);
    EXPECT_EQ(d.lines[l + 5].Text(), "");
    EXPECT_NE(d.lines[l + 6].Text(), "");
}

TEST_F(PrintHeadTest, LongNamesAreCutNotOverrun) {
    rec.SetChannels({{0, 0, CHN_ACU, "UA", 1.0f}}, 0);
    // Fixed fields filled to the last byte, without a terminator.
    std::memset(rec.info->m_scf.GetHead()->szStation, 'S', 48);
    std::memset(rec.info->m_scf.GetHead()->szRecorder, 'R', 48);
    std::memset(rec.info->m_szTitle, 'T', 64);
    std::memset(rec.info->m_pAChnls[0].szName, 'N', 128);
    std::memset(rec.info->m_pAChnls[0].szPriUnit, 'P', 8);
    rec.info->m_nRmsCycles = 1;
    auto d = Head();
    EXPECT_EQ(d.lines[3].runs[0].text, std::string(48, 'S') + G("故障录波"));
    EXPECT_EQ(d.lines[7].Text(), G("打印对象：") + std::string(48, 'R') + ", " + std::string(64, 'T'));
    EXPECT_GE(Find(d, " 1:" + std::string(128, 'N')), 0);
    EXPECT_GE(Find(d, " 1(PPPPPPPP):     0.00"), 0) << d.Dump();
}

TEST_F(PrintHeadTest, PathOfTheRecordingPrintsInGbk) {
    // A second recording whose file name has non-ASCII characters; the expected path is converted
    // to GBK.
    MemRecording cn(dir.file("录波F001.dat"));
    cn.SetChannels({{0, 0, CHN_ACU, "UA", 1.0f}}, 0);
    TestLayout m;
    auto d = DecodeEscp(Render(dir, [&](CLQ300Doc& doc) { m.PrintHead(doc, *cn.info); }));
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_EQ(d.lines[6].Text(), G("故障文件：") + G(dir.file("录波F001.dat").c_str()));
}

// The three cases share one directory, and each removes its report afterwards.
TEST(PrintRpt, ReportNameAndPresence) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string recording;  // file name in dir
        std::string report;     // file written beside it, "" for none
        std::string want;       // GBK expected after the reset bytes, "" for nothing at all
    } cases[] = {
        {"extension replaced", "F001.dat", "F001.rpt", "abc\r\n"},
        {"no report", "F002.dat", "", ""},
        {"short name", "F003", ".rpt", "dot\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The report's content is the expected text itself, so `want` also serves as the file
        // body.
        if (!c.report.empty()) wfdtest::WriteAll(dir.file(c.report), c.want);
        // "F003" has no extension; the case expects its report at ".rpt" in the same directory.
        MemRecording rec(dir.file(c.recording));
        TestLayout m;
        std::string bytes = Render(dir, [&](CLQ300Doc& doc) { EXPECT_EQ(m.PrintRpt(doc, *rec.info), 1); });
        // The length is given explicitly because the bytes contain NULs. Without a report nothing
        // follows these 19 bytes; with one, a 10-byte sequence, the report bytes and two CRLFs
        // follow.
        std::string init("\x1B\x40\0\0\0\x1C\x26\x1C\x55\x1B\x63\x01\x00\x1B\x28\x55\x01\x00\x14", 19);
        std::string want = c.want.empty()
                               ? init
                               : init + std::string("\x1B\x40\0\0\0\x1C\x26\0\0\0", 10) + c.want + "\r\n\r\n";
        // Comparing hex strings makes a mismatch readable byte by byte.
        EXPECT_EQ(wfdtest::Hex(bytes), wfdtest::Hex(want));
        // Removed so that no later case finds a report left by this one.
        if (!c.report.empty()) std::filesystem::remove(dir.file(c.report));
    }
}

}  // namespace
