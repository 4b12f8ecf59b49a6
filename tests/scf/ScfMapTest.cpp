#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScfSample.h"
#include "scf/SCFFile.h"

using scfsample::Chnl;

namespace {

// "chnl/code/kind/phase/flag/u1/u2" for readable comparisons.
std::string Str(const U1U2CH_MAP& m) {
    return std::to_string(m.wChnl) + "/" + std::to_string(m.wCode) + "/" + std::to_string(m.wKind) + "/" +
           std::to_string(m.bPhase) + "/" + std::to_string(m.bFlag) + "/" + std::to_string(m.dwU1ID) + "/" +
           std::to_string(m.dwU2ID);
}

std::vector<std::string> MapOf(CSCFFile& scf) {
    std::vector<std::string> out;
    const auto* m = static_cast<const U1U2CH_MAP*>(scf.GetUnit(12));
    for (int i = 0; i < scf.GetCount(12); ++i) out.push_back(Str(m[i]));
    return out;
}

U1U2CH_MAP Rec(WORD chnl, WORD code, WORD kind, BYTE phase, DWORD u1, DWORD u2, BYTE flag = 0) {
    U1U2CH_MAP m{};
    m.wChnl = chnl;
    m.wCode = code;
    m.wKind = kind;
    m.bPhase = phase;
    m.bFlag = flag;
    m.dwU1ID = u1;
    m.dwU2ID = u2;
    return m;
}

}  // namespace

TEST(ScfMap, FillGivesTheRolesOfTheSampleStation) {
    CSCFFile scf;
    const auto id = scfsample::Build(scf);  // Update filled the empty map
    auto r = [](WORD c, WORD code, WORD kind, BYTE ph, DWORD u1, DWORD u2) {
        return Str(Rec(c, code, kind, ph, u1, u2));
    };
    const std::vector<std::string> expected = {
        r(0, 101, 1, 1, id.bus, id.busPt),   r(1, 101, 1, 2, id.bus, id.busPt),
        r(2, 101, 1, 3, id.bus, id.busPt),   r(3, 102, 1, 4, id.bus, id.busPt),
        r(4, 111, 2, 5, id.line, id.lineCt), r(5, 111, 2, 6, id.line, id.lineCt),
        r(6, 111, 2, 7, id.line, id.lineCt), r(7, 112, 2, 8, id.line, id.lineCt),
        r(8, 140, 3, 5, id.trm, id.trmCt),   r(8, 140, 4, 5, id.trm, id.trmCt),
        r(9, 140, 3, 6, id.trm, id.trmCt),   r(9, 140, 4, 6, id.trm, id.trmCt),
        r(10, 140, 3, 7, id.trm, id.trmCt),  r(10, 140, 4, 7, id.trm, id.trmCt),
        r(11, 171, 7, 1, id.gen, id.genPt),  r(12, 180, 7, 5, id.gen, id.genCt),
    };
    EXPECT_EQ(MapOf(scf), expected);
    EXPECT_EQ(scf.U1U2CHMapFill(), 16);  // a second fill adds nothing
    EXPECT_EQ(MapOf(scf), expected);
}

TEST(ScfMap, FillChoosesKindAndCodeByUnitGroupAndPhase) {
    const struct {
        const char* name;
        BYTE u1Type, subType, winding, code, phase;
        std::vector<std::pair<WORD, WORD>> expected;  // (kind, code)
    } cases[] = {
        {"bus Un", 1, 0, 0, 101, 9, {{1, 102}}},
        {"bus current", 1, 0, 0, 101, 5, {}},
        {"line In", 2, 0, 0, 111, 10, {{2, 112}}},
        {"line voltage", 2, 0, 0, 111, 1, {}},
        {"main transformer PT high", 3, 0, 1, 131, 1, {{5, 131}}},
        {"other transformer PT high", 3, 1, 1, 131, 1, {{6, 131}}},
        {"transformer PT low 3Uo", 3, 0, 1, 133, 4, {{6, 134}}},
        {"transformer CT 140 3Io", 3, 0, 1, 140, 8, {{6, 144}}},
        {"transformer CT 141 3Io", 3, 0, 1, 141, 8, {}},
        {"transformer PT 135 Un", 3, 0, 1, 135, 9, {{6, 136}}},
        {"transformer CT 150 3Io", 3, 0, 1, 150, 8, {{6, 153}}},
        {"transformer CT 151 In", 3, 0, 1, 151, 10, {{6, 155}}},
        {"transformer CT 160 3Io", 3, 0, 1, 160, 8, {{6, 162}}},
        {"transformer CT 161 3Io", 3, 0, 1, 161, 8, {}},
        {"transformer CT 144 3Io", 3, 0, 1, 144, 8, {{6, 144}}},
        {"main two-winding CT 160", 3, 0, 1, 160, 5, {{3, 160}, {4, 160}}},
        {"transformer CT 140, winding 3", 3, 0, 3, 140, 5, {{3, 140}}},
        {"main two-winding CT 143", 3, 0, 1, 143, 6, {{4, 143}}},
        {"other transformer CT 143", 3, 2, 1, 143, 6, {}},
        {"transformer CT 151", 3, 0, 1, 151, 7, {{3, 151}}},
        {"transformer CT 162", 3, 0, 1, 162, 7, {{6, 162}}},
        {"transformer DC", 3, 0, 1, 9, 16, {{6, 9}}},
        {"generator 3Uo", 4, 0, 0, 171, 4, {{7, 172}}},
        {"generator 3Io", 4, 0, 0, 180, 8, {}},
        {"generator neutral 3Uo", 4, 0, 0, 173, 4, {{7, 173}}},
        {"generator Ia", 4, 0, 0, 180, 5, {{7, 180}}},
        {"exciter 3Uo", 5, 0, 0, 201, 4, {{8, 202}}},
        {"exciter 3Io", 5, 0, 0, 210, 8, {}},
        {"exciter Ua", 5, 0, 0, 201, 1, {{8, 201}}},
        {"other unit", 0, 0, 0, 101, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSCFFile scf;
        ASSERT_TRUE(scf.SetDSPCount(1, 0));
        ASSERT_TRUE(scf.SetChnlCount(16, 0));
        UNIT1_STRUCT u{};
        u.bType = c.u1Type;
        u.bSubType = c.subType;
        U1Set<BYTE, U1_TRM_WINDING>(u, c.winding);
        scf.SaveUnit(u);
        UNIT2_STRUCT g{};
        g.bType = 1;
        g.dwU1ID = u.dwID;
        g.bCode = c.code;
        scf.SaveUnit(g);
        CHNL_STRUCT ch = Chnl("x", g.dwID, 1, c.phase);
        scf.SetAChnl(5, &ch);
        scf.U1U2CHMapFill();
        std::vector<std::string> expected;
        for (auto [kind, code] : c.expected)
            expected.push_back(Str(Rec(5, code, kind, c.phase, u.dwID, g.dwID)));
        EXPECT_EQ(MapOf(scf), expected);
    }
}

TEST(ScfMap, RecordsAreCheckedAgainstTheConfiguration) {
    CSCFFile scf;
    const auto id = scfsample::Build(scf);
    CHNL_STRUCT unused = Chnl("u", id.trmCt, 2, 5);
    unused.bUsed = 0;
    scf.SetAChnl(14, &unused);
    CHNL_STRUCT orphan = Chnl("o", 5555, 2, 5);
    scf.SetAChnl(15, &orphan);
    UNIT1_STRUCT* trm = scf.GetUnit1(id.trm);
    const struct {
        const char* name;
        U1U2CH_MAP rec;
        BYTE highBranches, lowBranches, winding;
        BOOL valid;
    } cases[] = {
        {"valid", Rec(8, 140, 3, 5, id.trm, id.trmCt), 0, 0, 1, 1},
        {"flag 1", Rec(8, 140, 3, 5, id.trm, id.trmCt, 1), 0, 0, 1, 1},
        {"flag 2", Rec(8, 140, 3, 5, id.trm, id.trmCt, 2), 0, 0, 1, 0},
        {"channel beyond the count", Rec(16, 140, 3, 5, id.trm, id.trmCt), 0, 0, 1, 0},
        {"unused channel", Rec(14, 140, 3, 5, id.trm, id.trmCt), 0, 0, 1, 0},
        {"phase differs from the channel", Rec(8, 140, 3, 6, id.trm, id.trmCt), 0, 0, 1, 0},
        {"no unit", Rec(8, 140, 3, 5, 777, id.trmCt), 0, 0, 1, 0},
        {"no group", Rec(8, 140, 3, 5, id.trm, 777), 0, 0, 1, 0},
        {"another group", Rec(8, 140, 3, 5, id.trm, id.busPt), 0, 0, 1, 1},
        {"channel's own group missing", Rec(15, 140, 3, 5, id.trm, id.trmCt), 0, 0, 1, 0},
        {"kind of another unit", Rec(8, 140, 2, 5, id.trm, id.trmCt), 0, 0, 1, 0},
        {"kind 4 needs winding 1", Rec(8, 140, 4, 5, id.trm, id.trmCt), 0, 0, 3, 0},
        {"kind 4 without low-side codes", Rec(8, 150, 4, 5, id.trm, id.trmCt), 0, 3, 1, 0},
        {"141 needs two high branches", Rec(8, 141, 3, 5, id.trm, id.trmCt), 1, 0, 1, 0},
        {"141 with two high branches", Rec(8, 141, 3, 5, id.trm, id.trmCt), 2, 0, 1, 1},
        {"152 needs three low branches", Rec(8, 152, 3, 5, id.trm, id.trmCt), 0, 2, 1, 0},
        {"151 with two low branches", Rec(8, 151, 3, 5, id.trm, id.trmCt), 0, 2, 1, 1},
        {"160 without a middle side", Rec(8, 160, 3, 5, id.trm, id.trmCt), 0, 0, 2, 0},
        {"kind 9 on a transformer", Rec(8, 140, 9, 5, id.trm, id.trmCt), 0, 0, 1, 1},
        {"kind 9 on a bus", Rec(0, 101, 9, 1, id.bus, id.busPt), 0, 0, 1, 0},
        {"other kinds on any unit", Rec(0, 101, 42, 1, id.bus, id.busPt), 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        U1Set<BYTE, U1_TRM_HIGH + 9>(*trm, c.highBranches);
        U1Set<BYTE, U1_TRM_LOW + 9>(*trm, c.lowBranches);
        U1Set<BYTE, U1_TRM_WINDING>(*trm, c.winding);
        EXPECT_EQ(scf.U1U2CHMapIsValid(&c.rec), c.valid);
    }
    EXPECT_FALSE(scf.U1U2CHMapIsValid(nullptr));
}

TEST(ScfMap, SaveReplacesTheSameIdentityAndCleanKeepsTheOrder) {
    CSCFFile scf;
    const auto id = scfsample::Build(scf);
    auto a = Rec(8, 140, 6, 5, id.trm, id.trmCt);
    ASSERT_TRUE(scf.U1U2CHMapSave(a));
    EXPECT_EQ(scf.GetCount(12), 17);
    auto moved = Rec(9, 140, 6, 5, id.trm, id.busPt);  // same unit, phase, code, kind
    ASSERT_TRUE(scf.U1U2CHMapSave(moved));
    EXPECT_EQ(scf.GetCount(12), 17);
    EXPECT_EQ(Str(*scf.U1U2CHMapGet(id.trm, 140, 6, 5)), Str(moved));  // channel 9 has phase 6: invalid now

    std::vector<std::string> before = MapOf(scf);
    CHNL_STRUCT ch = *scf.GetAChnl(4);
    ch.bUsed = 0;
    scf.SetAChnl(4, &ch);
    EXPECT_EQ(scf.U1U2CHMapClean(), 15);
    before.erase(before.begin() + 16);  // the moved record
    before.erase(before.begin() + 4);   // channel 4's role
    EXPECT_EQ(MapOf(scf), before);
}

TEST(ScfMap, GetComparesAllFourKeysAndThePhaseAsANumber) {
    CSCFFile scf;
    const auto id = scfsample::Build(scf);
    ASSERT_NE(scf.U1U2CHMapGet(id.line, 111, 2, 5), nullptr);
    EXPECT_EQ(+scf.U1U2CHMapGet(id.line, 111, 2, 5)->wChnl, 4);
    EXPECT_EQ(scf.U1U2CHMapGet(id.line, 111, 2, 5 + 256), nullptr);
    EXPECT_EQ(scf.U1U2CHMapGet(id.line, 111, 1, 5), nullptr);
    EXPECT_EQ(scf.U1U2CHMapGet(id.line, 112, 2, 5), nullptr);
    EXPECT_EQ(scf.U1U2CHMapGet(id.bus, 111, 2, 5), nullptr);
}

TEST(ScfMap, UpdateCleansAMapThatHoldsRecordsInsteadOfFillingIt) {
    CSCFFile scf;
    const auto id = scfsample::Build(scf);
    ASSERT_TRUE(scf.SetChnlCount(4, 32));  // drops the roles of channels 4 and up
    scf.Update();
    EXPECT_EQ(scf.GetCount(12), 4);
    auto keep = Rec(0, 101, 42, 1, id.bus, id.busPt);
    scf.U1U2CHMapSave(keep);
    scf.Update();
    EXPECT_EQ(scf.GetCount(12), 5);
}
