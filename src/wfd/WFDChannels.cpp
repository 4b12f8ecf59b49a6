// CWFDInfo: the channel set-up. Which channels are printed, in which order,
// under which title, with which units and factors, and how many frames.
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/Heap.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"
#include "wfd/WFDMessages.h"

namespace {

constexpr std::size_t kMaxAch = 16;
constexpr std::size_t kMaxDch = 32;
constexpr std::size_t kBoardFrameSize = sizeof(BOARD_FRAME);
// Header offsets of the per-board tables; boards past the fifth continue the formulas.
constexpr std::size_t kDspDataLenOff = offsetof(REC_HEAD, wDspDataLen);
constexpr std::size_t kDspLenOff = offsetof(REC_HEAD, dwDspLen);

// Type bit of a configuration channel type (1..5), 0 for the others.
BYTE TypeBit(BYTE chnlType) {
    switch (chnlType) {
        case 1:
            return CHN_ACU;
        case 2:
            return CHN_ACI;
        case 3:
            return CHN_DCU;
        case 4:
            return CHN_DCI;
        case 5:
            return CHN_HF;
        default:
            return 0;
    }
}

template <std::size_t N>
void SetText(char (&field)[N], const char* text, std::size_t maxLen) {
    std::memset(field, 0, N);
    std::size_t n = strnlen(text, maxLen);
    if (n > N - 1) n = N - 1;
    std::memcpy(field, text, n);
}

// Makes the table of the first `count` channels of `chans`, each record with
// its own buffer of `frames` samples, and has `fill` describe channel
// chans[i] in record i. No table when `count` is 0. On a failed allocation
// `err` gets the message; the records filled so far stay.
template <class Sample, std::size_t N, class TableError, class MemError, class Fill>
bool MakeChannels(std::unique_ptr<PRNCHNL_INFO[]>& table, std::array<HeapArray<Sample>, N>& mem,
                  const std::vector<WORD>& chans, int count, DWORD frames, std::string& err,
                  TableError tableError, MemError memError, Fill fill) {
    if (count <= 0) return true;
    table = HeapAlloc<PRNCHNL_INFO>(static_cast<std::size_t>(count));
    if (!table) {
        err = tableError();
        return false;
    }
    for (int i = 0; i < count; ++i) {
        PRNCHNL_INFO& rec = table[i];
        mem[static_cast<std::size_t>(i)] = HeapZeroed<Sample>(frames);
        if (!mem[static_cast<std::size_t>(i)]) {
            err = memError(i);
            return false;
        }
        rec.lpMem = mem[static_cast<std::size_t>(i)].get();
        fill(rec, chans[static_cast<std::size_t>(i)]);
    }
    return true;
}

// Unit by magnitude: milli below or at 0.1, kilo at or above 1000. The
// multiplier is a double so that scaled factors round only once, to float.
struct ScaledUnit {
    const char* szUnit;
    double dMul;
};
ScaledUnit ByMagnitude(double r, bool bVolt) {
    if (r <= 0.1) return {bVolt ? "mV" : "mA", 1000.0};
    if (r < 1000) return {bVolt ? "V" : "A", 1.0};
    return {bVolt ? "kV" : "kA", 0.001};
}

// Secondary unit and multiplier of an analog channel.
void SetSecondary(PRNCHNL_INFO& rec, const CHNL_STRUCT& ch) {
    rec.fSecMul = 1.0f;
    const double r = std::fabs(ch.dRated);
    switch (ch.bType) {
        case 1:
            SetText(rec.szSecUnit, "V", 7);
            break;
        case 2:
            SetText(rec.szSecUnit, "A", 7);
            break;
        case 3:
        case 4: {
            const ScaledUnit u = ByMagnitude(r, ch.bType == 3);
            SetText(rec.szSecUnit, u.szUnit, 7);
            rec.fSecMul = static_cast<float>(u.dMul);
            break;
        }
        case 5:
            SetText(rec.szSecUnit, "V", 7);
            break;
        default:
            break;
    }
}

// Primary factors and unit from the group that owns the channel.
void SetPrimary(PRNCHNL_INFO& rec, const CHNL_STRUCT& ch, const UNIT2_STRUCT* g) {
    rec.fPriA = 1.0f;
    rec.fPriB = 1.0f;
    rec.fPriC = 0.0f;
    if (!g) {
        std::memcpy(rec.szPriUnit, rec.szSecUnit, sizeof rec.szPriUnit);
        return;
    }
    switch (g->bType) {
        case 1:
        case 2:
            rec.fPriA = static_cast<float>(g->dRatio * 0.001);
            SetText(rec.szPriUnit, g->bType == 1 ? "kV" : "kA", 7);
            break;
        case 3:
        case 4: {
            const double ratio = g->dDcRatio, k = g->dDcK, b = g->dDcB;
            if (g->bUserUnit) {
                rec.fPriA = static_cast<float>(ratio);
                rec.fPriB = static_cast<float>(k);
                rec.fPriC = static_cast<float>(b);
                char unit[sizeof g->szUnit];
                std::memcpy(unit, g->szUnit, sizeof unit);
                SetText(rec.szPriUnit, unit, 7);
                break;
            }
            const double v = std::fabs(k * ch.dRated * ratio + b);
            const ScaledUnit u = ByMagnitude(v, g->bType == 3);
            rec.fPriA = static_cast<float>(ratio * u.dMul);
            rec.fPriB = static_cast<float>(k);
            rec.fPriC = static_cast<float>(b * u.dMul);
            SetText(rec.szPriUnit, u.szUnit, 7);
            break;
        }
        case 5:
            SetText(rec.szPriUnit, "V", 7);
            break;
        default:
            break;
    }
}

}  // namespace

BOOL CWFDInfo::ListChannels(bool bKind3, std::vector<WORD>& achs, std::vector<WORD>& dchs) {
    // Once per reader, from a clean state.
    if (!m_pInfo || m_pAChnls || m_pDChnls || m_pfrmInfo) return FALSE;
    m_bDspMask = 0;
    m_bChnTypes = 0;
    nAch = 0;
    nDch = 0;
    std::memset(m_szTitle, 0, sizeof m_szTitle);
    m_strError.clear();
    if (m_pInfo->bKind != 0 && m_pInfo->bKind != 1) return FALSE;
    const RODAVEvoINFO& task = *m_pInfo;
    const char* name = FileNameGbk();
    auto addA = [&](WORD n) {
        const CHNL_STRUCT* ch = m_scf.GetAChnl(n);
        if (!ch) return;  // beyond the configuration's table: no record, left out
        achs.push_back(n);
        m_bChnTypes |= TypeBit(ch->bType);
        if (!bKind3 && n / 16 < 8) m_bDspMask |= static_cast<BYTE>(1u << (n / 16));
    };
    auto addD = [&](WORD n) {
        if (!m_scf.GetDChnl(n)) return;
        dchs.push_back(n);
        m_bChnTypes |= CHN_DIG;
        if (!bKind3 && n / 32 < 8) m_bDspMask |= static_cast<BYTE>(1u << (n / 32));
    };

    if (task.bKind == 0 && task.idxType == 1 && !bKind3) {
        const DWORD b = task.idx;
        SetText(m_szTitle, wfdmsg::Format(wfdmsg::kBoardTitle.c_str(), static_cast<int>(b + 1)).c_str(),
                sizeof m_szTitle);
        if (b < 8) m_bDspMask |= static_cast<BYTE>(1u << b);
        // Channels of a board that the configuration has; a board beyond it lists none.
        if (task.chnType & 1) {
            for (std::uint64_t n = std::uint64_t{b} * 16; n < std::uint64_t{b} * 16 + 16 && n < 0x10000;
                 ++n) {
                const CHNL_STRUCT* ch = m_scf.GetAChnl(static_cast<int>(n));
                if (ch && ch->bUsed) addA(static_cast<WORD>(n));
            }
        }
        if (task.chnType & 2) {
            for (std::uint64_t n = std::uint64_t{b} * 32; n < std::uint64_t{b} * 32 + 32 && n < 0x10000;
                 ++n) {
                const CHNL_STRUCT* ch = m_scf.GetDChnl(static_cast<int>(n));
                if (ch && ch->bUsed) addD(static_cast<WORD>(n));
            }
        }
    } else if (task.bKind == 0 && task.idxType == 2) {
        const DWORD id = task.idx;
        const UNIT1_STRUCT* u1 = m_scf.GetUnit1(id);
        const UNIT2_STRUCT* u2 = u1 ? nullptr : m_scf.GetUnit2(id);
        if (!u1 && !u2) {
            m_strError = wfdmsg::Format(wfdmsg::kNoUnit.c_str(), name);
            return FALSE;
        }
        SetText(m_szTitle, u1 ? u1->szName : u2->szName, u1 ? sizeof u1->szName : sizeof u2->szName);
        std::vector<WORD> a, d;
        if (task.chnType & 1) {
            if (u1) {
                m_scf.GetAChnlsOnU1(id, a);
                if (u1->bType == 2) m_scf.GetAChnlsOnU1(U1Get<DWORD, U1_LINE_BUS_ID>(*u1), a);
            } else {
                m_scf.GetAChnlsOnU2(id, a);
                if (u2->bType == 2) m_scf.GetAChnlsOnU2(u2->dwRefU2ID, a);
            }
        }
        if (task.chnType & 2) {
            if (u1)
                m_scf.GetDChnlsOnU1(id, d);
            else
                m_scf.GetDChnlsOnU2(id, d);
        }
        for (WORD n : a) addA(n);
        for (WORD n : d) addD(n);
    } else if (task.bKind == 1) {
        const UNIT1_STRUCT* u1 = m_scf.GetUnit1(task.chn.ID);
        const UNIT2_STRUCT* u2 = u1 ? nullptr : m_scf.GetUnit2(task.chn.ID);
        if (u1)
            SetText(m_szTitle, u1->szName, sizeof u1->szName);
        else if (u2)
            SetText(m_szTitle, u2->szName, sizeof u2->szName);
        else
            SetText(m_szTitle, wfdmsg::kUserTitle.c_str(), sizeof m_szTitle);
        // Counts beyond the task record's lists are taken as the list sizes.
        const std::size_t nAC = task.chn.nAC < kMaxAch ? task.chn.nAC : kMaxAch;
        const std::size_t nDC = task.chn.nDC < kMaxDch ? task.chn.nDC : kMaxDch;
        for (std::size_t i = 0; i < nAC; ++i) addA(task.chn.wAC[i]);
        for (std::size_t i = 0; i < nDC; ++i) addD(task.chn.wDC[i]);
    }
    return TRUE;
}

BOOL CWFDInfo::AllocChannels(const std::vector<WORD>& achs, const std::vector<WORD>& dchs, bool bKind3) {
    const char* name = FileNameGbk();
    // A header may claim more frames than the file holds; the reading then
    // fails on the first short frame, so no more frames than the file can
    // hold (plus the failing one) are ever allocated.
    m_nAlloc = m_nFrames;
    if (!bKind3) {
        const std::uint64_t avail = static_cast<std::uint64_t>(m_nFileSize) - m_head.dwDataPos;
        const std::uint64_t cap = avail / kBoardFrameSize + 1;
        if (m_nAlloc > cap) m_nAlloc = static_cast<DWORD>(cap);
    }
    m_pfrmInfo = HeapZeroed<FRMINFO>(m_nAlloc);
    if (!m_pfrmInfo) {
        m_strError = wfdmsg::Format(wfdmsg::kFrmInfoAlloc.c_str(),
                                    static_cast<long>(m_nAlloc * sizeof(FRMINFO)), name);
        return FALSE;
    }

    static_assert(std::tuple_size_v<decltype(m_aMem)> == kMaxAch &&
                  std::tuple_size_v<decltype(m_dMem)> == kMaxDch);
    nAch = static_cast<BYTE>(achs.size() < kMaxAch ? achs.size() : kMaxAch);
    nDch = static_cast<BYTE>(dchs.size() < kMaxDch ? dchs.size() : kMaxDch);

    // A channel's place: the board and the index on it, or for kind 3 the
    // recording's own channel number.
    auto place = [bKind3](PRNCHNL_INFO& rec, const CHNL_STRUCT& ch, WORD n, int perBoard) {
        SetText(rec.szName, ch.szName, sizeof ch.szName);
        rec.bBoard = bKind3 ? 0 : static_cast<BYTE>(n / perBoard);
        rec.bIndex = bKind3 ? static_cast<BYTE>(n & 0xFF) : static_cast<BYTE>(n % perBoard);
    };
    const bool analogOk = MakeChannels(
        m_pAChnls, m_aMem, achs, nAch, m_nAlloc, m_strError,
        [&] { return wfdmsg::Format(wfdmsg::kAChnlsAlloc.c_str(), static_cast<int>(nAch), name); },
        [&](int i) {
            return wfdmsg::Format(wfdmsg::kAMemAlloc.c_str(), i,
                                  static_cast<long>(std::uint64_t{m_nAlloc} * sizeof(float)), name);
        },
        [&](PRNCHNL_INFO& rec, WORD n) {
            const CHNL_STRUCT& ch = *m_scf.GetAChnl(n);
            place(rec, ch, n, SCF_ACHNL_PER_DSP);
            rec.bType = TypeBit(ch.bType);
            rec.fK = static_cast<float>(m_scf.GetK_Sto2(n));
            SetSecondary(rec, ch);
            SetPrimary(rec, ch, m_scf.GetUnit2(&ch));
        });
    if (!analogOk) return FALSE;
    const bool digitalOk = MakeChannels(
        m_pDChnls, m_dMem, dchs, nDch, m_nAlloc, m_strError,
        [&] { return wfdmsg::Format(wfdmsg::kDChnlsAlloc.c_str(), static_cast<int>(nDch), name); },
        [&](int i) {
            return wfdmsg::Format(wfdmsg::kDMemAlloc.c_str(), i, static_cast<unsigned long>(m_nAlloc), name);
        },
        [&](PRNCHNL_INFO& rec, WORD n) {
            place(rec, *m_scf.GetDChnl(n), n, SCF_DCHNL_PER_DSP);
            rec.bType = CHN_DIG;
        });
    if (!digitalOk) return FALSE;
    if (nAch + nDch == 0) {
        m_strError = wfdmsg::Format(wfdmsg::kNoChannel.c_str(), name);
        return FALSE;
    }
    return TRUE;
}

BOOL CWFDInfo::SetupChannels() {
    std::vector<WORD> achs, dchs;
    if (!ListChannels(false, achs, dchs)) return FALSE;
    const char* name = FileNameGbk();
    const WORD boards = m_scf.GetCount(SCF_CNT_DSP);

    if (m_bDspMask == 0) {
        m_strError = wfdmsg::Format(wfdmsg::kNoDspMask.c_str(), name);
        return FALSE;
    }
    bool taken = false;
    DWORD minLen = 0;
    for (int i = 0; i < boards && i < 8; ++i) {
        if (!(m_bDspMask & (1u << i))) continue;
        if (HeadWord(kDspDataLenOff + 2 * i) == 0) {
            m_strError = wfdmsg::Format(wfdmsg::kDspLenZero.c_str(), i + 1, name);
            return FALSE;
        }
        const DWORD len = HeadDword(kDspLenOff + 4 * i);
        if (!taken || len < minLen) minLen = len;
        taken = true;
    }
    if (!taken || minLen == 0) {
        m_strError = wfdmsg::Format(wfdmsg::kMinLenZero.c_str(), name);
        return FALSE;
    }
    m_nFrames = minLen / kBoardFrameSize;
    return AllocChannels(achs, dchs, false);
}

BOOL CWFDInfo::SetupChannels3() {
    std::vector<WORD> achs, dchs;
    if (!ListChannels(true, achs, dchs)) return FALSE;

    const SFRM_FRAME s = GetSfrm();
    const DWORD frameSize = Kind3FrameSize(s.wAGroups, s.wDWords);
    const DWORD dataLen = static_cast<DWORD>(m_nFileSize) - m_head.dwDataPos;
    if (dataLen < frameSize) {
        m_strError = wfdmsg::Format(wfdmsg::kMinLen.c_str(), static_cast<int>(dataLen), FileNameGbk());
        return FALSE;
    }
    m_nFrames = dataLen / frameSize - 1;
    return AllocChannels(achs, dchs, true);
}
