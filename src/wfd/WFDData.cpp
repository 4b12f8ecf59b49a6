// CWFDInfo: reading the samples. Kinds 0-2 read one block per board, the
// blocks in step frame by frame; kind 3 reads one stream of frames in blocks
// of 1000. Both end with the type maxima, the RMS list around the trigger,
// the maxima adjustment and the segment list.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "file/BufFile.h"
#include "platform/Heap.h"
#include "platform/HostWindow.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"
#include "wfd/WFDMessages.h"

namespace {

constexpr int kMaxStreams = 8;  // bits of the board mask
constexpr DWORD kBlockFrames = 1000;
constexpr int kMaxRmsCycles = 12;
constexpr float kTwoPi = 6.2831855f;
constexpr std::size_t kDspLenOff = offsetof(REC_HEAD, dwDspLen);

void Send(HWND hWnd, UINT uMsg, WORD code, const std::string& text) {
    if (IsWindow(hWnd)) SendMessageA(hWnd, uMsg, code, reinterpret_cast<LPARAM>(text.c_str()));
}

bool IsAc(const PRNCHNL_INFO& r) {
    return r.bType == CHN_ACU || r.bType == CHN_ACI;
}

WORD Get16(const BYTE* p) {
    WORD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

DWORD Get32(const BYTE* p) {
    DWORD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Tick step between two time counter words, modulo 10000 (bit 15 not counted).
std::int64_t TickStep(WORD from, WORD to) {
    std::int64_t d = static_cast<std::int64_t>(to & 0x7FFF) - (from & 0x7FFF);
    return d < 0 ? d + 10000 : d;
}

}  // namespace

DWORD CWFDInfo::FramesPerCycle(DWORD rate) const {
    double freq = m_scf.GetHead()->dFreq;
    if (!(freq > 0.0) || !std::isfinite(freq)) freq = 50.0;  // no division by zero or by nonsense
    const double v = rate / freq + 0.5;
    return v < 4294967295.0 ? static_cast<DWORD>(v) : 0xFFFFFFFFu;
}

BOOL CWFDInfo::ReadData(HWND hWnd, UINT uMsg, CEvent& evStop) {
    if (!m_bHdrOk || m_bDataRead) return FALSE;
    m_bDataRead = true;
    return m_head.wKind == 3 ? ReadFrameData(hWnd, uMsg, evStop) : ReadBoardData(hWnd, uMsg, evStop);
}

BOOL CWFDInfo::ReadBoardData(HWND hWnd, UINT uMsg, CEvent& evStop) {
    const std::string path = FileName();
    const char* name = FileNameGbk();
    auto fail = [&](WORD code, const std::string& text) {
        Send(hWnd, uMsg, code, text);
        return FALSE;
    };

    const int boards = m_scf.GetCount(5) < kMaxStreams ? m_scf.GetCount(5) : kMaxStreams;
    std::unique_ptr<CBufFile> streams[kMaxStreams];
    std::uint64_t start = m_head.dwDataPos;
    for (int i = 0; i < boards; ++i) {
        if (m_bDspMask & (1u << i)) {
            streams[i] = std::make_unique<CBufFile>();
            if (!streams[i]->OpenRead(path.c_str()))
                return fail(2, wfdmsg::Format(wfdmsg::kDspOpenErr.c_str(), i + 1, name));
            // A block that starts beyond the end of the file reads short at once.
            if (!streams[i]->Seek(static_cast<std::int64_t>(start), 0)) streams[i]->SeekToEnd();
        }
        start += HeadDword(kDspLenOff + 4 * static_cast<std::size_t>(i));
    }
    evStop.ResetEvent();

    // Channels of boards that are not read keep their zero samples.
    auto streamed = [&](const PRNCHNL_INFO& r) { return r.bBoard < boards && streams[r.bBoard]; };
    const float q = (m_head.wKind == 0 || m_head.wKind == 2) ? 1.0f / 16 : 1.0f / 2;
    BOARD_FRAME fr[kMaxStreams];
    DWORD k = 0;
    for (DWORD f = 0; f < m_nFrames; ++f) {
        if (evStop.Lock(0)) return fail(0, wfdmsg::Format(wfdmsg::kStop.c_str(), name));
        for (int i = 0; i < boards; ++i) {
            if (streams[i] && streams[i]->Read(&fr[i], sizeof fr[i]) != sizeof fr[i])
                return fail(2,
                            wfdmsg::Format(wfdmsg::kDspReadErr.c_str(), i + 1, static_cast<long>(f), name));
        }
        BYTE mark = 0;
        WORD status = 0, tick = 0;
        bool have = false;
        for (int i = 0; i < boards; ++i) {
            if (!streams[i]) continue;
            if (!have) {
                if (fr[i].bMark == 0) continue;
                mark = fr[i].bMark;
                status = fr[i].wStatus;
                tick = fr[i].wTick;
                have = true;
            } else if (fr[i].bMark != mark) {
                return fail(2, wfdmsg::Format(wfdmsg::kDspMarkErr.c_str(), i + 1,
                                              static_cast<unsigned long>(f), name));
            }
        }
        if (mark != MARK_AB && mark != MARK_CC && mark != MARK_DD) continue;
        // Only when the file grew after it was measured: keep what fits.
        if (k >= m_nAlloc) break;

        const DWORD rate = mark == MARK_AB ? m_aa.wRateA : mark == MARK_CC ? m_aa.wRateB : m_aa.wRateC;
        const DWORD ppc = FramesPerCycle(rate);
        m_pfrmInfo[k].bMark = mark;
        m_pfrmInfo[k].wStatus = status;
        m_pfrmInfo[k].wTick = tick;
        for (int a = 0; a < nAch; ++a) {
            PRNCHNL_INFO& r = m_pAChnls[a];
            if (!streamed(r)) continue;
            const std::int16_t s = fr[r.bBoard].nAD[r.bIndex % 16];
            if (ppc <= 1 && IsAc(r)) {
                // One value per cycle: an encoded mean square; odd codes carry a 16384 scale.
                const WORD u = static_cast<WORD>(s);
                float x = u * q;
                if (u & 1) x *= 16384.0f;
                r.AValues()[k] = std::sqrt(x) * r.fK;
            } else {
                r.AValues()[k] = s * r.fK;
            }
        }
        for (int d = 0; d < nDch; ++d) {
            PRNCHNL_INFO& r = m_pDChnls[d];
            if (!streamed(r)) continue;
            r.DValues()[k] = static_cast<BYTE>((fr[r.bBoard].dwDigital >> (r.bIndex % 32)) & 1);
        }
        ++k;
    }
    m_nFrames = k;

    // DC offsets of AC channels: the mean of the first cycle, of the frames kept.
    const DWORD ppcA = FramesPerCycle(m_aa.wRateA);
    const DWORD nMean = ppcA < m_nFrames ? ppcA : m_nFrames;
    for (int a = 0; a < nAch; ++a) {
        PRNCHNL_INFO& r = m_pAChnls[a];
        r.fOffset = 0;
        if (!IsAc(r) || nMean == 0) continue;
        float sum = 0;
        for (DWORD j = 0; j < nMean; ++j) sum += r.AValues()[j];
        r.fOffset = sum / static_cast<float>(nMean);
    }

    BYTE curMark = 0;
    DWORD ppc = 0;
    std::int64_t time = 0;
    for (DWORD j = 0; j < m_nFrames; ++j) {
        FRMINFO& fi = m_pfrmInfo[j];
        if (fi.bMark != curMark) {
            curMark = fi.bMark;
            ppc = FramesPerCycle(curMark == MARK_AB   ? m_aa.wRateA
                                 : curMark == MARK_CC ? m_aa.wRateB
                                                      : m_aa.wRateC);
        }
        for (int a = 0; a < nAch; ++a) {
            PRNCHNL_INFO& r = m_pAChnls[a];
            float& v = r.AValues()[j];
            if (ppc > 1 && IsAc(r)) v -= r.fOffset;
            if (std::fabs(v) > r.fMax) r.fMax = std::fabs(v);
        }
        time = j == 0 ? -static_cast<std::int64_t>(m_aa.wPreTime)
                      : time + TickStep(m_pfrmInfo[j - 1].wTick, fi.wTick);
        fi.nTime = static_cast<std::int32_t>(time);
    }
    FinishData(true);
    return TRUE;
}

BOOL CWFDInfo::ReadFrameData(HWND hWnd, UINT uMsg, CEvent& evStop) {
    const std::string path = FileName();
    const char* name = FileNameGbk();
    auto fail = [&](WORD code, const std::string& text) {
        Send(hWnd, uMsg, code, text);
        return FALSE;
    };

    const SFRM_FRAME s = GetSfrm();
    const DLT_FRAME dlt = GetDlt();
    const DWORD frameSize = m_head.wFrmSize;
    std::unique_ptr<BYTE[]> block = HeapAlloc<BYTE>(static_cast<std::size_t>(frameSize) * kBlockFrames);
    if (!block)
        return fail(
            2, wfdmsg::Format(wfdmsg::kBlockAlloc.c_str(), static_cast<int>(frameSize * kBlockFrames), name));

    const std::int64_t PA = 10000 / s.wRateA;
    const std::int64_t PB = 10000 / s.wRateB;
    const bool noTrigger = s.wStartCode == 0xF1 || s.wStartCode == 0xFF00 || s.wStartCode == 0xFFFF;
    std::int64_t t = noTrigger ? 0 : -static_cast<std::int64_t>(s.wPreMs) * 1000;  // µs

    CBufFile file;
    if (!file.OpenRead(path.c_str())) return fail(2, wfdmsg::Format(wfdmsg::kOpenErr.c_str(), name));
    if (!file.Seek(m_head.dwDataPos, 0)) file.SeekToEnd();
    evStop.ResetEvent();

    // Channels that the frames do not hold keep their zero samples.
    const DWORD nAnalog = static_cast<DWORD>(s.wAGroups) * 16;
    const DWORD nWords = s.wDWords;
    const std::size_t digOff = static_cast<std::size_t>(nAnalog) * 2;
    const std::size_t statOff = digOff + nWords * 4;

    BYTE mark = 0;
    std::int64_t P = 0;
    WORD prevTick = 0;
    DWORD done = 0;
    while (done < m_nFrames) {
        if (evStop.Lock(0)) return fail(0, wfdmsg::Format(wfdmsg::kStop.c_str(), name));
        const DWORD n = m_nFrames - done < kBlockFrames ? m_nFrames - done : kBlockFrames;
        const DWORD bytes = n * frameSize;
        if (file.Read(block.get(), bytes) != bytes)
            return fail(2, wfdmsg::Format(wfdmsg::kReadErr.c_str(), static_cast<long>(done), name));
        for (DWORD i = 0; i < n; ++i) {
            const BYTE* frm = block.get() + static_cast<std::size_t>(i) * frameSize;
            const WORD status = Get16(frm + statOff);
            const WORD tick = Get16(frm + statOff + 2);
            const DWORD k = done + i;
            std::int64_t d;
            if (k == 0) {
                // The first frame's step is the one to its successor (a zeroed frame when there is none).
                d = TickStep(tick, Get16(block.get() + frameSize + statOff + 2));
            } else {
                d = TickStep(prevTick, tick);
                t += d * 100;
                if (d * 100 < P / 2) t += P;
            }
            const BYTE newMark = d <= PA ? MARK_AB : d >= PB ? MARK_CC : (mark ? mark : MARK_CC);
            if (newMark != mark) {
                mark = newMark;
                P = mark == MARK_AB ? 1000000 / s.wRateA : 1000000 / s.wRateB;
            }
            prevTick = tick;

            FRMINFO& fi = m_pfrmInfo[k];
            fi.bMark = mark;
            fi.wStatus = status;
            fi.wTick = tick;
            fi.nTime = static_cast<std::int32_t>(t / 100);
            for (int a = 0; a < nAch; ++a) {
                PRNCHNL_INFO& r = m_pAChnls[a];
                if (r.bIndex >= nAnalog) continue;
                const auto raw = static_cast<std::int16_t>(Get16(frm + 2 * r.bIndex));
                const float v = static_cast<float>(raw - dlt.nZero[r.bIndex]) * r.fK;
                r.AValues()[k] = v;
                if (std::fabs(v) > r.fMax) r.fMax = std::fabs(v);
            }
            for (int c = 0; c < nDch; ++c) {
                PRNCHNL_INFO& r = m_pDChnls[c];
                if (r.bIndex / 32u >= nWords) continue;
                const DWORD word = Get32(frm + digOff + 4 * (r.bIndex / 32u));
                r.DValues()[k] = static_cast<BYTE>((word >> (r.bIndex % 32)) & 1);
            }
        }
        done += n;
    }
    m_nFrames = done;
    FinishData(!noTrigger);
    return TRUE;
}

void CWFDInfo::FinishData(bool bRms) {
    m_fMaxACU = m_fMaxACI = m_fMaxDCU = m_fMaxDCI = m_fMaxHF = 0;
    for (int a = 0; a < nAch; ++a) {
        const PRNCHNL_INFO& r = m_pAChnls[a];
        float* m = r.bType == CHN_ACU   ? &m_fMaxACU
                   : r.bType == CHN_ACI ? &m_fMaxACI
                   : r.bType == CHN_DCU ? &m_fMaxDCU
                   : r.bType == CHN_DCI ? &m_fMaxDCI
                   : r.bType == CHN_HF  ? &m_fMaxHF
                                        : nullptr;
        if (m && r.fMax > *m) *m = r.fMax;
    }

    m_nRmsCycles = 0;
    if (bRms) ComputeRms();

    // Small scales are spread tenfold; what is still tiny gets a neutral 1000.
    // The limits are exact decimals, compared in double (0.01f lies below 0.01).
    if (m_fMaxACU < 3.0) m_fMaxACU *= 10;
    if (m_fMaxACI < 0.2) m_fMaxACI *= 10;
    for (float* m : {&m_fMaxDCU, &m_fMaxDCI, &m_fMaxHF})
        if (*m < 0.01) *m *= 10;
    for (float* m : {&m_fMaxACU, &m_fMaxACI, &m_fMaxDCU, &m_fMaxDCI, &m_fMaxHF})
        if (*m < 0.001) *m = 1000.0f;

    BuildSegments();
}

void CWFDInfo::ComputeRms() {
    const std::uint64_t N = FramesPerCycle(m_aa.wRateA);
    if (N == 0) return;
    const std::uint64_t T = std::uint64_t{m_aa.wPreTime} * m_aa.wRateA / 10000;
    std::uint64_t E = T;
    while (E < m_nFrames && m_pfrmInfo[E].bMark == MARK_AB) ++E;
    if (E > T + 10 * N) E = T + 10 * N;
    const std::uint64_t S = E > 12 * N ? E - 12 * N : 0;
    std::uint64_t cycles = (E - S) / N;
    if (cycles > kMaxRmsCycles) cycles = kMaxRmsCycles;
    // A cycle whose closing sample lies past the last kept frame is not computed.
    while (cycles > 0 && S + cycles * N >= m_nFrames) --cycles;
    if (cycles == 0) return;

    // N < m_nFrames here, so the tables are bounded by the samples held.
    const float w = kTwoPi / static_cast<float>(N);
    std::vector<double> sn(N + 1), cs(N + 1);
    for (std::uint64_t k = 0; k <= N; ++k) {
        sn[k] = std::sin(static_cast<double>(k) * w);
        cs[k] = std::cos(static_cast<double>(k) * w);
    }
    for (std::uint64_t m = 0; m < cycles; ++m) {
        for (int a = 0; a < nAch; ++a) {
            PRNCHNL_INFO& r = m_pAChnls[a];
            if (!IsAc(r)) continue;
            const float* x = r.AValues() + S + m * N;
            double re = 0, im = 0;
            for (std::uint64_t k = 1; k < N; ++k) {
                re += x[k] * cs[k];
                im += x[k] * sn[k];
            }
            re = x[0] + x[N] + 2 * re;
            im = 2 * im;
            const double rn = re / static_cast<double>(N), in = im / static_cast<double>(N);
            r.fRms[m] = static_cast<float>(std::sqrt((rn * rn + in * in) / 2));
        }
    }
    m_nRmsCycles = static_cast<BYTE>(cycles);
}
