// Device templates built from the unit records and the unit-channel map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "ScfSample.h"
#include "scf/SCFFile.h"
#include "scf/SCFTemplate.h"
#include "support/TestSupport.h"

namespace {

const double kS3 = 1.0 / std::sqrt(3.0);

std::string Bytes(const void* p, std::size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

// A record of `size` zero bytes with 255 at the given channel offsets: what
// every template looks like before it is filled.
std::string Cleared(std::size_t size, std::initializer_list<std::size_t> chnlOffsets) {
    std::string s(size, '\0');
    for (std::size_t o : chnlOffsets) s.replace(o, 3, 3, '\xFF');
    return s;
}

// A transformer (high 110 kV, middle 38.5 kV, low 10.5 kV, 50 MVA) with
// current groups on its three sides, a generator with a terminal and two
// neutral-branch groups, a bus and a line; channels and map records are
// added by each test.
class Templates : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scf.SetDSPCount(2, 0));
        ASSERT_TRUE(m_scf.SetChnlCount(32, 0));
        UNIT1_STRUCT t{};
        t.bType = 3;
        U1Set<double, U1_TRM_CAPACITY>(t, 50.0);
        U1Set<double, U1_TRM_HIGH + 1>(t, 110.0);
        U1Set<double, U1_TRM_MIDDLE + 1>(t, 38.5);
        U1Set<double, U1_TRM_LOW + 1>(t, 10.5);
        ASSERT_TRUE(m_scf.SaveUnit(t));
        m_trm = t.dwID;
        m_high = U2(2, m_trm, 600, 5);     // ratio 120
        m_middle = U2(2, m_trm, 1000, 5);  // 200
        m_low = U2(2, m_trm, 3000, 5);     // 600
        m_neutral = U2(2, m_trm, 300, 5);  // 60
        UNIT1_STRUCT g{};
        g.bType = 4;
        g.dRatedU = 1.0;
        ASSERT_TRUE(m_scf.SaveUnit(g));
        m_gen = g.dwID;
        m_genTerm = U2(2, m_gen, 8000, 5);   // 1600
        m_genBr1 = U2(2, m_gen, 4000, 5);    // 800
        m_genBr2 = U2(2, m_gen, 2000, 5);    // 400
        m_genPt = U2(1, m_gen, 10500, 100);  // 105
        UNIT1_STRUCT b{};
        b.bType = 1;
        ASSERT_TRUE(m_scf.SaveUnit(b));
        m_bus = b.dwID;
        m_busPt = U2(1, m_bus, 110000, 100);
        UNIT1_STRUCT l{};
        l.bType = 2;
        ASSERT_TRUE(m_scf.SaveUnit(l));
        m_line = l.dwID;
        m_lineCt = U2(2, m_line, 600, 5);
    }
    DWORD U2(BYTE type, DWORD u1, double prim, double sec) {
        UNIT2_STRUCT g{};
        g.bType = type;
        g.dwU1ID = u1;
        g.dPrimary = prim;
        g.dSecondary = sec;
        g.dRatio = prim / sec;
        EXPECT_TRUE(m_scf.SaveUnit(g));
        return g.dwID;
    }
    UNIT1_STRUCT& Unit(DWORD id) { return *m_scf.GetUnit1(id); }
    // Channel `ch` of group `u2` with phase `phase` and its map record.
    void Map(int ch, DWORD u1, DWORD u2, WORD code, WORD kind, BYTE phase, BYTE flag = 0) {
        const CHNL_STRUCT c = scfsample::Chnl("ch", u2, phase <= 4 || phase == 9 ? 1 : 2, phase);
        ASSERT_TRUE(m_scf.SetAChnl(ch, &c));
        U1U2CH_MAP m{static_cast<WORD>(ch), code, kind, phase, flag, u1, u2};
        ASSERT_TRUE(m_scf.U1U2CHMapSave(m));
    }
    // Ia Ib Ic at channels first..first+2.
    void MapI(int first, DWORD u1, DWORD u2, WORD code, WORD kind, BYTE flagA = 0) {
        for (BYTE p = 0; p < 3; ++p)
            Map(first + p, u1, u2, code, kind, static_cast<BYTE>(5 + p), p ? 0 : flagA);
    }
    void SetTrm(BYTE winding, BYTE high, BYTE middle, BYTE low) {
        UNIT1_STRUCT& t = Unit(m_trm);
        U1Set<BYTE, U1_TRM_WINDING>(t, winding);
        U1Set<BYTE, U1_TRM_HIGH>(t, high);
        U1Set<BYTE, U1_TRM_MIDDLE>(t, middle);
        U1Set<BYTE, U1_TRM_LOW>(t, low);
    }

    CSCFFile m_scf;
    DWORD m_trm = 0, m_high = 0, m_middle = 0, m_low = 0, m_neutral = 0;
    DWORD m_gen = 0, m_genTerm = 0, m_genBr1 = 0, m_genBr2 = 0, m_genPt = 0;
    DWORD m_bus = 0, m_busPt = 0, m_line = 0, m_lineCt = 0;
};

void ExpectGroup(const TQ3_FDZ_GROUP& g, std::initializer_list<int> chnl, BYTE mask) {
    const int* c = chnl.begin();
    EXPECT_EQ(g.bChnl[0], c[0]);
    EXPECT_EQ(g.bChnl[1], c[1]);
    EXPECT_EQ(g.bChnl[2], c[2]);
    EXPECT_EQ(g.bMask, mask);
}

TEST_F(Templates, TransformerDifferentialTakesChannelsPerSideAndBranch) {
    SetTrm(2, 0, 0, 131);
    MapI(0, m_trm, m_high, 140, 3);
    MapI(8, m_trm, m_low, 150, 3);
    TQ3C_FDZ_TRM_Id t;
    m_scf.FdzTrmId_Init(m_trm, &t);
    EXPECT_EQ(+t.dwU1ID, m_trm);
    for (int g = 0; g < 7; ++g) {
        SCOPED_TRACE(g);
        if (g == 0)
            ExpectGroup(t.grp[g], {0, 1, 2}, 7);
        else if (g == 4)
            ExpectGroup(t.grp[g], {8, 9, 10}, 7);
        else
            ExpectGroup(t.grp[g], {255, 255, 255}, 0);
    }
    // High side entry a; low side code 131: entry f, scaled by 1/sqrt(3).
    EXPECT_FLOAT_EQ(+t.grp[0].fK, 1.0f);
    EXPECT_EQ(Bytes(t.grp[0].cAbc, 3), Bytes("\x01\x00\x00", 3));
    EXPECT_FLOAT_EQ(+t.grp[4].fK, static_cast<float>(600 * 10.5 / (120 * 110.0) * kS3));
    EXPECT_EQ(Bytes(t.grp[4].cAbc, 3), Bytes("\xFF\x00\x01", 3));
    EXPECT_EQ(+t.grp[1].fK, 0.0f);
    EXPECT_EQ(+t.wFlag, 1);
    EXPECT_EQ(+t.wFlag2, 1);
    EXPECT_FLOAT_EQ(+t.fThreshold, static_cast<float>(50 * 1000.0 / (std::sqrt(3.0) * 110) / 120 * 0.3));

    Unit(m_trm).bSubType = 2;  // auto-transformers: 0.4
    U1Set<BYTE, U1_TRM_FLAG>(Unit(m_trm), 1);
    m_scf.FdzTrmId_Init(m_trm, &t);
    EXPECT_FLOAT_EQ(+t.fThreshold, static_cast<float>(50 * 1000.0 / (std::sqrt(3.0) * 110) / 120 * 0.4));
    EXPECT_EQ(+t.wFlag, 0x8001);
    EXPECT_EQ(+t.wFlag2, 0x8001);
}

TEST_F(Templates, ReversedPointHasANegativeCoefficient) {
    SetTrm(2, 0, 0, 134);
    MapI(0, m_trm, m_high, 140, 3);
    MapI(8, m_trm, m_low, 150, 3, 1);
    Map(1, m_trm, m_high, 140, 3, 6, 1);  // only phase A's flag marks a point
    TQ3C_FDZ_TRM_Id t;
    m_scf.FdzTrmId_Init(m_trm, &t);
    EXPECT_EQ(t.grp[4].bMask, 0xF7);
    EXPECT_FLOAT_EQ(+t.grp[4].fK, static_cast<float>(-600 * 10.5 / (120 * 110.0)));
    EXPECT_EQ(t.grp[0].bMask, 7);
    EXPECT_FLOAT_EQ(+t.grp[0].fK, 1.0f);
}

TEST_F(Templates, PhaseCombinationFollowsTheConnectionCodes) {
    struct Case {
        const char* name;
        BYTE winding, high, middle, low;
        const char* entries;  // high, middle, low; '-' for none
    } cases[] = {
        {"three windings", 3, 0, 130, 135, "acb"},
        {"winding 1", 1, 0, 134, 133, "aae"},
        {"two windings: no middle", 2, 0, 131, 132, "a-d"},
        {"low code without entry", 2, 0, 0, 120, "a--"},
        {"101, three windings, 3/1", 3, 101, 113, 111, "cbd"},
        {"101, three windings, 0/5", 3, 101, 110, 115, "cca"},
        {"101, three windings, 4/3", 3, 101, 114, 113, "cgb"},
        {"101, three windings, middle outside", 3, 101, 116, 111, "---"},
        {"101, winding 1: middle as high", 1, 101, 0, 113, "ccb"},
        {"101, two windings", 2, 101, 0, 112, "e-a"},
        {"101, low outside", 2, 101, 0, 109, "---"},
    };
    const TQ3_PHASE_COMB* comb = GetPhaseCombTable();
    const double ratio[3] = {120, 200, 600}, volt[3] = {110, 38.5, 10.5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetTrm(c.winding, c.high, c.middle, c.low);
        MapI(0, m_trm, m_high, 140, 3);
        MapI(4, m_trm, m_middle, 160, 3);
        MapI(8, m_trm, m_low, 150, 3);
        TQ3C_FDZ_TRM_Id t;
        m_scf.FdzTrmId_Init(m_trm, &t);
        EXPECT_EQ(+t.wFlag, c.entries[0] == '-' ? 0 : 1);
        const int grp[3] = {0, 2, 4};
        for (int side = 0; side < 3; ++side) {
            SCOPED_TRACE(side);
            const TQ3_FDZ_GROUP& g = t.grp[grp[side]];
            if (c.entries[side] == '-') {
                EXPECT_EQ(+g.fK, 0.0f);
                EXPECT_EQ(Bytes(g.cAbc, 3), std::string(3, '\0'));
                continue;
            }
            const TQ3_PHASE_COMB& e = comb[c.entries[side] - 'a'];
            EXPECT_EQ(Bytes(g.cAbc, 3), Bytes(e.cAbc, 3));
            EXPECT_FLOAT_EQ(+g.fK, static_cast<float>(ratio[side] * volt[side] / (120 * 110.0) * e.dScale));
        }
    }
}

TEST_F(Templates, PhaseCombinationTable) {
    const TQ3_PHASE_COMB* t = GetPhaseCombTable();
    const char* factors[8] = {"\x01\x00\x00", "\xFF\x00\x00", "\x01\xFF\x00", "\xFF\x01\x00",
                              "\x01\x00\xFF", "\xFF\x00\x01", "\x00\x01\x00", "\x00\xFF\x00"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(static_cast<char>('a' + i));
        EXPECT_EQ(Bytes(t[i].cAbc, 3), Bytes(factors[i], 3));
        EXPECT_DOUBLE_EQ(+t[i].dScale, i >= 2 && i <= 5 ? 1.0 / std::sqrt(3.0) : 1.0);
    }
}

TEST_F(Templates, ShortTransformerFormsAreCutFromTheFullOne) {
    SetTrm(3, 0, 130, 131);
    MapI(0, m_trm, m_high, 140, 3);
    MapI(4, m_trm, m_middle, 160, 3);
    MapI(8, m_trm, m_low, 150, 3);
    MapI(12, m_trm, m_neutral, 151, 3);
    TQ3C_FDZ_TRM_Id full;
    TQ3B_FDZ_TRMA_Id a;
    TQ3B_FDZ_TRME_Id e;
    m_scf.FdzTrmId_Init(m_trm, &full);
    m_scf.FdzTrmId_Init(m_trm, &a);
    m_scf.FdzTrmId_Init(m_trm, &e);
    ASSERT_EQ(+full.wFlag, 1);
    const auto g = [](const TQ3_FDZ_GROUP& x) { return Bytes(&x, sizeof x); };
    EXPECT_EQ(+a.dwU1ID, m_trm);
    EXPECT_EQ(g(a.grp[0]), g(full.grp[0]));
    EXPECT_EQ(g(a.grp[1]), g(full.grp[2]));
    EXPECT_EQ(g(a.grp[2]), g(full.grp[4]));
    EXPECT_EQ(g(a.grp[3]), g(full.grp[5]));
    EXPECT_EQ(Bytes(&a.wFlag, 8), Bytes(&full.wFlag, 8));
    EXPECT_EQ(+e.dwU1ID, m_trm);
    EXPECT_EQ(g(e.grp[0]), g(full.grp[0]));
    EXPECT_EQ(g(e.grp[1]), g(full.grp[4]));
    EXPECT_EQ(Bytes(&e.wFlag, 8), Bytes(&full.wFlag, 8));

    // Without coefficients the short forms stay cleared, flag byte or not.
    U1Set<BYTE, U1_TRM_FLAG>(Unit(m_trm), 1);
    SetTrm(3, 101, 120, 120);
    m_scf.FdzTrmId_Init(m_trm, &full);
    EXPECT_EQ(+full.wFlag, 0x8000);
    m_scf.FdzTrmId_Init(m_trm, &a);
    m_scf.FdzTrmId_Init(m_trm, &e);
    EXPECT_EQ(Bytes(&a, sizeof a), Cleared(sizeof a, {12, 24, 36, 48}));
    EXPECT_EQ(Bytes(&e, sizeof e), Cleared(sizeof e, {12, 24}));
}

TEST_F(Templates, SecondTransformerFormUsesRatiosOnly) {
    SetTrm(1, 0, 0, 0);
    MapI(0, m_trm, m_high, 140, 4);
    MapI(4, m_trm, m_middle, 160, 4, 1);
    MapI(12, m_trm, m_neutral, 143, 4);
    TQ3C_FDZ_TRM_Idcw t;
    m_scf.FdzTrmIdcw_Init(m_trm, &t);
    EXPECT_EQ(+t.dwU1ID, m_trm);
    EXPECT_FLOAT_EQ(+t.pt[0].fK, 1.0f);
    EXPECT_EQ(+t.pt[1].fK, 0.0f);
    EXPECT_EQ(Bytes(t.pt[1].bChnl, 4), Bytes("\xFF\xFF\xFF\x00", 4));
    EXPECT_FLOAT_EQ(+t.pt[2].fK, -200.0f / 120);
    EXPECT_EQ(t.pt[2].bMask, 0xF7);
    EXPECT_FLOAT_EQ(+t.pt[4].fK, 60.0f / 120);
    EXPECT_EQ(Bytes(t.pt[4].bChnl, 4), Bytes("\x0C\x0D\x0E\x07", 4));
    const float threshold = static_cast<float>(50 * 1000.0 / (std::sqrt(3.0) * 110) / 120 * 0.3);
    EXPECT_FLOAT_EQ(+t.fThreshold, threshold);
    EXPECT_FLOAT_EQ(+t.fThreshold2, threshold);
    EXPECT_EQ(+t.wFlag, 3);
    EXPECT_EQ(+t.wFlag2, 3);

    // Point 4 must hold every phase of point 0.
    ASSERT_NE(m_scf.U1U2CHMapGet(m_trm, 143, 4, 7), nullptr);
    m_scf.U1U2CHMapGet(m_trm, 143, 4, 7)->wKind = 3;
    m_scf.FdzTrmIdcw_Init(m_trm, &t);
    EXPECT_EQ(+t.wFlag, 0);
    EXPECT_EQ(+t.pt[0].fK, 0.0f);
    EXPECT_EQ(t.pt[4].bMask, 3);

    // Only for winding arrangement 1.
    SetTrm(3, 0, 0, 0);
    m_scf.FdzTrmIdcw_Init(m_trm, &t);
    EXPECT_EQ(Bytes(&t, sizeof t), Cleared(sizeof t, {8, 16, 24, 32, 40}));
}

TEST_F(Templates, TransformerVoltageNeedsAllThreePhases) {
    Map(0, m_trm, m_high, 131, 5, 1);
    Map(1, m_trm, m_high, 131, 5, 2);
    TQ3C_FDZ_TRM_Uf t;
    U1Set<BYTE, U1_TRM_FLAG>(Unit(m_trm), 1);
    m_scf.FdzTrmUf_Init(m_trm, &t);
    EXPECT_EQ(Bytes(&t, sizeof t), Cleared(sizeof t, {4}));
    Map(5, m_trm, m_high, 131, 5, 3);
    m_scf.FdzTrmUf_Init(m_trm, &t);
    EXPECT_EQ(+t.dwU1ID, m_trm);
    EXPECT_EQ(Bytes(t.bChnl, 4), Bytes("\x00\x01\x05\x07", 4));
    EXPECT_EQ(+t.wFlag, 0x8001);
    EXPECT_EQ(+t.wFlag2, 0x8001);
    EXPECT_FLOAT_EQ(+t.fThreshold, 1.15f);
}

TEST_F(Templates, SequenceChannelsOfBusesAndLines) {
    MapI(0, m_line, m_lineCt, 111, 2);
    Map(3, m_line, m_lineCt, 112, 2, 8);
    Map(4, m_bus, m_busPt, 101, 1, 1);
    Map(5, m_bus, m_busPt, 101, 1, 2);
    Map(6, m_bus, m_busPt, 101, 1, 3);
    BYTE out[4];
    EXPECT_EQ(m_scf.FdzSq_InitChns(&Unit(m_line), out), 15);
    EXPECT_EQ(Bytes(out, 4), Bytes("\x00\x01\x02\x03", 4));
    EXPECT_EQ(m_scf.FdzSq_InitChns(&Unit(m_bus), out), 7);
    EXPECT_EQ(Bytes(out, 4), Bytes("\x04\x05\x06\xFF", 4));
    Map(7, m_bus, m_busPt, 102, 1, 9);
    Map(8, m_bus, m_busPt, 102, 1, 4);  // the first record per slot wins
    EXPECT_EQ(m_scf.FdzSq_InitChns(&Unit(m_bus), out), 15);
    EXPECT_EQ(Bytes(out, 4), Bytes("\x04\x05\x06\x07", 4));
    EXPECT_EQ(m_scf.FdzSq_InitChns(&Unit(m_trm), out), 0);
    EXPECT_EQ(Bytes(out, 4), Bytes("\xFF\xFF\xFF\xFF", 4));
    EXPECT_EQ(m_scf.FdzSq_InitChns(nullptr, out), 0);
}

TEST_F(Templates, UnitsOfTheWrongKindLeaveTheRecordCleared) {
    MapI(0, m_trm, m_high, 140, 3);
    MapI(4, m_gen, m_genTerm, 180, 7);
    struct Case {
        const char* name;
        std::function<std::string(DWORD)> fill;
        std::string cleared;
        DWORD wrong;
    };
    auto as = [this](auto rec, auto init) {
        return [this, rec, init](DWORD id) mutable {
            std::memset(&rec, 0x5A, sizeof rec);
            (m_scf.*init)(id, &rec);
            return Bytes(&rec, sizeof rec);
        };
    };
    using TrmId = void (CSCFFile::*)(DWORD, TQ3C_FDZ_TRM_Id*) const;
    using TrmA = void (CSCFFile::*)(DWORD, TQ3B_FDZ_TRMA_Id*) const;
    using TrmE = void (CSCFFile::*)(DWORD, TQ3B_FDZ_TRME_Id*) const;
    const Case cases[] = {
        {"TRM_Id", as(TQ3C_FDZ_TRM_Id{}, static_cast<TrmId>(&CSCFFile::FdzTrmId_Init)),
         Cleared(96, {12, 24, 36, 48, 60, 72, 84}), m_gen},
        {"TRMA", as(TQ3B_FDZ_TRMA_Id{}, static_cast<TrmA>(&CSCFFile::FdzTrmId_Init)),
         Cleared(60, {12, 24, 36, 48}), m_gen},
        {"TRME", as(TQ3B_FDZ_TRME_Id{}, static_cast<TrmE>(&CSCFFile::FdzTrmId_Init)), Cleared(36, {12, 24}),
         m_gen},
        {"Idcw", as(TQ3C_FDZ_TRM_Idcw{}, &CSCFFile::FdzTrmIdcw_Init), Cleared(56, {8, 16, 24, 32, 40}),
         m_gen},
        {"Uf", as(TQ3C_FDZ_TRM_Uf{}, &CSCFFile::FdzTrmUf_Init), Cleared(16, {4}), m_line},
        {"PWR_Id", as(TQ3B_FDZ_PWR_Id{}, &CSCFFile::FdzPwrId_Init), Cleared(68, {12, 24, 36, 48}), m_trm},
        {"PTG_Id", as(TQ3B_FDZ_PTG_Id{}, &CSCFFile::FdzPTGId_Init),
         Cleared(124, {16, 28, 40, 52, 64, 76, 88, 100, 112}), m_trm},
        {"PWR_Oth", as(TQ3B_FDZ_PWR_Oth{}, &CSCFFile::FdzPwrOth_Init), Cleared(176, {8, 12, 16, 20}), m_bus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wfdtest::Hex(c.fill(c.wrong)), wfdtest::Hex(c.cleared));
        EXPECT_EQ(wfdtest::Hex(c.fill(0)), wfdtest::Hex(c.cleared));
        EXPECT_EQ(wfdtest::Hex(c.fill(12345)), wfdtest::Hex(c.cleared));
    }
}

class GenTemplates : public Templates {
protected:
    void SetUp() override {
        Templates::SetUp();
        UNIT1_STRUCT& g = Unit(m_gen);
        U1Set<double, 128>(g, 300.0);
        U1Set<double, 136>(g, 0.85);
        U1Set<BYTE, U1_GEN_BRANCHES>(g, 2);
        U1Set<WORD, U1_GEN_WEIGHTS>(g, 3);
        U1Set<WORD, U1_GEN_WEIGHTS + 2>(g, 5);
    }
    // 300 / (sqrt(3) x 0.85 x rated voltage 1.0) / terminal ratio 1600
    static double Rated() { return 300.0 / (std::sqrt(3.0) * 0.85) / 1600; }
};

TEST_F(GenTemplates, GeneratorDifferentialSharesByBranchWeights) {
    MapI(0, m_gen, m_genTerm, 180, 7);
    MapI(3, m_gen, m_genBr1, 182, 7);
    Map(6, m_gen, m_genBr2, 183, 7, 5);
    Map(7, m_gen, m_genBr2, 183, 7, 6);
    TQ3B_FDZ_PWR_Id t;
    m_scf.FdzPwrId_Init(m_gen, &t);
    EXPECT_EQ(+t.dwU1ID, m_gen);
    EXPECT_EQ(Bytes(t.bChnl, 4), Bytes("\x00\x01\x02\x07", 4));
    EXPECT_EQ(+t.fSign, 1.0f);
    EXPECT_EQ(+t.fOne, 1.0f);
    EXPECT_EQ(+t.wFlag, 1);  // one complete branch
    EXPECT_EQ(+t.wFlag2, 1);
    EXPECT_FLOAT_EQ(+t.br[0].fK, 0.5f);      // 800 / 1600
    EXPECT_FLOAT_EQ(+t.br[0].fShare, 1.0f);  // 3 / 3
    EXPECT_EQ(Bytes(t.br[1].bChnl, 4), Bytes("\x06\x07\xFF\x03", 4));
    EXPECT_FLOAT_EQ(+t.br[1].fK, 0.25f);     // incomplete but present
    EXPECT_FLOAT_EQ(+t.br[1].fShare, 0.6f);  // 3 / 5
    EXPECT_EQ(+t.br[2].fK, 0.0f);
    const float threshold = static_cast<float>(Rated() * 0.1);
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(+t.fThreshold[k], threshold);

    // Both branches complete, terminal and branch 1 reversed.
    Map(8, m_gen, m_genBr2, 183, 7, 7);
    MapI(0, m_gen, m_genTerm, 180, 7, 1);
    MapI(3, m_gen, m_genBr1, 182, 7, 1);
    m_scf.FdzPwrId_Init(m_gen, &t);
    EXPECT_EQ(+t.wFlag, 7);
    EXPECT_EQ(+t.fSign, -1.0f);
    EXPECT_FLOAT_EQ(+t.br[0].fK, -0.5f);
    EXPECT_FLOAT_EQ(+t.br[0].fShare, 8.0f / 3);
    EXPECT_FLOAT_EQ(+t.br[1].fShare, 8.0f / 5);

    // A branch of weight 0 gets no share (no division by zero); branches
    // beyond the unit's count are not used.
    U1Set<WORD, U1_GEN_WEIGHTS + 2>(Unit(m_gen), 0);
    m_scf.FdzPwrId_Init(m_gen, &t);
    EXPECT_EQ(+t.br[1].fShare, 0.0f);
    EXPECT_FLOAT_EQ(+t.br[0].fShare, 1.0f);
    U1Set<BYTE, U1_GEN_BRANCHES>(Unit(m_gen), 1);
    m_scf.FdzPwrId_Init(m_gen, &t);
    EXPECT_EQ(+t.wFlag, 1);
    EXPECT_EQ(+t.br[1].fK, 0.0f);
}

TEST_F(GenTemplates, UnitDifferentialScalesTheGeneratorLikeTheLowSide) {
    SetTrm(2, 0, 0, 131);
    U1Set<DWORD, U1_GEN_MAIN_TRM>(Unit(m_gen), m_trm);
    MapI(0, m_trm, m_high, 140, 3);
    MapI(20, m_gen, m_genBr1, 182, 7);  // a kind 9 record wins over kind 7
    MapI(3, m_gen, m_genBr1, 182, 9);
    MapI(8, m_trm, m_low, 151, 3);
    Map(12, m_gen, m_genBr2, 183, 7, 6);  // no phase A: the point is not looked at
    TQ3B_FDZ_PTG_Id t;
    m_scf.FdzPTGId_Init(m_gen, &t);
    EXPECT_EQ(+t.dwU1ID, m_gen);
    EXPECT_EQ(+t.dwTrmU1ID, m_trm);
    ExpectGroup(t.grp[0], {0, 1, 2}, 7);
    ExpectGroup(t.grp[4], {3, 4, 5}, 7);
    ExpectGroup(t.grp[5], {255, 255, 255}, 0);
    ExpectGroup(t.grp[7], {8, 9, 10}, 7);
    EXPECT_FLOAT_EQ(+t.grp[0].fK, 1.0f);
    EXPECT_EQ(Bytes(t.grp[4].cAbc, 3), Bytes("\xFF\x00\x01", 3));
    EXPECT_FLOAT_EQ(+t.grp[4].fK, static_cast<float>(800 * 10.5 / (120 * 110.0) * kS3));
    EXPECT_FLOAT_EQ(+t.grp[7].fK, static_cast<float>(600 * 10.5 / (120 * 110.0) * kS3));
    EXPECT_EQ(+t.wFlag, 1);
    EXPECT_FLOAT_EQ(+t.fThreshold, static_cast<float>(50 * 1000.0 / (std::sqrt(3.0) * 110) / 120 * 0.3));

    // Only with a main transformer of sub-kind 0.
    Unit(m_trm).bSubType = 1;
    m_scf.FdzPTGId_Init(m_gen, &t);
    EXPECT_EQ(Bytes(&t, sizeof t), Cleared(124, {16, 28, 40, 52, 64, 76, 88, 100, 112}));
}

TEST_F(GenTemplates, OtherProtectionsFromTheChannelsFound) {
    UNIT1_STRUCT& g = Unit(m_gen);
    g.bSubType = 1;
    U1Set<double, 144>(g, 0.2);
    U1Set<double, 152>(g, 0.3);
    U1Set<float, 200>(g, 2.0f);
    U1Set<float, 204>(g, 7.0f);
    U1Set<BYTE, 208>(g, 1);
    U1Set<float, 210>(g, 1.5f);
    for (BYTE p = 1; p <= 3; ++p) Map(p - 1, m_gen, m_genPt, 171, 7, p);
    MapI(3, m_gen, m_genTerm, 180, 7);
    Map(6, m_gen, m_genPt, 172, 7, 9);
    Map(7, m_gen, m_neutral, 173, 7, 4);
    Map(8, m_gen, m_genPt, 190, 7, 24);
    TQ3B_FDZ_PWR_Oth t;
    m_scf.FdzPwrOth_Init(m_gen, &t);
    EXPECT_EQ(+t.dwU1ID, m_gen);
    EXPECT_EQ(+t.dwFlags, 0x80000000u);
    EXPECT_EQ(wfdtest::Hex(Bytes(&t.bU, 20)), "00 01 02 00 06 07 FF 00 08 FF FF 00 03 04 05 01 00 00 00 00");
    const float ru = 105.0f, p2 = static_cast<float>(300e6 / (1600.0 * ru));
    const float i2 = static_cast<float>(Rated() * 1000);  // x 1000, unlike the differential
    struct Case {
        const char* name;
        float got, expected;
    } cases[] = {
        {"28", t.fVal28, 5.77f},       {"32", t.fVal32, i2 * 0.05f},
        {"36", t.fVal36, 5.0f},        {"40", t.fVal40, i2 * 0.05f},
        {"44", t.fVal44, 0.2f},        {"48", t.fVal48, 0.3f},
        {"64", t.fVal64, 1.0f},        {"68", t.fVal68, (1.5f + 0.2f) * 0.8f},
        {"72", t.fVal72, -1.0f},       {"76", t.fVal76, 10.0f},
        {"80", t.fVal80, -1.0f},       {"92", t.fVal92, -1.0f},
        {"96", t.fVal96, 85.0f},       {"100", t.fVal100, 90.0f},
        {"104", t.fVal104, 5.77f},     {"108", t.fVal108, 105 * 1.4f / 60},
        {"112", t.fVal112, 5.0f},      {"116", t.fVal116, p2 * 1.2f},
        {"120", t.fVal120, p2 * 0.5f}, {"124", t.fVal124, p2 * 0.1f},
        {"128", t.fVal128, 0.5f},      {"132", t.fVal132, 0.0f},
        {"148", t.fVal148, 0.0f},      {"152", t.fVal152, 0.0f},
        {"156", t.fVal156, 0.0f},      {"160", t.fVal160, 1.15f},
        {"164", t.fVal164, 45.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.got, c.expected);
    }
    EXPECT_EQ(wfdtest::Hex(Bytes(t.bRaw52, 8)),
              wfdtest::Hex(Bytes(reinterpret_cast<const char*>(&g) + 204, 4) +
                           Bytes(reinterpret_cast<const char*>(&g) + 210, 4)));
    EXPECT_EQ(+t.wFunc, 0x0CFF);
}

// Products of the f32-held values and a constant are rounded to f32 once:
// values chosen so that a product formed in f32 lands one step off.
TEST_F(GenTemplates, OtherProtectionsRoundEachProductOnce) {
    UNIT1_STRUCT& g = Unit(m_gen);
    U1Set<double, 128>(g, 950.0);
    U1Set<double, 144>(g, 0.3);
    U1Set<float, 200>(g, 3.0f);
    U1Set<float, 210>(g, 1.5f);
    for (BYTE p = 1; p <= 3; ++p) Map(p - 1, m_gen, m_genPt, 171, 7, p);
    MapI(3, m_gen, m_genTerm, 180, 7);
    Map(6, m_gen, m_genPt, 174, 7, 4);
    Map(7, m_gen, m_genPt, 191, 7, 16);
    Map(8, m_gen, m_genPt, 192, 7, 16);
    TQ3B_FDZ_PWR_Oth t;
    m_scf.FdzPwrOth_Init(m_gen, &t);
    ASSERT_EQ(+t.wFunc, 0x0FFB);
    // RU 105 and RI 1600 from the groups; I2 and P2 held as f32.
    const float i2 = static_cast<float>(950.0 * 1000 / (std::sqrt(3.0) * 0.85) / 1600);
    const float p2 = static_cast<float>(950e6 / (1600.0 * 105.0f));
    struct Case {
        const char* name;
        float got;
        double expected;
    } cases[] = {
        {"32", t.fVal32, i2 * 0.05},
        {"40", t.fVal40, i2 * 0.05},
        {"68", t.fVal68, (1.5 + static_cast<double>(0.3f)) * 0.8},
        {"116", t.fVal116, p2 * 1.2},
        {"132", t.fVal132, i2 * 0.03},
        {"140", t.fVal140, p2 * 0.02},
        {"156", t.fVal156, 3.0 * 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, static_cast<float>(c.expected));
    }
}

TEST_F(GenTemplates, OtherProtectionsWithOnlyATerminalVoltage) {
    Map(0, m_gen, m_genPt, 171, 7, 1);
    TQ3B_FDZ_PWR_Oth t;
    m_scf.FdzPwrOth_Init(m_gen, &t);
    EXPECT_EQ(+t.wFunc, 0);
    EXPECT_EQ(+t.dwFlags, 0u);
    EXPECT_FLOAT_EQ(+t.fVal28, 5.77f);
    EXPECT_EQ(+t.fVal36, 5.0f);
    EXPECT_EQ(+t.fVal32, 0.0f);
    EXPECT_EQ(t.cISign, 0);
    EXPECT_EQ(+t.fVal116, 0.0f);
    EXPECT_EQ(+t.fVal160, 0.0f);
}

}  // namespace
