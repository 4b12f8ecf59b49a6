// The channel set-up: titles, channel lists, units and factors, frame counts
// and every failure text.
#include <cmath>

#include "ReaderFixture.h"

using namespace readertest;

namespace {

// Each test starts from a two-board station. `Make` writes a recording of it to `path`. `Setup`
// replaces the task and the reader before every `ReadHdrInfo`, so several runs can share one test.
class ChannelsTest : public ReaderTest {
protected:
    // A test that needs another board count or changed channels calls `BuildStation` again and
    // only then calls `Make`, because the recording is written from the station as it stands.
    void SetUp() override { wfdwriter::BuildStation(scf, 2); }

    // Kind 0 and 0.25 seconds by default. With this spec the reader counts 1250 frames, as the
    // record and failure tests check.
    Recording Make(WORD kind = 0) {
        return MakeRecording(scf, wfdwriter::DefaultSpec(scf, kind, 0.25), path);
    }

    // Runs ReadHdrInfo on `t`; the reader stays for inspection.
    BOOL Setup(const RODAVEvoINFO& t) {
        // The reader is handed the address of this fixture member, not of the caller's task, so
        // the task lives as long as the fixture.
        task = t;
        info = std::make_unique<CWFDInfo>(&task);
        // Clearing first means each check of `host.sent()` sees only the messages of this one run.
        host.sent().clear();
        return info->ReadHdrInfo(host.hWnd(), Host::kMsg);
    }

    // Turns each analog record back into its flat channel number, board × 16 + index, so
    // expectations read as channel numbers. For example, board 1 index 1 gives 17.
    std::vector<WORD> AChannels() const {
        std::vector<WORD> v;
        for (int i = 0; i < info->nAch; ++i)
            v.push_back(static_cast<WORD>(info->m_pAChnls[i].bBoard * 16 + info->m_pAChnls[i].bIndex));
        return v;
    }
    // Digital numbers pack 32 to a board, so digital 33 comes back as board 1 index 1, and 40 as
    // board 1 index 8.
    std::vector<WORD> DChannels() const {
        std::vector<WORD> v;
        for (int i = 0; i < info->nDch; ++i)
            v.push_back(static_cast<WORD>(info->m_pDChnls[i].bBoard * 32 + info->m_pDChnls[i].bIndex));
        return v;
    }
    // The configuration stores names in GBK, so the UTF-8 literal is converted before the lookup.
    // `FindUnit1` looks up units and `FindUnit2` looks up groups.
    DWORD UnitId(const char* utf8Name) const { return scf.FindUnit1(Utf8ToGbk(utf8Name).c_str()); }
    DWORD GroupId(const char* utf8Name) const { return scf.FindUnit2(Utf8ToGbk(utf8Name).c_str()); }
};

// Half-open range [from, to). For example, Range(16, 31) yields the 15 numbers 16 to 30.
std::vector<WORD> Range(WORD from, WORD to) {
    std::vector<WORD> v;
    for (WORD n = from; n < to; ++n) v.push_back(n);
    return v;
}

TEST_F(ChannelsTest, TasksChooseTitlesAndChannels) {
    Make();
    // A unit, a current group and a voltage group from the station, used as unit selectors and as
    // titles for caller lists.
    const DWORD line1 = UnitId("线路1"), ct1 = GroupId("线路1CT"), pt1 = GroupId("Ⅰ母PT");
    struct Case {
        const char* name;
        RODAVEvoINFO task;
        const char* title;
        std::vector<WORD> a, d;
        BYTE mask, types;
    };
    // Board tasks list the board's own channels in the board's order. Unit and group tasks list
    // the currents first and then the voltages. Caller lists keep their order and even take
    // channels 30 and 31, which the board case leaves out. Numbers past the tables, such as 500
    // analog and 64 digital, are dropped: {0, 500, 28} becomes {0, 28} and {64, 1} becomes {1}.
    const Case cases[] = {
        {"board 1, both types", BoardTask(path, 0), "1#DSP", Range(0, 16), Range(0, 14), 0x01, 0x23},
        {"board 2, analog only (channel 31 unused)",
         BoardTask(path, 1, 1),
         "2#DSP",
         Range(16, 31),
         {},
         0x02,
         0x1E},
        {"board 2, digital only", BoardTask(path, 1, 2), "2#DSP", {}, {}, 0x02, 0x00},
        {"line: its currents, then its bus voltages",
         UnitTask(path, line1),
         "线路1",
         {8, 9, 10, 11, 0, 1, 2, 3},
         {0, 1, 2},
         0x01,
         0x23},
        {"current group: its currents, then the paired voltages",
         UnitTask(path, ct1),
         "线路1CT",
         {8, 9, 10, 11, 0, 1, 2, 3},
         {0, 1, 2},
         0x01,
         0x23},
        {"voltage group, analog only", UnitTask(path, pt1, 1), "Ⅰ母PT", {0, 1, 2, 3}, {}, 0x01, 0x01},
        {"caller's list in its order, bUsed not consulted",
         ListTask(path, 0, {30, 0, 31}, {40, 3}),
         "*** 用户自选通道 ***",
         {30, 0, 31},
         {40, 3},
         0x03,
         0x31},
        {"caller's list titled by a unit", ListTask(path, line1, {8}, {}), "线路1", {8}, {}, 0x01, 0x02},
        {"caller's list titled by a group", ListTask(path, pt1, {0}, {}), "Ⅰ母PT", {0}, {}, 0x01, 0x01},
        {"numbers beyond the tables are left out",
         ListTask(path, 0, {0, 500, 28}, {64, 1}),
         "*** 用户自选通道 ***",
         {0, 28},
         {1},
         0x03,
         0x25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case passes exactly when it expects at least one channel. The board-2 digital-only
        // case expects none, so its setup must fail, yet its title and mask 0x02 are still
        // checked.
        const bool expectOk = !c.a.empty() || !c.d.empty();
        EXPECT_EQ(Setup(c.task), expectOk ? TRUE : FALSE);
        EXPECT_EQ(GbkToUtf8(info->m_szTitle), c.title);
        EXPECT_EQ(AChannels(), c.a);
        EXPECT_EQ(DChannels(), c.d);
        EXPECT_EQ(info->m_bDspMask, c.mask);
        EXPECT_EQ(info->m_bChnTypes, c.types);
    }
}

TEST_F(ChannelsTest, RecordsCarryNamesBoardsAndTypes) {
    Make();
    // Analog 17 is board 1 index 1 (1 × 16 + 1), analog 29 is board 1 index 13, and digital 33 is
    // board 1 index 1 (1 × 32 + 1).
    ASSERT_TRUE(Setup(ListTask(path, 0, {17, 29}, {33})));
    const PRNCHNL_INFO& a0 = info->m_pAChnls[0];
    EXPECT_EQ(GbkToUtf8(a0.szName), "线路3Ib");
    EXPECT_EQ(a0.bBoard, 1);
    EXPECT_EQ(a0.bIndex, 1);
    EXPECT_EQ(a0.bType, CHN_ACI);
    // The factor is compared as the float of the double expression, so the reader must compute it
    // in double and convert once.
    EXPECT_FLOAT_EQ(a0.fK, static_cast<float>(std::sqrt(2.0) * 100 / 8192));
    const PRNCHNL_INFO& a1 = info->m_pAChnls[1];
    EXPECT_EQ(GbkToUtf8(a1.szName), "蓄电池电流");
    EXPECT_EQ(a1.bType, CHN_DCI);
    EXPECT_FLOAT_EQ(a1.fK, static_cast<float>(0.1 / 8192));
    const PRNCHNL_INFO& d0 = info->m_pDChnls[0];
    EXPECT_EQ(d0.bBoard, 1);
    EXPECT_EQ(d0.bIndex, 1);
    EXPECT_EQ(d0.bType, CHN_DIG);
    // The frame index and the sample buffers are sized at setup time from the smallest board
    // block, before any data is read.
    EXPECT_EQ(info->m_nFrames, 1250u);
    ASSERT_NE(info->m_pfrmInfo, nullptr);
    EXPECT_EQ(info->m_pfrmInfo[0].bMark, 0);
    // Before `ReadData` the buffer already holds `m_nFrames` values, all zero, as its last entry
    // shows.
    EXPECT_EQ(a0.AValues()[1249], 0.0f);
}

TEST_F(ChannelsTest, UnitsAndFactorsFollowTheChannelAndItsGroup) {
    struct Group {
        BYTE type = 0;  // 0: the channel has no group
        double ratio = 0, dcRatio = 0, k = 0, b = 0;
        const char* userUnit = nullptr;
    };
    struct Case {
        const char* name;
        BYTE chnlType;
        double rated;
        Group g;
        BYTE bType;
        const char* sec;
        float secMul, priA, priB, priC;
        const char* pri;
    };
    // AC groups divide their ratio by 1000 into kV or kA: PT 2200 gives 2.2 and CT 600 gives 0.6.
    // Ungrouped DC channels rated at 0.1 or below in magnitude read in milli units with factor
    // 1000, and those rated at 1000 read in kilo units with factor 0.001. DC groups scale k and b
    // the same way: k 2 with b −0.05 gives 1000, 2 and −50 in mV, while k 2000 with b 5 gives
    // 0.001, 2000 and 0.005 in kV. A user unit replaces the primary unit, cut to 7 characters.
    const Case cases[] = {
        {"AC voltage, PT 2200", 1, 57.7, {1, 2200, 0, 0, 0, nullptr}, CHN_ACU, "V", 1, 2.2f, 1, 0, "kV"},
        {"AC current, CT 600", 2, 5, {2, 600, 0, 0, 0, nullptr}, CHN_ACI, "A", 1, 0.6f, 1, 0, "kA"},
        {"DC voltage 0.05 without group", 3, 0.05, {0}, CHN_DCU, "mV", 1000, 1, 1, 0, "mV"},
        {"DC voltage 0.1 is still milli", 3, 0.1, {0}, CHN_DCU, "mV", 1000, 1, 1, 0, "mV"},
        {"DC voltage -220", 3, -220, {0}, CHN_DCU, "V", 1, 1, 1, 0, "V"},
        {"DC voltage 1000 is kilo", 3, 1000, {0}, CHN_DCU, "kV", 0.001f, 1, 1, 0, "kV"},
        {"DC current 0.075 without group", 4, 0.075, {0}, CHN_DCI, "mA", 1000, 1, 1, 0, "mA"},
        {"DC voltage 10 in a group of 200: kV",
         3,
         10,
         {3, 0, 1, 200, 0, nullptr},
         CHN_DCU,
         "V",
         1,
         0.001f,
         200,
         0,
         "kV"},
        {"DC voltage group at 0.1 or below: mV",
         3,
         0.05,
         {3, 0, 1, 2, -0.05, nullptr},
         CHN_DCU,
         "mV",
         1000,
         1000,
         2,
         -50,
         "mV"},
        {"DC voltage group in between: V", 3, 10, {3, 0, 1, 2, 3, nullptr}, CHN_DCU, "V", 1, 1, 2, 3, "V"},
        {"DC voltage group in kV with an offset: exact thousandths",
         3,
         10,
         {3, 0, 1, 2000, 5, nullptr},
         CHN_DCU,
         "V",
         1,
         0.001f,
         2000,
         0.005f,
         "kV"},
        {"DC current group with a user unit",
         4,
         0.075,
         {4, 0, 1, 1333.25, 5, "MW"},
         CHN_DCI,
         "mA",
         1000,
         1,
         1333.25f,
         5,
         "MW"},
        {"user unit cut to 7 characters",
         3,
         10,
         {3, 0, 1, 1, 0, "ABCDEFGHIJ"},
         CHN_DCU,
         "V",
         1,
         1,
         1,
         0,
         "ABCDEFG"},
        {"DC current group without user unit: kA",
         4,
         0.075,
         {4, 0, 1, 20000, 0, nullptr},
         CHN_DCI,
         "mA",
         1000,
         0.001f,
         20000,
         0,
         "kA"},
        {"high frequency without group", 5, 10, {0}, CHN_HF, "V", 1, 1, 1, 0, "V"},
        {"channel of no type", 0, 1, {0}, 0, "", 1, 1, 1, 0, ""},
        {"group of no kind", 1, 57.7, {0xFF}, CHN_ACU, "V", 1, 1, 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wfdwriter::BuildStation(scf, 2);
        DWORD gid = 0;
        // Type 0 means no group at all (`gid` stays 0). Type 0xFF still stores a group, but one
        // whose `bType` is 0.
        if (c.g.type) {
            UNIT2_STRUCT g{};
            g.bType = c.g.type == 0xFF ? 0 : c.g.type;
            g.dwU1ID = UnitId("直流系统");
            ScfSetText(g.szName, "G");
            // Kinds 1 and 2 carry a ratio as primary over secondary 1. Any other nonzero kind
            // carries the DC ratio, k, b and an optional user unit instead.
            if (g.bType == 1 || g.bType == 2) {
                g.dPrimary = c.g.ratio;
                g.dSecondary = 1;
                g.dRatio = c.g.ratio;
            } else if (g.bType) {
                g.dDcRatio = c.g.dcRatio;
                g.dDcK = c.g.k;
                g.dDcB = c.g.b;
                g.bUserUnit = c.g.userUnit ? 1 : 0;
                // The group was value-initialised, so the bytes after the copied text are zero.
                if (c.g.userUnit) std::memcpy(g.szUnit, c.g.userUnit, std::strlen(c.g.userUnit));
            }
            ASSERT_TRUE(scf.SaveUnit(g));
            // `SaveUnit` fills in the new group's ID, and the channel then points at it through
            // `dwU2ID`.
            gid = g.dwID;
        }
        CHNL_STRUCT ch{};
        ScfSetText(ch.szName, "X");
        ch.bUsed = 1;
        ch.dwU2ID = gid;
        ch.bType = c.chnlType;
        ch.dCoef = 1;
        ch.dRated = c.rated;
        ch.dFull = 1;
        // Slot 31 is board 2, index 15 (31 = 16 + 15). `dCoef` 1 and `dFull` 1 keep the rated
        // value as the only changing input.
        ASSERT_TRUE(scf.SetAChnl(31, &ch));
        // The recording must be written after the channel edit, since `Make` takes the station as
        // it is now.
        Make();
        ASSERT_TRUE(Setup(ListTask(path, 0, {31}, {})));
        const PRNCHNL_INFO& r = info->m_pAChnls[0];
        EXPECT_EQ(r.bType, c.bType);
        // Units are compared as C strings, so each text must end inside the record's buffer.
        EXPECT_STREQ(r.szSecUnit, c.sec);
        // The factors are the float of the double product, to the last bit.
        EXPECT_EQ(r.fSecMul, c.secMul);
        EXPECT_EQ(r.fPriA, c.priA);
        EXPECT_EQ(r.fPriB, c.priB);
        EXPECT_EQ(r.fPriC, c.priC);
        EXPECT_STREQ(r.szPriUnit, c.pri);
    }
}

TEST_F(ChannelsTest, EachSetupFailureLeavesItsText) {
    struct Case {
        const char* name;
        std::function<RODAVEvoINFO(Recording&)> prepare;
        std::string text;
    };
    // "Board 8" fails on the mask because the mask byte has no bit for it. The unit,
    // other-selector and out-of-table cases fail before any length check. Board 5 exists in no
    // block table of this two-board station, so its length counts as 0. The length cases zero one
    // WORD or DWORD per board, at offsets 0, 2 or 4 past the table's start.
    const Case cases[] = {
        {"unit ID of no unit", [&](Recording&) { return UnitTask(path, 0xBADBAD); },
         "PRN==>没有要打印的通道(UNIT): [%s]"},
        {"selector of another kind",
         [&](Recording&) {
             RODAVEvoINFO t = BoardTask(path, 0);
             // `idxType` 3 matches none of the selector kinds, so no board mask is built.
             t.idxType = 3;
             return t;
         },
         "PRN==>没有要打印的通道(DSP_MSK): [%s]"},
        {"board index 8 and above has no mask bit", [&](Recording&) { return BoardTask(path, 8); },
         "PRN==>没有要打印的通道(DSP_MSK): [%s]"},
        {"list of numbers beyond the tables",
         [&](Recording&) {
             return ListTask(path, 0, {96, 200}, {64});
         },
         "PRN==>没有要打印的通道(DSP_MSK): [%s]"},
        {"board beyond the configuration's boards", [&](Recording&) { return BoardTask(path, 5); },
         "PRN==>数据最小长度为0: [%s]"},
        {"board without data",
         [&](Recording& r) {
             // The second WORD of `wDspDataLen` belongs to board 2, which gives "2#DSP" in the
             // text.
             r.Put<WORD>(offsetof(REC_HEAD, wDspDataLen) + 2, 0);
             return BoardTask(path, 1);
         },
         "PRN==>2#DSP数据长度为0: [%s]"},
        {"first chosen board without data comes first",
         [&](Recording& r) {
             // Both boards lose their data while the list names a board-2 channel first. The text
             // still names 1#DSP, so boards are checked in board order, not in list order.
             r.Put<WORD>(offsetof(REC_HEAD, wDspDataLen), 0);
             r.Put<WORD>(offsetof(REC_HEAD, wDspDataLen) + 2, 0);
             return ListTask(path, 0, {20, 0}, {});
         },
         "PRN==>1#DSP数据长度为0: [%s]"},
        {"smallest block of 0 bytes",
         [&](Recording& r) {
             // Board 2's block length becomes 0, and the minimum over the chosen boards 1 and 2
             // becomes 0 with it.
             r.Put<DWORD>(offsetof(REC_HEAD, dwDspLen) + 4, 0);
             return ListTask(path, 0, {0, 16}, {});
         },
         "PRN==>数据最小长度为0: [%s]"},
        {"board with no chosen type", [&](Recording&) { return BoardTask(path, 0, 0); },
         "PRN==>没有要打印的通道: [%s]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh recording. `prepare` edits its bytes in memory, and `Save` writes
        // them before the setup.
        Recording r = Make();
        RODAVEvoINFO t = c.prepare(r);
        r.Save();
        EXPECT_FALSE(Setup(t));
        // `Text` puts the recording path into the `%s` of the expected message.
        const std::string text = Text(c.text.c_str(), path);
        EXPECT_EQ(GbkToUtf8(info->m_strError), text);
        // A failed setup sends exactly one message, with code 2, whose text equals `m_strError`.
        EXPECT_EQ(host.sent(), (std::vector<Sent>{{2, text}}));
    }
}

// Choosing types 0 leaves no channels, yet the board mask, the frame count and the frame index are
// already set, so this failure comes after the allocation.
TEST_F(ChannelsTest, ABoardWithoutChosenTypesStillAllocatesTheFrameIndex) {
    Make();
    EXPECT_FALSE(Setup(BoardTask(path, 0, 0)));
    EXPECT_EQ(info->m_bDspMask, 0x01);
    EXPECT_EQ(info->nAch + info->nDch, 0);
    EXPECT_EQ(info->m_nFrames, 1250u);
    EXPECT_NE(info->m_pfrmInfo, nullptr);
}

TEST_F(ChannelsTest, AnUnknownTaskKindFailsWithAnEmptyText) {
    Make();
    RODAVEvoINFO t = BoardTask(path, 0);
    // `bKind` 2 is neither of the task kinds used elsewhere, and the failure sends code 2 with no
    // text at all.
    t.bKind = 2;
    EXPECT_FALSE(Setup(t));
    EXPECT_EQ(host.sent(), (std::vector<Sent>{{2, ""}}));
}

TEST_F(ChannelsTest, FramesAreThoseOfTheShortestChosenBoard) {
    // Three boards with block lengths of 4200, 8400 and 2100 bytes give 100, 200 and 50 frames of
    // 42 bytes each.
    wfdwriter::BuildStation(scf, 3);
    Recording r = Make();
    r.Put<DWORD>(offsetof(REC_HEAD, dwDspLen), 4200);
    r.Put<DWORD>(offsetof(REC_HEAD, dwDspLen) + 4, 8400);
    r.Put<DWORD>(offsetof(REC_HEAD, dwDspLen) + 8, 2100);
    r.Save();
    // Channels 32 and 33 are board 3 (32 = 2 × 16), so only mask bit 0x04 is set and the count is
    // 50.
    ASSERT_TRUE(Setup(ListTask(path, 0, {32, 33}, {})));
    EXPECT_EQ(info->m_bDspMask, 0x04);
    EXPECT_EQ(info->m_nFrames, 50u);
    // Boards 1 and 2 give min(100, 200) = 100 frames. Board 3's shorter block does not count,
    // because it is not chosen.
    ASSERT_TRUE(Setup(ListTask(path, 0, {0, 16}, {})));
    EXPECT_EQ(info->m_nFrames, 100u);
}

TEST_F(ChannelsTest, ListsAreCutTo16AnalogAnd32Digital) {
    Make();
    RODAVEvoINFO t = ListTask(path, 0, Range(0, 16), Range(0, 32));
    // Counts above 16 analog and 32 digital are capped at the sizes of the task's lists.
    t.chn.nAC = 20;  // more than the task record holds
    t.chn.nDC = 40;
    ASSERT_TRUE(Setup(t));
    EXPECT_EQ(AChannels(), Range(0, 16));
    EXPECT_EQ(DChannels(), Range(0, 32));
}

// After one successful setup, the channel setups and `ReadHdrInfo` refuse to run again. They leave
// the counts, the title and `m_strError` as they were.
TEST_F(ChannelsTest, TheSetupRunsOncePerReader) {
    Make();
    ASSERT_TRUE(Setup(ListTask(path, 0, {0, 1}, {2})));
    const std::string title = info->m_szTitle;
    EXPECT_FALSE(info->SetupChannels());
    EXPECT_FALSE(info->SetupChannels3());
    EXPECT_EQ(info->nAch, 2);
    EXPECT_EQ(info->nDch, 1);
    EXPECT_EQ(std::string(info->m_szTitle), title);
    EXPECT_TRUE(info->m_strError.empty());
    EXPECT_FALSE(info->ReadHdrInfo(host.hWnd(), Host::kMsg));
}

TEST_F(ChannelsTest, Kind3ChannelsHaveNoBoards) {
    // Kind 3 is a stream with no boards. The mask is 0, every record has board 0, and `bIndex`
    // holds the flat channel number itself (8, 30, 40).
    Make(3);
    const DWORD line1 = UnitId("线路1");
    ASSERT_TRUE(Setup(UnitTask(path, line1)));
    EXPECT_EQ(info->m_bDspMask, 0);
    EXPECT_EQ(info->m_bChnTypes, 0x23);
    ASSERT_EQ(info->nAch, 8);
    EXPECT_EQ(info->m_pAChnls[0].bBoard, 0);
    EXPECT_EQ(info->m_pAChnls[0].bIndex, 8);
    ASSERT_TRUE(Setup(ListTask(path, 0, {30}, {40})));
    EXPECT_EQ(info->m_pAChnls[0].bIndex, 30);
    EXPECT_EQ(info->m_pDChnls[0].bIndex, 40);
    EXPECT_EQ(info->m_pDChnls[0].bBoard, 0);
    // A kind-3 stream of 1250 frames: the last whole frame is not counted.
    EXPECT_EQ(info->m_nFrames, 1249u);

    struct Case {
        const char* name;
        RODAVEvoINFO task;
        const char* text;
    };
    // A board selector finds nothing in a stream and fails with the plain no-channel text. An
    // unknown unit fails with the same UNIT text as for board recordings.
    const Case cases[] = {
        {"board selector lists nothing", BoardTask(path, 0), "PRN==>没有要打印的通道: [%s]"},
        {"unknown unit", UnitTask(path, 0xBADBAD), "PRN==>没有要打印的通道(UNIT): [%s]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Setup(c.task));
        EXPECT_EQ(host.sent(), (std::vector<Sent>{{2, Text(c.text, path)}}));
    }
}

}  // namespace
