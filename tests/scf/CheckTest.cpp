// Analysis capability checks on the channels of one analog board.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ScfSample.h"
#include "scf/SCFFile.h"

namespace {

// Measuring groups of the fixture's station.
enum Grp { G1Pt, G1Ct, G1Exc, G1Dc, G2Pt, G2Ct, G2Exc, T1High, T1Low, T1Ct, T2High, LineCt, Orphan };

// A channel to place: its index, its measuring group, the type and phase codes handed to
// scfsample::Chnl, and a rated value of 5.0 unless given.
struct Ch {
    int i;
    Grp g;
    BYTE type, phase;
    double rated = 5.0;
};

using Check = BOOL (CSCFFile::*)(WORD) const;

// SetUp builds a base configuration of two analog boards and 32 plus 32 channels, together with
// its units and groups. Each case fills its own copy, so channels never carry over between cases.
class Checks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_scf.SetDSPCount(2, 1));
        ASSERT_TRUE(m_scf.SetChnlCount(32, 32));
        // The case names treat a type 4 unit as a generator, type 3 as a transformer and type 2 as
        // a line.
        const DWORD g1 = U1(4), g2 = U1(4), t1 = U1(3), t2 = U1(3), line = U1(2);
        // Groups record a type, a parent unit and a position. G1Exc and G1Dc differ only in
        // position, 5 against 0. Orphan names unit 999, which was never saved.
        m_grp = {{G1Pt, U2(1, g1, 0)},   {G1Ct, U2(2, g1, 0)},   {G1Exc, U2(3, g1, 5)},
                 {G1Dc, U2(3, g1, 0)},   {G2Pt, U2(1, g2, 0)},   {G2Ct, U2(2, g2, 0)},
                 {G2Exc, U2(3, g2, 5)},  {T1High, U2(1, t1, 0)}, {T1Low, U2(1, t1, 1)},
                 {T1Ct, U2(2, t1, 0)},   {T2High, U2(1, t2, 0)}, {LineCt, U2(2, line, 0)},
                 {Orphan, U2(3, 999, 5)}};
    }
    // Returns the dwID that SaveUnit leaves in u.
    DWORD U1(BYTE type) {
        UNIT1_STRUCT u{};
        u.bType = type;
        EXPECT_TRUE(m_scf.SaveUnit(u));
        return u.dwID;
    }
    DWORD U2(BYTE type, DWORD u1, BYTE pos) {
        UNIT2_STRUCT g{};
        g.bType = type;
        g.dwU1ID = u1;
        g.bPos = pos;
        EXPECT_TRUE(m_scf.SaveUnit(g));
        return g.dwID;
    }
    // Writes into the given configuration rather than m_scf, so that cases can fill a copy.
    void Put(CSCFFile& scf, const std::vector<Ch>& chs) {
        for (const auto& c : chs) {
            const CHNL_STRUCT r = scfsample::Chnl("ch", m_grp.at(c.g), c.type, c.phase, c.rated);
            ASSERT_TRUE(scf.SetAChnl(c.i, &r));
        }
    }

    CSCFFile m_scf;
    std::map<Grp, DWORD> m_grp;
};

// Each check takes a board number and is called as (scf.*check)(board).
constexpr Check kFreq = &CSCFFile::CanCheckFreq, kExci = &CSCFFile::CanCheckExci,
                kLowExci = &CSCFFile::CanCheckLowExci, kRealPwr = &CSCFFile::CanCheckRealPwr,
                kTrnExci = &CSCFFile::CanCheckTrnExci, kCurErr = &CSCFFile::CanCheckCurErr;

// A current triple Ia Ib Ic of `g` at channels 4k..4k+2.
std::vector<Ch> Triple(int k, Grp g, double rated) {
    // The phase codes 5, 6 and 7 stand for Ia, Ib and Ic, with type 2 meaning current. Channel
    // 4k+3 stays empty, and Triple(4, ...) covers channels 16 to 18, which lie on board 1.
    return {{4 * k, g, 2, 5, rated}, {4 * k + 1, g, 2, 6, rated}, {4 * k + 2, g, 2, 7, rated}};
}
std::vector<Ch> Join(std::initializer_list<std::vector<Ch>> parts) {
    std::vector<Ch> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// Voltages use phase codes 1 to 3 and currents 5 to 7. Channels 0 to 15 belong to board 0 and 16
// to 31 to board 1. "Uc and Ic" passes with Uc on channel 15 and Ic on channel 2. Two triples
// rated 5 A and 1 A fail, while adding a third rated 5 A passes.
TEST_F(Checks, AnswerFromTheChannelsOfOneBoard) {
    struct Case {
        const char* name;
        Check check;
        std::vector<Ch> chs;
        WORD board;
        BOOL expected;
    } cases[] = {
        {"freq: AC voltage first", kFreq, {{0, G1Pt, 1, 1}}, 0, 1},
        {"freq: DC first, AC after", kFreq, {{0, G1Exc, 3, 16}, {1, G1Pt, 1, 1}}, 0, 0},
        {"freq: second board", kFreq, {{16, T1High, 1, 1}}, 1, 1},
        {"freq: no group needed", kFreq, {{0, Orphan, 1, 1}}, 0, 1},

        {"exci: two on one generator", kExci, {{0, G1Exc, 3, 16}, {5, G1Exc, 3, 16}}, 0, 1},
        {"exci: one on each generator", kExci, {{0, G1Exc, 3, 16}, {5, G2Exc, 3, 16}}, 0, 0},
        {"exci: not at the excitation position", kExci, {{0, G1Exc, 3, 16}, {5, G1Dc, 3, 16}}, 0, 0},
        {"exci: DC current does not count", kExci, {{0, G1Exc, 3, 16}, {5, G1Exc, 4, 24}}, 0, 0},
        {"exci: group of no unit", kExci, {{0, Orphan, 3, 16}, {5, Orphan, 3, 16}}, 0, 0},
        {"exci: other board", kExci, {{16, G1Exc, 3, 16}, {17, G1Exc, 3, 16}}, 0, 0},

        {"realpwr: Ua and Ia", kRealPwr, {{0, G1Pt, 1, 1}, {4, G1Ct, 2, 5}}, 0, 1},
        {"realpwr: Ua and Ib", kRealPwr, {{0, G1Pt, 1, 1}, {4, G1Ct, 2, 6}}, 0, 0},
        {"realpwr: Uc and Ic", kRealPwr, {{15, G1Pt, 1, 3}, {2, G1Ct, 2, 7}}, 0, 1},
        {"realpwr: two generators", kRealPwr, {{0, G1Pt, 1, 1}, {4, G2Ct, 2, 5}}, 0, 0},
        {"realpwr: a transformer", kRealPwr, {{0, T1High, 1, 1}, {4, T1Ct, 2, 5}}, 0, 0},
        // Codes far beyond the phases set no bit (no shift past the mask).
        {"realpwr: codes beyond the mask", kRealPwr, {{0, G1Pt, 1, 40}, {4, G1Ct, 2, 44}}, 0, 0},

        {"lowexci: Ua Ia, no excitation", kLowExci, {{0, G1Pt, 1, 1}, {4, G1Ct, 2, 5}}, 0, 0},
        {"lowexci: Ua Ia and excitation",
         kLowExci,
         {{0, G1Pt, 1, 1}, {4, G1Ct, 2, 5}, {9, G1Exc, 3, 16}},
         0,
         1},
        {"lowexci: excitation of the other generator",
         kLowExci,
         {{0, G1Pt, 1, 1}, {4, G1Ct, 2, 5}, {9, G2Exc, 3, 16}},
         0,
         0},

        {"trnexci: Ua Ub on one side", kTrnExci, {{0, T1High, 1, 1}, {2, T1High, 1, 2}}, 0, 1},
        {"trnexci: Ub on channel 4", kTrnExci, {{0, T1High, 1, 1}, {4, T1High, 1, 2}}, 0, 0},
        {"trnexci: two sides", kTrnExci, {{0, T1High, 1, 1}, {1, T1Low, 1, 2}}, 0, 0},
        {"trnexci: two transformers", kTrnExci, {{0, T1High, 1, 1}, {1, T2High, 1, 2}}, 0, 0},
        {"trnexci: Ua Uc", kTrnExci, {{0, T1High, 1, 1}, {1, T1High, 1, 3}}, 0, 0},

        {"curerr: 5, 5 and 1 A", kCurErr,
         Join({Triple(0, LineCt, 5.0), Triple(1, T1Ct, 1.0), Triple(3, G1Ct, 5.0)}), 0, 1},
        {"curerr: 5 and 1 A", kCurErr, Join({Triple(0, LineCt, 5.0), Triple(2, T1Ct, 1.0)}), 0, 0},
        {"curerr: one triple", kCurErr, Triple(1, LineCt, 5.0), 0, 0},
        {"curerr: two unrated", kCurErr, Join({Triple(0, LineCt, 0.0), Triple(1, T1Ct, 0.0)}), 0, 0},
        {"curerr: second board", kCurErr, Join({Triple(4, LineCt, 1.0), Triple(7, T1Ct, 1.0)}), 1, 1},
        {"curerr: groups of another board", kCurErr, Join({Triple(4, LineCt, 1.0), Triple(7, T1Ct, 1.0)}), 0,
         0},
    };
    // Copy gives each case the base units and groups without the channels of earlier cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CSCFFile scf;
        ASSERT_TRUE(scf.Copy(&m_scf));
        Put(scf, c.chs);
        EXPECT_EQ((scf.*c.check)(c.board), c.expected);
    }
}

// With this mix on board 0, five checks answer 1. CanCheckTrnExci is left out of that first loop
// because no transformer voltages are placed.
TEST_F(Checks, BoardsThatDoNotExistAnswerZero) {
    Put(m_scf, Join({{{0, G1Pt, 1, 1}, {1, G1Exc, 3, 16}, {2, G1Exc, 3, 16}, {3, G1Ct, 2, 5}},
                     Triple(1, LineCt, 5.0),
                     Triple(2, LineCt, 5.0)}));
    for (Check check : {kFreq, kExci, kLowExci, kRealPwr, kCurErr}) EXPECT_EQ((m_scf.*check)(0), 1);
    for (Check check : {kFreq, kExci, kLowExci, kRealPwr, kTrnExci, kCurErr}) {
        // Board 2 equals the board count, so it lies just past the last board.
        EXPECT_EQ((m_scf.*check)(2), 0);  // board count
        EXPECT_EQ((m_scf.*check)(0xFFFF), 0);
    }
    // A configuration with no boards answers 0 even for board 0.
    CSCFFile empty;
    for (Check check : {kFreq, kExci, kLowExci, kRealPwr, kTrnExci, kCurErr}) EXPECT_EQ((empty.*check)(0), 0);
}

}  // namespace
