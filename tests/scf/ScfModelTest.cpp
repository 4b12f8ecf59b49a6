#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ScfSample.h"
#include "platform/Gbk.h"
#include "scf/SCFFile.h"

using scfsample::Chnl;

namespace {

std::string Text(const char* field, std::size_t n) {
    return std::string(field, strnlen(field, n));
}

// A configuration with one analog and one digital board and all channels counted.
void Boards(CSCFFile& scf) {
    ASSERT_TRUE(scf.SetDSPCount(1, 1));
    ASSERT_TRUE(scf.SetChnlCount(16, 32));
}

DWORD AddU1(CSCFFile& scf, BYTE type) {
    UNIT1_STRUCT u{};
    u.bType = type;
    EXPECT_TRUE(scf.SaveUnit(u));
    return u.dwID;
}

DWORD AddU2(CSCFFile& scf, BYTE type, DWORD u1, BYTE pos, BYTE code = 0) {
    UNIT2_STRUCT g{};
    g.bType = type;
    g.dwU1ID = u1;
    g.bPos = pos;
    g.bCode = code;
    EXPECT_TRUE(scf.SaveUnit(g));
    return g.dwID;
}

}  // namespace

TEST(ScfModel, EmptyConfigurationHasTheDefaults) {
    CSCFFile scf;
    const TQ2FSCF_HEAD* h = scf.GetHead();
    EXPECT_EQ(Text(h->szFlag, 16), "$TQ2FSCF$");
    EXPECT_EQ(Text(h->szVersion, 16), "2.00");
    EXPECT_EQ(Text(h->szDevType, 16), "RE-3Z");
    EXPECT_EQ(Text(h->szStation, 48), Utf8ToGbk("1#电站"));
    EXPECT_EQ(Text(h->szDevID, 16), "0001");
    EXPECT_EQ(Text(h->szRecorder, 48), Utf8ToGbk("1#录波器"));
    EXPECT_EQ(+h->dFreq, 50.0);
    EXPECT_EQ(+h->wAdBits, 14);
    EXPECT_EQ(+h->dwAdFull, 8192u);
    EXPECT_EQ(scf.GetRType(), 11);
    EXPECT_EQ(+h->fParam, 10.0f);
    for (int kind = 1; kind <= 12; ++kind) EXPECT_EQ(scf.GetCount(kind), 0) << kind;
    EXPECT_EQ(scf.GetSize(), 352u);
    EXPECT_EQ(scf.GetTime(), 0);
    EXPECT_EQ(scf.GetUnit(3), nullptr);
    // The 126 trailing bytes and all counts are zero.
    const auto* raw = reinterpret_cast<const BYTE*>(h);
    EXPECT_EQ(std::vector<BYTE>(raw + 226, raw + 352), std::vector<BYTE>(126, 0));
}

TEST(ScfModel, SizeCountsTheMapOnlyForTheTypesThatKeepItInTheSize) {
    CSCFFile scf;
    scfsample::Build(scf);
    const DWORD base = 352 + 384 * 5 + 256 * 6 + 128 * (16 + 32) + 8;
    ASSERT_EQ(scf.GetCount(12), 16);
    const struct {
        WORD rtype;
        DWORD size;
        std::size_t saved;
    } cases[] = {
        {11, base + 16 * 16, base + 16 * 16},
        {5, base + 16 * 16, base + 16 * 16},
        {4, base, base + 16 * 16},  // Save writes the map for type 4 too
        {6, base, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtype);
        scf.GetHead()->wRType = c.rtype;
        EXPECT_EQ(scf.GetSize(), c.size);
        EXPECT_EQ(scfsample::Image(scf).size(), c.saved);
    }
}

TEST(ScfModel, CopyMakesAnEqualConfigurationAndSelfCopyIsANoOp) {
    CSCFFile src;
    scfsample::Build(src);
    CSCFFile dst;
    ASSERT_TRUE(dst.SetDSPCount(3, 0));
    ASSERT_TRUE(dst.Copy(&src));
    scfsample::ExpectSame(src, dst);
    EXPECT_EQ(dst.GetCount(10), 1);

    const std::string before = scfsample::Image(src);
    EXPECT_TRUE(src.Copy(&src));
    EXPECT_EQ(scfsample::Image(src), before);
    EXPECT_FALSE(src.Copy(nullptr));
}

TEST(ScfModel, CopyTakesTheSourcesExtraDataEvenWhenItHasNone) {
    CSCFFile withEx;
    const char ex[] = "abc";
    ASSERT_TRUE(withEx.SetExData(ex, 3));
    CSCFFile none;
    ASSERT_TRUE(withEx.Copy(&none));
    DWORD size = 99;
    EXPECT_EQ(withEx.GetExData(size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(withEx.GetSize(), 352u);
}

TEST(ScfModel, UpdateCodesGroupsByUnitKindPositionAndChannels) {
    const struct {
        const char* name;
        BYTE u1Type, u2Type, pos;
        std::vector<BYTE> phases;
        BYTE code, expected;
    } cases[] = {
        {"bus phases", 1, 1, 0, {1, 2, 3}, 0, 101},
        {"bus lone 3Uo", 1, 1, 0, {4}, 0, 102},
        {"bus 3Uo with phases", 1, 1, 0, {1, 2, 3, 4}, 0, 101},
        {"bus code 100 is unclassified", 1, 1, 0, {1}, 100, 101},
        {"coded group kept", 1, 1, 0, {4}, 120, 120},
        {"line phases", 2, 2, 1, {5, 6, 7}, 0, 111},
        {"line lone 3Io", 2, 2, 1, {8}, 0, 112},
        {"line voltage group kept", 2, 1, 0, {1}, 7, 7},
        {"transformer PT high", 3, 1, 0, {1, 2, 3}, 0, 131},
        {"transformer PT low lone 3Uo", 3, 1, 1, {4}, 0, 134},
        {"transformer PT middle", 3, 1, 2, {1}, 0, 135},
        {"transformer PT neutral kept", 3, 1, 3, {1}, 0, 0},
        {"transformer CT high", 3, 2, 0, {5, 6, 7}, 0, 140},
        {"transformer CT high lone 3Io", 3, 2, 0, {8}, 0, 144},
        {"transformer CT low", 3, 2, 1, {8}, 0, 150},
        {"transformer CT middle lone 3Io", 3, 2, 2, {8}, 0, 162},
        {"transformer CT neutral kept", 3, 2, 3, {5}, 9, 9},
        {"generator PT terminal", 4, 1, 0, {1, 2, 3}, 0, 171},
        {"generator PT excitation lone 3Uo", 4, 1, 5, {4}, 0, 172},
        {"generator PT neutral", 4, 1, 3, {4}, 0, 173},
        {"generator PT other position", 4, 1, 7, {4}, 0, 171},
        {"generator CT terminal", 4, 2, 0, {5}, 0, 180},
        {"generator CT branch 2", 4, 2, 2, {5}, 0, 183},
        {"generator CT neutral", 4, 2, 4, {5}, 0, 181},
        {"generator CT other position", 4, 2, 9, {5}, 0, 180},
        {"exciter PT", 5, 1, 3, {1}, 0, 201},
        {"exciter CT", 5, 2, 0, {5}, 0, 210},
        {"other unit kind", 0, 1, 0, {1}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSCFFile scf;
        Boards(scf);
        DWORD u2 = AddU2(scf, c.u2Type, AddU1(scf, c.u1Type), c.pos, c.code);
        for (std::size_t i = 0; i < c.phases.size(); ++i) {
            CHNL_STRUCT ch = Chnl("x", u2, c.u2Type, c.phases[i]);
            ASSERT_TRUE(scf.SetAChnl(static_cast<int>(i), &ch));
        }
        scf.Update();
        EXPECT_EQ(scf.GetUnit2(u2)->bCode, c.expected);
    }
}

TEST(ScfModel, UpdateLeavesGroupsWithoutTheirUnitUncoded) {
    CSCFFile scf;
    Boards(scf);
    DWORD u2 = AddU2(scf, 1, 12345, 0);
    CHNL_STRUCT ch = Chnl("x", u2, 1, 1);
    scf.SetAChnl(0, &ch);
    scf.Update();
    EXPECT_EQ(scf.GetUnit2(u2)->bCode, 0);
}

TEST(ScfModel, UpdateClassifiesDigitalChannelsByPhaseAndName) {
    const struct {
        const char* name;
        BYTE phase, used, group, expected;
    } cases[] = {
        {"主变差动保护动作", 40, 1, 0, 1},
        {"1号刀闸位置", 40, 1, 0, 2},  // 位置 is tried before 刀闸
        {"1号刀闸", 40, 1, 0, 3},
        {"直流消失告警", 40, 1, 0, 4},
        {"TV断线", 60, 1, 0, 4},
        {"断路器", 51, 1, 0, 2},
        {"收信", 52, 1, 0, 5},
        {"开关位置", 41, 1, 0, 2},
        {"A跳出口", 41, 1, 0, 1},
        {"差动", 59, 1, 0, 1},
        {"母差位置", 53, 1, 0, 2},
        {"位置", 39, 1, 0, 5},
        {"位置", 63, 1, 0, 5},
        {"already classified", 40, 1, 3, 3},
        {"unused 动作", 40, 0, 0, 0},
    };
    CSCFFile scf;
    Boards(scf);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        CHNL_STRUCT ch = Chnl(cases[i].name, 0, 6, cases[i].phase);
        ch.bUsed = cases[i].used;
        ch.bGroup = cases[i].group;
        ASSERT_TRUE(scf.SetDChnl(static_cast<int>(i), &ch));
    }
    scf.Update();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(scf.GetDChnl(static_cast<int>(i))->bGroup, cases[i].expected);
    }
}

TEST(ScfModel, UpdateClassifiesANameThatFillsItsWholeField) {
    CSCFFile scf;
    Boards(scf);
    CHNL_STRUCT ch = Chnl("", 0, 6, 40);
    std::memset(ch.szName, 'x', sizeof ch.szName);  // no terminator
    const std::string word = Utf8ToGbk("刀闸");
    std::memcpy(ch.szName + 46, word.data(), 2);  // only half of the word fits
    ch.dValue2 = 0;                               // the byte after the field
    scf.SetDChnl(0, &ch);
    scf.Update();
    EXPECT_EQ(scf.GetDChnl(0)->bGroup, 5);
}

TEST(ScfModel, UpdateSetsAnalogFrequenciesByType) {
    const struct {
        const char* name;
        BYTE type, used;
        float freq, expected;
    } cases[] = {
        {"AC voltage without frequency", 1, 1, 0.0f, 50.0f},
        {"AC current below 1 Hz", 2, 1, 0.5f, 50.0f},
        {"AC voltage at 60 Hz", 1, 1, 60.0f, 60.0f},
        {"DC voltage", 3, 1, 50.0f, 0.0f},
        {"high frequency", 5, 1, 50.0f, 0.0f},
        {"unused DC", 3, 0, 50.0f, 50.0f},
    };
    CSCFFile scf;
    Boards(scf);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        CHNL_STRUCT ch = Chnl("x", 0, cases[i].type, 1);
        ch.bUsed = cases[i].used;
        ch.fFreq = cases[i].freq;
        scf.SetAChnl(static_cast<int>(i), &ch);
    }
    scf.Update();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(+scf.GetAChnl(static_cast<int>(i))->fFreq, cases[i].expected);
    }
}

TEST(ScfModel, UpdateFoldsTheDcRatioOnce) {
    CSCFFile scf;
    DWORD dc = AddU2(scf, 4, 0, 0);
    DWORD ac = AddU2(scf, 2, 0, 0);
    scf.GetUnit2(dc)->dDcRatio = 4.0;
    scf.GetUnit2(dc)->dDcK = 0.5;
    scf.GetUnit2(ac)->dRatio = 240.0;
    scf.Update();
    scf.Update();
    EXPECT_EQ(+scf.GetUnit2(dc)->dDcK, 2.0);
    EXPECT_EQ(+scf.GetUnit2(dc)->dDcRatio, 1.0);
    EXPECT_EQ(+scf.GetUnit2(ac)->dRatio, 240.0);
}

TEST(ScfModel, UpdateRenumbersRepeatedIdsAndRaisesTheSeed) {
    const struct {
        const char* name;
        std::vector<DWORD> u2, u1;
        DWORD seed;
        std::vector<DWORD> u2After, u1After;
        DWORD seedAfter;
    } cases[] = {
        {"group keeps a shared ID", {5}, {5, 3}, 0, {5}, {6, 3}, 7},
        {"repeats in both kinds", {9, 9}, {9}, 0, {9, 10}, {11}, 12},
        {"higher seed kept", {2}, {2}, 100, {2}, {3}, 100},
        {"no repeats", {1, 2}, {3}, 0, {1, 2}, {3}, 4},
        {"top of the range", {0xFFFFFFFF}, {0xFFFFFFFF, 1}, 0, {0xFFFFFFFF}, {2, 1}, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSCFFile scf;
        for (DWORD id : c.u2) scf.GetUnit2(AddU2(scf, 0, 0, 0))->dwID = id;
        for (DWORD id : c.u1) scf.GetUnit1(AddU1(scf, 0))->dwID = id;
        scf.GetHead()->dwUnitIDSeed = c.seed;
        scf.Update();
        const auto* u2 = static_cast<UNIT2_STRUCT*>(scf.GetUnit(2));
        const auto* u1 = static_cast<UNIT1_STRUCT*>(scf.GetUnit(1));
        std::vector<DWORD> got2, got1;
        for (int i = 0; i < scf.GetCount(2); ++i) got2.push_back(+u2[i].dwID);
        for (int i = 0; i < scf.GetCount(1); ++i) got1.push_back(+u1[i].dwID);
        EXPECT_EQ(got2, c.u2After);
        EXPECT_EQ(got1, c.u1After);
        EXPECT_EQ(+scf.GetHead()->dwUnitIDSeed, c.seedAfter);
    }
}

TEST(ScfModel, NameTablesHoldTheirTextsInGbk) {
    const struct {
        ScfNameTable table;
        int code;
        const char* utf8;
    } cases[] = {
        {ScfNameTable::U1Type, 0, "其他设备"},
        {ScfNameTable::U1Type, 5, "励磁机"},
        {ScfNameTable::U2Type, 4, "直流电流"},
        {ScfNameTable::ChnlType, 0, "空通道"},
        {ScfNameTable::ChnlType, 6, "开关量"},
        {ScfNameTable::DigGroup, 0, ""},
        {ScfNameTable::DigGroup, 5, "其他"},
        {ScfNameTable::WindingConn, 3, "△-11 型"},
        {ScfNameTable::ExciKind, 2, "励磁变+励磁机"},
        {ScfNameTable::LineKind, 8, "两相线路(CA)"},
        {ScfNameTable::GenPos, 1, "中性点１分支"},
        {ScfNameTable::DiffComp, 1, "-30°补偿"},
        {ScfNameTable::Phase, 4, "3Uo"},
        {ScfNameTable::Phase, 9, "中性点Un"},
        {ScfNameTable::Phase, 11, ""},
        {ScfNameTable::Phase, 56, "III段"},
        {ScfNameTable::Phase, 63, "其他"},
        {ScfNameTable::Phase, 64, ""},
        {ScfNameTable::U1Type, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(std::string(ScfName(c.table, c.code)), Utf8ToGbk(c.utf8));
        EXPECT_STREQ(ScfNameUtf8(c.table, c.code), c.utf8);
    }
    // Every name fits the system's 16-byte text fields.
    for (int t = 0; t <= static_cast<int>(ScfNameTable::Phase); ++t)
        for (int code = 0; code < ScfNameCount(static_cast<ScfNameTable>(t)); ++code)
            EXPECT_LT(std::strlen(ScfName(static_cast<ScfNameTable>(t), code)), 16u) << t << "/" << code;
    EXPECT_EQ(ScfNameCount(ScfNameTable::Phase), 64);
    EXPECT_EQ(ScfNameCount(ScfNameTable::LineKind), 9);
}
