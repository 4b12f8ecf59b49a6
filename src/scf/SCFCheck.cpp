// Analysis capability checks: what the channels of one analog board allow.
#include <array>

#include "scf/SCFFile.h"

namespace {

constexpr BYTE kU1Transformer = 3, kU1Generator = 4;
constexpr BYTE kChAcU = 1, kChAcI = 2, kChDcU = 3;
constexpr BYTE kPosExcitation = 5;
constexpr BYTE kCurrentTriple = 2;
constexpr int kMaxGenerators = 16, kMaxTransformers = 3;
constexpr int kTrnExciChnls = 3, kTrmSides = 3;

// Per-unit bookkeeping: a small table found by unit ID, a new ID taking the
// first free entry; when the table is full further units are not counted.
template <class T, int N>
class CUnitTable {
public:
    T* Find(DWORD id) {
        for (auto& e : m_e) {
            if (e.id == id) return &e.v;
            if (e.id == 0) {
                e.id = id;
                return &e.v;
            }
        }
        return nullptr;
    }

private:
    struct Entry {
        DWORD id = 0;
        T v{};
    };
    std::array<Entry, N> m_e{};
};

struct GenTally {
    DWORD uMask = 0;  // bit (phase - 1) per voltage channel
    DWORD iMask = 0;  // bit (phase - 5) per current channel
    int nExci = 0;    // excitation DC voltage channels
};

// Bit `phase - base` of a 32-bit mask; a phase code outside it sets nothing.
DWORD PhaseBit(BYTE phase, int base) {
    const int bit = phase - base;
    return bit >= 0 && bit < 32 ? DWORD{1} << bit : 0;
}

// A channel counts for a unit of `kind` when its group and the group's unit
// exist and the unit is of that kind.
struct Owner {
    const UNIT2_STRUCT* grp = nullptr;
    const UNIT1_STRUCT* unit = nullptr;
    explicit operator bool() const { return unit != nullptr; }
};
Owner OwnerOf(const CSCFFile& scf, const CHNL_STRUCT& ch, BYTE kind) {
    const UNIT2_STRUCT* grp = scf.GetUnit2(ch.dwU2ID);
    if (!grp) return {};
    const UNIT1_STRUCT* unit = scf.GetUnit1(grp->dwU1ID);
    if (!unit || unit->bType != kind) return {};
    return {grp, unit};
}

// Shared walk of the loss-of-excitation and active-power checks.
BOOL GenPhasePair(const CSCFFile& scf, const CHNL_STRUCT* ch, bool needExci) {
    CUnitTable<GenTally, kMaxGenerators> gens;
    for (int i = 0; i < SCF_ACHNL_PER_DSP; ++i) {
        const Owner o = OwnerOf(scf, ch[i], kU1Generator);
        if (!o) continue;
        GenTally* t = gens.Find(o.unit->dwID);
        if (!t) continue;
        if (ch[i].bType == kChAcU) t->uMask |= PhaseBit(ch[i].bPhase, 1);
        if (ch[i].bType == kChAcI) t->iMask |= PhaseBit(ch[i].bPhase, 5);
        if (needExci && ch[i].bType == kChDcU && o.grp->bPos == kPosExcitation) ++t->nExci;
        if ((t->uMask & t->iMask) && (!needExci || t->nExci)) return 1;
    }
    return 0;
}

}  // namespace

const CHNL_STRUCT* CSCFFile::BoardAChnls(WORD board) const {
    // The table's size is checked too: the header is open to callers.
    if (board >= m_head.bADSPCount || !m_pAChnl || (board + 1) * SCF_ACHNL_PER_DSP > m_nAChnlCap)
        return nullptr;
    return m_pAChnl.get() + board * SCF_ACHNL_PER_DSP;
}

BOOL CSCFFile::CanCheckFreq(WORD board) const {
    const CHNL_STRUCT* ch = BoardAChnls(board);
    return ch && ch[0].bType == kChAcU ? 1 : 0;
}

BOOL CSCFFile::CanCheckExci(WORD board) const {
    const CHNL_STRUCT* ch = BoardAChnls(board);
    if (!ch) return 0;
    CUnitTable<int, kMaxGenerators> gens;
    for (int i = 0; i < SCF_ACHNL_PER_DSP; ++i) {
        if (ch[i].bType != kChDcU) continue;
        const Owner o = OwnerOf(*this, ch[i], kU1Generator);
        if (!o || o.grp->bPos != kPosExcitation) continue;
        int* n = gens.Find(o.unit->dwID);
        if (n && ++*n >= 2) return 1;
    }
    return 0;
}

BOOL CSCFFile::CanCheckLowExci(WORD board) const {
    const CHNL_STRUCT* ch = BoardAChnls(board);
    return ch ? GenPhasePair(*this, ch, true) : 0;
}

BOOL CSCFFile::CanCheckRealPwr(WORD board) const {
    const CHNL_STRUCT* ch = BoardAChnls(board);
    return ch ? GenPhasePair(*this, ch, false) : 0;
}

BOOL CSCFFile::CanCheckTrnExci(WORD board) const {
    const CHNL_STRUCT* ch = BoardAChnls(board);
    if (!ch) return 0;
    CUnitTable<std::array<DWORD, kTrmSides>, kMaxTransformers> trms;
    for (int i = 0; i < kTrnExciChnls; ++i) {
        if (ch[i].bType != kChAcU) continue;
        const Owner o = OwnerOf(*this, ch[i], kU1Transformer);
        if (!o || o.grp->bPos >= kTrmSides) continue;
        auto* sides = trms.Find(o.unit->dwID);
        if (!sides) continue;
        DWORD& m = (*sides)[o.grp->bPos];
        m |= PhaseBit(ch[i].bPhase, 1);
        if ((m & 3) == 3) return 1;
    }
    return 0;
}

BOOL CSCFFile::CanCheckCurErr(WORD board) const {
    if (!BoardAChnls(board)) return 0;
    constexpr int kGroups = SCF_ACHNL_PER_DSP / 4;
    std::array<double, kGroups> rated{};
    int n = 0;
    for (int j = 0; j < kGroups; ++j) {
        const int g = kGroups * board + j;
        if (GetChnlGroupType(g) != kCurrentTriple) continue;
        rated[j] = m_pAChnl[4 * g].dRated;
        ++n;
    }
    if (n < 2) return 0;
    for (int j = 0; j < kGroups; ++j)
        for (int m = j + 1; m < kGroups; ++m)
            if (rated[j] != 0.0 && rated[j] == rated[m]) return 1;
    return 0;
}
