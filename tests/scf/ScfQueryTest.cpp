#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ScfSample.h"
#include "platform/Gbk.h"
#include "scf/SCFFile.h"

using scfsample::Chnl;

namespace {

class ScfQuery : public ::testing::Test {
protected:
    void SetUp() override { id = scfsample::Build(scf); }
    CSCFFile scf;
    scfsample::Ids id;
};

std::string Gbk(const char* utf8) {
    return Utf8ToGbk(utf8);
}

}  // namespace

TEST_F(ScfQuery, CountsByKind) {
    const int expected[] = {0, 5, 6, 16, 32, 1, 2, 3, 1, 0, 1, 1, 16, 0};
    for (int kind = 0; kind <= 13; ++kind) EXPECT_EQ(scf.GetCount(kind), expected[kind]) << kind;
    EXPECT_EQ(scf.GetCount(-1), 0);
    EXPECT_EQ(scf.GetUsedACCount(), 14);
    EXPECT_EQ(scf.GetUsedDCCount(), 8);
    EXPECT_EQ(scf.GetUnit(3), scf.GetAChnl(0));
    EXPECT_EQ(scf.GetUnit(4), scf.GetDChnl(0));
    EXPECT_EQ(scf.GetUnit(5), nullptr);
}

TEST_F(ScfQuery, ChannelAccessIsLimitedByTheChannelCount) {
    EXPECT_EQ(scf.GetAChnl(-1), nullptr);
    EXPECT_NE(scf.GetAChnl(15), nullptr);
    EXPECT_EQ(scf.GetAChnl(16), nullptr);
    EXPECT_NE(scf.GetDChnl(31), nullptr);
    EXPECT_EQ(scf.GetDChnl(32), nullptr);
    ASSERT_TRUE(scf.SetChnlCount(10, 32));
    EXPECT_EQ(scf.GetAChnl(10), nullptr);
    CHNL_STRUCT ch = Chnl("x", 0, 1, 1);
    EXPECT_FALSE(scf.SetAChnl(10, &ch));
    EXPECT_FALSE(scf.SetAChnl(0, nullptr));
    EXPECT_FALSE(scf.SetChnlCount(17, 0));
    EXPECT_EQ(scf.GetCount(3), 10);
    // Raising the count in the header does not reach past the table.
    scf.GetHead()->wAChnlCount = 500;
    EXPECT_EQ(scf.GetAChnl(16), nullptr);
    EXPECT_EQ(scf.GetUsedACCount(), 14);
    EXPECT_EQ(scf.GetSize(), scfsample::Image(scf).size());
    EXPECT_EQ(scf.GetCount(3), 16);  // Save wrote the channels there are
}

TEST_F(ScfQuery, UnitsByIdAndThroughChannels) {
    EXPECT_EQ(scf.GetUnit1(DWORD{0}), nullptr);
    EXPECT_EQ(scf.GetUnit1(id.busPt), nullptr);  // an ID of the other kind
    ASSERT_NE(scf.GetUnit2(id.busPt), nullptr);
    UNIT1_STRUCT u{};
    EXPECT_TRUE(scf.GetUnit(id.line, u));
    EXPECT_EQ(std::string(u.szName), Gbk("南山线"));
    UNIT2_STRUCT g{};
    EXPECT_FALSE(scf.GetUnit(id.line, g));
    EXPECT_EQ(scf.GetUnit2(scf.GetAChnl(4)), scf.GetUnit2(id.lineCt));
    EXPECT_EQ(scf.GetUnit1(scf.GetAChnl(4)), scf.GetUnit1(id.line));
    EXPECT_EQ(scf.GetUnit1(static_cast<const CHNL_STRUCT*>(nullptr)), nullptr);
    CHNL_STRUCT orphan = Chnl("x", 999, 1, 1);
    EXPECT_EQ(scf.GetUnit1(&orphan), nullptr);
}

TEST_F(ScfQuery, FindsUnitsByName) {
    const struct {
        const char* name;
        DWORD u1, u2;
    } cases[] = {
        {"南山线", id.line, 0},
        {"南山线CT", id.line, id.lineCt},
        {"母线Ub", id.bus, id.busPt},
        {"线路A跳", id.line, id.lineCt},
        {"直流电压", id.dc, id.dcGroup},
        {"南山", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scf.FindUnit1(Gbk(c.name).c_str()), c.u1);
        EXPECT_EQ(scf.FindUnit2(Gbk(c.name).c_str()), c.u2);
    }
    EXPECT_EQ(scf.FindUnit1(nullptr), 0u);
}

TEST_F(ScfQuery, TreeWalksAppendToTheCallersArray) {
    std::vector<DWORD> groups{7};
    EXPECT_EQ(scf.GetU2sOnU1(id.gen, groups), 2);
    EXPECT_EQ(groups, (std::vector<DWORD>{7, id.genPt, id.genCt}));

    std::vector<WORD> idx;
    EXPECT_EQ(scf.GetAChnlsOnU2(id.busPt, idx), 4);
    EXPECT_EQ(scf.GetAChnlsOnU2(id.busPt, idx), 4);
    EXPECT_EQ(idx, (std::vector<WORD>{0, 1, 2, 3, 0, 1, 2, 3}));

    idx.clear();
    EXPECT_EQ(scf.GetAChnlsOnU1(id.gen, idx), 2);
    EXPECT_EQ(idx, (std::vector<WORD>{11, 12}));
    idx.clear();
    EXPECT_EQ(scf.GetDChnlsOnU1(id.line, idx), 8);
    EXPECT_EQ(idx.back(), 7);

    // Analog walks need the group; digital walks do not.
    CHNL_STRUCT a = Chnl("x", 4242, 1, 1), d = Chnl("y", 4242, 6, 40);
    scf.SetAChnl(15, &a);
    scf.SetDChnl(31, &d);
    idx.clear();
    EXPECT_EQ(scf.GetAChnlsOnU2(4242, idx), 0);
    EXPECT_EQ(scf.GetDChnlsOnU2(4242, idx), 1);
    EXPECT_EQ(idx, (std::vector<WORD>{31}));
}

TEST_F(ScfQuery, PhaseChannelsOfAGroup) {
    const struct {
        const char* name;
        DWORD u2;
        BYTE mask;
        std::vector<BYTE> out;
    } cases[] = {
        {"bus PT", id.busPt, 15, {0, 1, 2, 3}},
        {"transformer CT", id.trmCt, 7, {8, 9, 10, 255}},
        {"generator PT", id.genPt, 1, {11, 255, 255, 255}},
        {"DC group", id.dcGroup, 0, {255, 255, 255, 255}},
        {"no group", 0, 0, {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BYTE out[4] = {1, 1, 1, 1};
        EXPECT_EQ(scf.GetABCN_OnPtCt(c.u2, out), c.mask);
        EXPECT_EQ(std::vector<BYTE>(out, out + 4), c.out);
    }
}

TEST(ScfUnits, SaveUnitAssignsIdsFromTheSeed) {
    CSCFFile scf;
    scf.GetHead()->dwUnitIDSeed = 41;
    UNIT1_STRUCT u{};
    ASSERT_TRUE(scf.SaveUnit(u));
    EXPECT_EQ(+u.dwID, 42u);  // the caller's record gets the ID
    EXPECT_EQ(+scf.GetHead()->dwUnitIDSeed, 42u);

    u.dRatedU = 110.0;
    ASSERT_TRUE(scf.SaveUnit(u));  // same ID: overwritten
    EXPECT_EQ(scf.GetCount(1), 1);
    EXPECT_EQ(+scf.GetUnit1(42)->dRatedU, 110.0);

    UNIT2_STRUCT g{};
    g.dwID = 42;  // an ID of the other kind is not found among groups: new ID
    ASSERT_TRUE(scf.SaveUnit(g));
    EXPECT_EQ(+g.dwID, 43u);

    UNIT1_STRUCT v{};
    v.dwID = 7;  // not present: added under a new ID
    ASSERT_TRUE(scf.SaveUnit(v));
    EXPECT_EQ(+v.dwID, 44u);
    EXPECT_EQ(scf.GetCount(1), 2);
}

TEST(ScfUnits, SaveUnitNeverHandsOutAnIdInUse) {
    CSCFFile scf;
    UNIT1_STRUCT u{};
    ASSERT_TRUE(scf.SaveUnit(u));
    scf.GetUnit1(1)->dwID = 2;  // moved past the seed by a caller
    UNIT1_STRUCT v{};
    ASSERT_TRUE(scf.SaveUnit(v));
    EXPECT_EQ(+v.dwID, 3u);

    scf.GetUnit1(3)->dwID = 0xFFFFFFFF;  // the range is used up
    scf.GetHead()->dwUnitIDSeed = 0xFFFFFFFF;
    UNIT2_STRUCT g{};
    EXPECT_FALSE(scf.SaveUnit(g));
    EXPECT_EQ(scf.GetCount(2), 0);
}

TEST_F(ScfQuery, RemoveUnitLeavesReferencesAlone) {
    EXPECT_TRUE(scf.RemoveUnit(id.line));
    EXPECT_EQ(scf.GetUnit1(id.line), nullptr);
    EXPECT_EQ(+scf.GetUnit2(id.lineCt)->dwU1ID, id.line);
    EXPECT_TRUE(scf.RemoveUnit(id.lineCt));
    EXPECT_EQ(+scf.GetAChnl(4)->dwU2ID, id.lineCt);
    EXPECT_FALSE(scf.RemoveUnit(id.lineCt));
    EXPECT_FALSE(scf.RemoveUnit(0));
    EXPECT_EQ(scf.GetCount(1), 4);
    EXPECT_EQ(scf.GetCount(2), 5);
}

TEST(ScfUnits, CleanU2DropsOnlyUnusedOrphans) {
    CSCFFile scf;
    ASSERT_TRUE(scf.SetDSPCount(1, 1));
    ASSERT_TRUE(scf.SetChnlCount(16, 32));
    UNIT1_STRUCT u{};
    scf.SaveUnit(u);
    UNIT2_STRUCT orphanUnused{}, orphanUsed{}, ownedUnused{}, orphanDigital{};
    orphanUnused.dwU1ID = 900;
    orphanUsed.dwU1ID = 900;
    ownedUnused.dwU1ID = u.dwID;
    orphanDigital.dwU1ID = 900;
    for (UNIT2_STRUCT* g : {&orphanUnused, &orphanUsed, &ownedUnused, &orphanDigital}) scf.SaveUnit(*g);
    CHNL_STRUCT a = Chnl("a", orphanUsed.dwID, 1, 1), d = Chnl("d", orphanDigital.dwID, 6, 40);
    scf.SetAChnl(3, &a);
    scf.SetDChnl(0, &d);
    EXPECT_EQ(scf.CleanU2(), 2);
    EXPECT_EQ(scf.GetUnit2(orphanUnused.dwID), nullptr);
    EXPECT_NE(scf.GetUnit2(orphanUsed.dwID), nullptr);
    EXPECT_NE(scf.GetUnit2(ownedUnused.dwID), nullptr);
    EXPECT_EQ(scf.GetUnit2(orphanDigital.dwID), nullptr);  // digital channels do not keep a group
}

TEST_F(ScfQuery, ExchangeAcGroupsFromTheExtraData) {
    auto ex = [](BYTE n, std::vector<DWORD> ids) {
        std::vector<BYTE> b(16, 0);
        b[15] = n;
        for (DWORD v : ids) b.insert(b.end(), reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4);
        return b;
    };
    const struct {
        const char* name;
        WORD rtype;
        std::vector<BYTE> data;
        DWORD u2;
        BOOL expected;
    } cases[] = {
        {"listed", 1, ex(2, {id.busPt, id.lineCt}), id.lineCt, 1},
        {"beyond the count", 1, ex(1, {id.busPt, id.lineCt}), id.lineCt, 0},
        {"count beyond the block", 1, ex(200, {id.busPt, id.lineCt}), id.lineCt, 1},
        {"other recorder type", 11, ex(2, {id.busPt, id.lineCt}), id.lineCt, 0},
        {"not a group", 1, ex(1, {id.line}), id.line, 0},
        {"block too short", 1, std::vector<BYTE>(10, 1), id.lineCt, 0},
        {"no extra data", 1, {}, id.lineCt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scf.GetHead()->wRType = c.rtype;
        ASSERT_TRUE(scf.SetExData(c.data.data(), static_cast<DWORD>(c.data.size())));
        EXPECT_EQ(scf.IsExchangeAC(c.u2), c.expected);
    }
}

TEST_F(ScfQuery, ChannelGroupTypes) {
    const int g[] = {-1, 0, 1, 2, 3, 4};
    const BYTE expected[] = {0, 1, 2, 2, 0, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(scf.GetChnlGroupType(g[k]), expected[k]) << g[k];
}

TEST_F(ScfQuery, ConverterCodeToSecondary) {
    const double r2 = std::sqrt(2.0);
    CHNL_STRUCT unused = Chnl("u", id.busPt, 1, 1), sw = Chnl("s", id.busPt, 6, 40, 0, 9),
                doubled = *scf.GetAChnl(0);
    unused.bUsed = 0;
    doubled.dCoef = 2.0;
    scf.SetAChnl(14, &unused);
    scf.SetAChnl(15, &sw);
    scf.SetAChnl(13, &doubled);
    const struct {
        const char* name;
        WORD i;
        double expected;
    } cases[] = {
        {"AC voltage", 0, r2 * 120 / 8192},
        {"AC current", 4, r2 * 100 / 8192},
        {"coefficient 2", 13, 2 * r2 * 120 / 8192},
        {"unused", 14, 1.0},
        {"switch type", 15, 1.0 / 8192},
        {"beyond the count", 16, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(scf.GetK_Sto2(c.i), c.expected);
    }
    scf.GetHead()->dwAdFull = 0;  // no full-scale code: no scale, and no division by zero
    EXPECT_EQ(scf.GetK_Sto2(0), 0.0);
}

TEST_F(ScfQuery, SecondaryToPrimaryWithUnitTexts) {
    // Channel 15 gets each phase code in turn, in the bus PT group (ratio 2200)
    // or the DC group (ratio folded to 1, K 3 = 1.5 x 2, B 5, unit MW).
    const struct {
        const char* name;
        DWORD u2;
        BYTE phase, userUnit;
        double k;
        const char* kUnit;
        double converted;
        const char* unit;
    } cases[] = {
        {"phase voltage", id.busPt, 1, 0, 2.2, "KV", 22.0, "KV"},
        {"3Uo", id.busPt, 4, 0, 2.2, "KV", 22.0, "KV"},
        {"line voltage", id.busPt, 35, 0, 2.2, "KV", 22.0, "KV"},
        {"phase current", id.busPt, 6, 0, 2.2, "KA", 22.0, "KA"},
        {"line current", id.busPt, 36, 0, 2.2, "KA", 22.0, "KA"},
        {"DC voltage, user unit", id.dcGroup, 16, 1, 1.0, "V", 35.0, "MW"},
        {"DC current, user unit", id.dcGroup, 24, 1, 1.0, "A", 35.0, "MW"},
        {"DC voltage", id.dcGroup, 16, 0, 1.0, "V", 10.0, "V"},
        {"DC current", id.dcGroup, 24, 0, 1.0, "A", 10.0, "A"},
        {"high frequency", id.busPt, 32, 0, 1.0, "V", 10.0, "V"},
        {"neutral voltage", id.busPt, 9, 0, 1.0, "zz", 10.0, "zz"},
        {"no group", 31337, 1, 0, 1.0, "zz", 10.0, "zz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CHNL_STRUCT ch = Chnl("x", c.u2, 1, c.phase);
        scf.SetAChnl(15, &ch);
        scf.GetUnit2(id.dcGroup)->bUserUnit = c.userUnit;
        char unit[SCF_UNIT_TEXT_SIZE] = "zz";
        EXPECT_DOUBLE_EQ(scf.GetK_2to1(15, unit), c.k);
        EXPECT_STREQ(unit, c.kUnit);
        std::strcpy(unit, "zz");
        EXPECT_DOUBLE_EQ(scf.Convert_2to1(15, 10.0, unit), c.converted);
        EXPECT_STREQ(unit, c.unit);
    }
    EXPECT_EQ(scf.GetK_2to1(16, nullptr), 0.0);
    EXPECT_EQ(scf.Convert_2to1(16, 10.0, nullptr), 0.0);
}

TEST_F(ScfQuery, UserUnitTextIsCutToTheCallersBuffer) {
    UNIT2_STRUCT* dc = scf.GetUnit2(id.dcGroup);
    std::memset(dc->szUnit, 'u', sizeof dc->szUnit);  // no terminator in the record
    char unit[SCF_UNIT_TEXT_SIZE + 4];
    std::memset(unit, '#', sizeof unit);
    scf.Convert_2to1(13, 1.0, unit);
    EXPECT_EQ(std::string(unit), std::string(SCF_UNIT_TEXT_SIZE - 1, 'u'));
    EXPECT_EQ(unit[SCF_UNIT_TEXT_SIZE], '#');
}

TEST(ScfChannels, SecondaryUnitTextByType) {
    const char* expected[] = {"", "(V)", "(A)", "(V)", "(A)", "(V)", "", ""};
    for (WORD t = 0; t < 8; ++t) {
        char out[8] = "zz";
        CSCFFile::GetAChnlUnit(t, out);
        EXPECT_STREQ(out, expected[t]) << t;
    }
    CSCFFile::GetAChnlUnit(1, nullptr);
}

TEST(ScfChannels, Comparisons) {
    CHNL_STRUCT a = Chnl("a", 1, 1, 1), b = Chnl("b", 2, 1, 2);
    const struct {
        const char* name;
        BYTE pa, pb;
        BOOL same;
    } phases[] = {
        {"Ua vs Ub", 1, 2, 1},  {"Ua vs Ia", 1, 5, 0},   {"Ib vs Ic", 6, 7, 1},
        {"3Uo vs Ua", 4, 1, 0}, {"3Uo vs 3Uo", 4, 4, 1}, {"line U vs line U", 35, 35, 1},
        {"Un vs Ia", 9, 5, 1},  {"DC vs HF", 16, 32, 0},
    };
    for (const auto& c : phases) {
        SCOPED_TRACE(c.name);
        a.bPhase = c.pa;
        b.bPhase = c.pb;
        EXPECT_EQ(CSCFFile::SameAsAChnl(&a, &b), c.same);
    }
    a.bPhase = b.bPhase = 1;
    EXPECT_TRUE(CSCFFile::SameAsAChnl(&a, &b));
    EXPECT_FALSE(CSCFFile::SameAsAChnlEx(&a, &b));  // other group
    b.dwU2ID = a.dwU2ID;
    EXPECT_TRUE(CSCFFile::SameAsAChnlEx(&a, &b));
    b.dValue2 = 1e-9;
    EXPECT_FALSE(CSCFFile::SameAsAChnl(&a, &b));
    EXPECT_FALSE(CSCFFile::SameAsAChnl(&a, nullptr));
    EXPECT_TRUE(CSCFFile::SameAsDChnl(&a, &b));
    b.bUsed = 0;
    EXPECT_FALSE(CSCFFile::SameAsDChnl(&a, &b));

    CHNL_STRUCT g1[3] = {Chnl("", 1, 1, 1), Chnl("", 1, 1, 2), Chnl("", 1, 1, 3)};
    CHNL_STRUCT g2[3] = {Chnl("x", 9, 1, 1), Chnl("y", 9, 1, 2), Chnl("z", 9, 1, 3)};
    EXPECT_TRUE(CSCFFile::SameAsChnlGroup(g1, g2));
    g2[2].dFull = 121;
    EXPECT_FALSE(CSCFFile::SameAsChnlGroup(g1, g2));

    CSCFFile x, y;
    EXPECT_TRUE(CSCFFile::SameAsHead(x.GetHead(), y.GetHead()));
    ScfSetText(y.GetHead()->szStation, "other");  // not compared
    EXPECT_TRUE(CSCFFile::SameAsHead(x.GetHead(), y.GetHead()));
    y.SetDSPCount(1, 0);
    EXPECT_FALSE(CSCFFile::SameAsHead(x.GetHead(), y.GetHead()));
    EXPECT_FALSE(CSCFFile::SameAsHead(nullptr, y.GetHead()));
}

TEST(ScfBoards, SetDspCountKeepsRecordsAndClampsCounts) {
    CSCFFile scf;
    ASSERT_TRUE(scf.SetDSPCount(1, 1));
    ASSERT_TRUE(scf.SetChnlCount(16, 32));
    for (int i = 0; i < 16; ++i) {
        CHNL_STRUCT ch = Chnl("c", 1, 1, static_cast<BYTE>(i));
        scf.SetAChnl(i, &ch);
    }
    EXPECT_FALSE(scf.SetDSPCount(7, 1));
    EXPECT_FALSE(scf.SetDSPCount(1, 9));
    EXPECT_EQ(scf.GetCount(10), 1);
    EXPECT_EQ(scf.GetAChnl(15)->bPhase, 15);

    ASSERT_TRUE(scf.SetDSPCount(2, 2));
    EXPECT_EQ(scf.GetCount(5), 2);
    EXPECT_EQ(scf.GetCount(11), 2);
    EXPECT_EQ(scf.GetCount(3), 16);  // counts unchanged when boards are added
    ASSERT_TRUE(scf.SetChnlCount(32, 64));
    EXPECT_EQ(scf.GetAChnl(15)->bPhase, 15);
    const CHNL_STRUCT zero{};
    EXPECT_EQ(std::memcmp(scf.GetAChnl(16), &zero, sizeof zero), 0);
    EXPECT_EQ(std::memcmp(scf.GetAChnl(31), &zero, sizeof zero), 0);

    ASSERT_TRUE(scf.SetDSPCount(1, 0));  // removed boards take their channels with them
    EXPECT_EQ(scf.GetCount(3), 16);
    EXPECT_EQ(scf.GetCount(4), 0);
    EXPECT_EQ(scf.GetDChnl(0), nullptr);
    EXPECT_EQ(scf.GetAChnl(15)->bPhase, 15);
}

TEST(ScfExtra, SetExDataCopiesOrZeroFills) {
    CSCFFile scf;
    DWORD size = 0;
    ASSERT_TRUE(scf.SetExData(nullptr, 4));
    const BYTE* p = static_cast<BYTE*>(scf.GetExData(size));
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(std::vector<BYTE>(p, p + 4), std::vector<BYTE>(4, 0));
    const BYTE data[] = {9, 8, 7, 6, 5};
    ASSERT_TRUE(scf.SetExData(data, 5));
    ASSERT_TRUE(scf.SetExData(static_cast<BYTE*>(scf.GetExData(size)) + 1, 3));  // from its own block
    p = static_cast<BYTE*>(scf.GetExData(size));
    EXPECT_EQ(std::vector<BYTE>(p, p + size), (std::vector<BYTE>{8, 7, 6}));
    ASSERT_TRUE(scf.SetExData(data, 0));
    EXPECT_EQ(scf.GetExData(size), nullptr);
    EXPECT_EQ(size, 0u);
}
