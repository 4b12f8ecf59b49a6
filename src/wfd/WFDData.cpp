// CWFDInfo: reading the samples. Kinds 0-2 read one block per board, the
// blocks in step, many frames at a time; kind 3 reads one stream of frames in
// blocks of 1000. The samples are decoded channel by channel. Both end with the type maxima, the RMS list
// around the trigger, the maxima adjustment and the segment list.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "file/BufFile.h"
#include "platform/Heap.h"
#include "platform/PagesAhead.h"
#include "task/PrintTask.h"
#include "wfd/BoardColumns.h"
#include "wfd/WFDInfo.h"
#include "wfd/WFDMessages.h"

namespace {

constexpr int kMaxStreams = 8;  // bits of the board mask
constexpr DWORD kBlockFrames = 1000;
constexpr int kMaxRmsCycles = 12;
constexpr float kTwoPi = 6.2831855f;
constexpr std::size_t kDspLenOff = offsetof(REC_HEAD, dwDspLen);

bool IsAc(const PRNCHNL_INFO& r) {
    return r.bType == CHN_ACU || r.bType == CHN_ACI;
}

WORD Get16(const BYTE* p) {
    WORD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Tick step between two time counter words, modulo 10000 (bit 15 not counted).
std::int64_t TickStep(WORD from, WORD to) {
    std::int64_t d = static_cast<std::int64_t>(to & 0x7FFF) - (from & 0x7FFF);
    return d < 0 ? d + 10000 : d;
}

// Board frames read at once from each board: past a stream's 32768-byte
// buffer, so that the block comes straight from the file.
constexpr DWORD kBoardBlockFrames = 1560;
constexpr std::size_t kBoardBlockBytes = kBoardBlockFrames * sizeof(BOARD_FRAME);

// Decodes the frames kept from blocks of board frames straight into the
// channel buffers, channel by channel. The DC offsets of the AC channels are
// the mean of the first cycle of frames kept: until a cycle is there the
// samples are stored as read and settled (offset removed, magnitude counted)
// once the offsets are known; after that each sample is settled as it is
// decoded. Offsets and maxima reach the channel records only in Finish, so a
// reading that fails leaves them as they were.
class BoardDecoder {
public:
    BoardDecoder(CWFDInfo& info, float q, DWORD ppcAB, DWORD ppcCC, DWORD ppcDD)
        : m_info(info), m_q(q), m_ppcAB(ppcAB), m_ppcCC(ppcCC), m_ppcDD(ppcDD) {}

    // Analog record a, digital record d: their samples lie in this board block.
    void AddAnalog(int a, const BYTE* boardBlock) {
        const PRNCHNL_INFO& r = m_info.m_pAChnls[a];
        m_analog[m_nAnalog++] = {a, boardBlock + offsetof(BOARD_FRAME, nAD) + 2 * (r.bIndex % 16), IsAc(r),
                                 r.fMax, 0.0f};
    }
    void AddDigital(int d, const BYTE* boardBlock) {
        // The board's place among those with digital inputs chosen: its words
        // are gathered once a block, whatever the order of the inputs.
        int board = 0;
        while (board < m_nWordBoards && m_wordBoard[board] != boardBlock) ++board;
        if (board == m_nWordBoards) m_wordBoard[m_nWordBoards++] = boardBlock;
        m_digital[m_nDigital++] = {d, boardBlock + offsetof(BOARD_FRAME, dwDigital),
                                   static_cast<unsigned>(m_info.m_pDChnls[d].bIndex % 32), board};
    }

    // A new block; its kept frames become frames k, k + 1, ...
    void BeginBlock(DWORD k) {
        m_k0 = k;
        m_nKeep = 0;
        m_anyMeanSquare = false;
        m_nMeanSquare = 0;
        for (const BYTE*& from : m_wordsFrom) from = nullptr;
    }
    // Frame i of the block is kept with this mark.
    void Keep(DWORD i, BYTE mark) {
        const bool ms = MeanSquare(mark);
        m_keep[m_nKeep] = i;
        m_meanSquare[m_nKeep] = ms;
        m_anyMeanSquare = m_anyMeanSquare || ms;
        m_nMeanSquare += ms;
        ++m_nKeep;
    }
    // Decodes the block's kept frames; settles what can be settled.
    void EndBlock() {
        for (int c = 0; c < m_nAnalog; ++c) DecodeAnalog(m_analog[c]);
        for (int c = 0; c < m_nDigital; ++c) DecodeDigital(m_digital[c]);
        const DWORD kept = m_k0 + m_nKeep;
        if (!m_offsetsKnown && kept >= m_ppcAB) {
            Offsets(m_ppcAB);
            Settle(0, kept);
        }
    }
    // After the last block, with the frames kept: the offsets (from fewer
    // frames when not a cycle was kept), and offsets and maxima to the records.
    void Finish(DWORD frames) {
        if (!m_offsetsKnown) {
            Offsets(m_ppcAB < frames ? m_ppcAB : frames);
            Settle(0, frames);
        }
        for (int a = 0; a < m_info.nAch; ++a) m_info.m_pAChnls[a].fOffset = 0;
        for (int c = 0; c < m_nAnalog; ++c) {
            PRNCHNL_INFO& r = m_info.m_pAChnls[m_analog[c].rec];
            r.fOffset = m_analog[c].offset;
            r.fMax = m_analog[c].max;
        }
    }

private:
    struct Analog {
        int rec;
        const BYTE* src;  // the sample in the block's first frame
        bool ac;
        float max;
        float offset;
    };
    struct Digital {
        int rec;
        const BYTE* src;  // the digital word in the block's first frame
        unsigned bit;
        int board;  // index into m_words
    };

    static std::int16_t Sample(const BYTE* p) {
        std::int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    bool MeanSquare(BYTE mark) const {
        return (mark == MARK_AB ? m_ppcAB : mark == MARK_CC ? m_ppcCC : m_ppcDD) <= 1;
    }
    // The kept frames of the block follow each other.
    bool Contiguous() const { return m_nKeep > 0 && m_keep[m_nKeep - 1] - m_keep[0] == m_nKeep - 1; }

    void DecodeAnalog(Analog& c) {
        const float fK = m_info.m_pAChnls[c.rec].fK;
        float* out = m_info.m_pAChnls[c.rec].AValues() + m_k0;
        const bool settled = m_offsetsKnown;
        float* const max = settled ? &c.max : nullptr;
        if (Contiguous() && !(c.ac && m_anyMeanSquare)) {
            // The common case: a run of frames, every sample linear.
            const BYTE* src = c.src + m_keep[0] * sizeof(BOARD_FRAME);
            wfd::detail::DecodeLinear(src, sizeof(BOARD_FRAME), m_nKeep, fK, c.ac && settled, c.offset, out,
                                      max);
            return;
        }
        if (Contiguous() && c.ac && m_nMeanSquare == m_nKeep) {
            // A run of frames of a D segment: every sample a mean square.
            const BYTE* src = c.src + m_keep[0] * sizeof(BOARD_FRAME);
            wfd::detail::DecodeMeanSquares(src, sizeof(BOARD_FRAME), m_nKeep, m_q, fK, out, max);
            return;
        }
        for (DWORD j = 0; j < m_nKeep; ++j) {
            const std::int16_t s = Sample(c.src + m_keep[j] * sizeof(BOARD_FRAME));
            float v;
            if (c.ac && m_anyMeanSquare && m_meanSquare[j]) {
                // One value per cycle: an encoded mean square; odd codes carry a 16384 scale.
                v = wfd::detail::MeanSquareValue(static_cast<WORD>(s), m_q, fK);
            } else {
                v = wfd::detail::LinearValue(s, fK, settled && c.ac, c.offset);
            }
            out[j] = v;
            if (settled) wfd::detail::CountMax(c.max, v);
        }
    }

    void DecodeDigital(const Digital& c) {
        BYTE* out = m_info.m_pDChnls[c.rec].DValues() + m_k0;
        if (Contiguous()) {
            // The board's digital words side by side, once a block for all its inputs.
            const BYTE* src = c.src + m_keep[0] * sizeof(BOARD_FRAME);
            DWORD* const words = m_words[c.board];
            if (src != m_wordsFrom[c.board]) {
                for (DWORD j = 0; j < m_nKeep; ++j)
                    std::memcpy(&words[j], src + j * sizeof(BOARD_FRAME), sizeof(DWORD));
                m_wordsFrom[c.board] = src;
            }
            wfd::detail::DecodeBits(reinterpret_cast<const BYTE*>(words), sizeof(DWORD), m_nKeep, c.bit, out);
            return;
        }
        for (DWORD j = 0; j < m_nKeep; ++j) {
            DWORD word;
            std::memcpy(&word, c.src + m_keep[j] * sizeof(BOARD_FRAME), sizeof word);
            out[j] = static_cast<BYTE>((word >> c.bit) & 1);
        }
    }

    // The mean of the first n samples of every AC channel, in single precision.
    void Offsets(DWORD n) {
        for (int c = 0; c < m_nAnalog; ++c) {
            Analog& a = m_analog[c];
            a.offset = 0;
            if (!a.ac || n == 0) continue;
            const float* v = m_info.m_pAChnls[a.rec].AValues();
            float sum = 0;
            for (DWORD j = 0; j < n; ++j) sum += v[j];
            a.offset = sum / static_cast<float>(n);
        }
        m_offsetsKnown = true;
    }

    // Frames [from, to) stored as read: offsets removed (AC channels outside
    // mean-square segments), magnitudes counted.
    void Settle(DWORD from, DWORD to) {
        const FRMINFO* fi = m_info.m_pfrmInfo.get();
        for (int c = 0; c < m_nAnalog; ++c) {
            Analog& a = m_analog[c];
            float* v = m_info.m_pAChnls[a.rec].AValues();
            for (DWORD j = from; j < to; ++j) {
                if (a.ac && !MeanSquare(fi[j].bMark)) v[j] -= a.offset;
                wfd::detail::CountMax(a.max, v[j]);
            }
        }
    }

    CWFDInfo& m_info;
    const float m_q;
    const DWORD m_ppcAB, m_ppcCC, m_ppcDD;
    Analog m_analog[16];
    int m_nAnalog = 0;
    Digital m_digital[32];
    int m_nDigital = 0;
    bool m_offsetsKnown = false;
    DWORD m_k0 = 0;
    DWORD m_nKeep = 0;
    bool m_anyMeanSquare = false;
    DWORD m_nMeanSquare = 0;  // kept frames in mean-square segments
    DWORD m_keep[kBoardBlockFrames];
    // The digital words of the block's kept frames, by board, and where in
    // the block each board's were gathered from (null: not yet this block).
    DWORD m_words[kMaxStreams][kBoardBlockFrames];
    const BYTE* m_wordsFrom[kMaxStreams] = {};
    const BYTE* m_wordBoard[kMaxStreams] = {};  // the board blocks, by index
    int m_nWordBoards = 0;
    bool m_meanSquare[kBoardBlockFrames];
};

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
    auto fail = [&](WORD code, const std::string& text) { return wfdmsg::Fail(hWnd, uMsg, code, text); };

    const int boards = m_scf.GetCount(SCF_CNT_DSP) < kMaxStreams ? m_scf.GetCount(SCF_CNT_DSP) : kMaxStreams;
    std::unique_ptr<CBufFile> streams[kMaxStreams];
    std::uint64_t start = m_head.dwDataPos;
    for (int i = 0; i < boards; ++i) {
        if (m_bDspMask & (1u << i)) {
            streams[i] = std::make_unique<CBufFile>();
            if (!streams[i]->OpenRead(path.c_str()))
                return fail(PRN_MSG_ERROR, wfdmsg::Format(wfdmsg::kDspOpenErr.c_str(), i + 1, name));
            // A block that starts beyond the end of the file reads short at once.
            if (!streams[i]->Seek(static_cast<std::int64_t>(start), 0)) streams[i]->SeekToEnd();
        }
        start += HeadDword(kDspLenOff + 4 * static_cast<std::size_t>(i));
    }
    evStop.ResetEvent();

    // Channels of boards that are not read keep their zero samples.
    auto streamed = [&](const PRNCHNL_INFO& r) { return r.bBoard < boards && streams[r.bBoard]; };
    const float q = (m_head.wKind == 0 || m_head.wKind == 2) ? 1.0f / 16 : 1.0f / 2;
    const DWORD ppcAB = FramesPerCycle(RateOfMark(MARK_AB));
    const DWORD ppcCC = FramesPerCycle(RateOfMark(MARK_CC));
    const DWORD ppcDD = FramesPerCycle(RateOfMark(MARK_DD));

    // The boards read, in board order, and a block of frames of each. Should
    // the blocks not be had, frames are read one at a time.
    int open[kMaxStreams];
    int nOpen = 0;
    for (int i = 0; i < boards; ++i)
        if (streams[i]) open[nOpen++] = i;
    BYTE oneFrame[kMaxStreams * sizeof(BOARD_FRAME)];
    std::unique_ptr<BYTE[]> blocks = HeapAlloc<BYTE>(static_cast<std::size_t>(nOpen) * kBoardBlockBytes);
    const DWORD blockFrames = blocks ? kBoardBlockFrames : 1;
    const std::size_t blockBytes = blocks ? kBoardBlockBytes : sizeof(BOARD_FRAME);
    BYTE* const block = blocks ? blocks.get() : oneFrame;
    int blockOf[kMaxStreams] = {};  // board -> its block's place
    for (int o = 0; o < nOpen; ++o) blockOf[open[o]] = o;

    BoardDecoder dec(*this, q, ppcAB, ppcCC, ppcDD);
    for (int a = 0; a < nAch; ++a)
        if (streamed(m_pAChnls[a])) dec.AddAnalog(a, block + blockOf[m_pAChnls[a].bBoard] * blockBytes);
    for (int d = 0; d < nDch; ++d)
        if (streamed(m_pDChnls[d])) dec.AddDigital(d, block + blockOf[m_pDChnls[d].bBoard] * blockBytes);
    PagesAhead ahead;
    ahead.Add(m_pfrmInfo.get(), sizeof(FRMINFO));
    for (int a = 0; a < nAch; ++a)
        if (streamed(m_pAChnls[a])) ahead.Add(m_pAChnls[a].lpMem, sizeof(float));
    for (int d = 0; d < nDch; ++d)
        if (streamed(m_pDChnls[d])) ahead.Add(m_pDChnls[d].lpMem, sizeof(BYTE));
    ahead.Start(m_nAlloc);

    DWORD k = 0;
    std::int64_t time = 0;
    bool full = false;
    for (DWORD f0 = 0; f0 < m_nFrames && !full;) {
        const DWORD n = m_nFrames - f0 < blockFrames ? m_nFrames - f0 : blockFrames;
        // Frames that every board delivered whole; the first board short of
        // the fewest is the one whose read of the next frame fails.
        DWORD whole = n;
        int shortBoard = -1;
        for (int o = 0; o < nOpen; ++o) {
            const DWORD got = streams[open[o]]->Read(block + o * blockBytes, n * sizeof(BOARD_FRAME)) /
                              static_cast<DWORD>(sizeof(BOARD_FRAME));
            if (got < whole) {
                whole = got;
                shortBoard = open[o];
            }
        }

        dec.BeginBlock(k);
        ahead.Reached(k);
        for (DWORD i = 0; i < whole; ++i) {
            const DWORD f = f0 + i;
            if (evStop.Lock(0)) return fail(PRN_MSG_INFO, wfdmsg::Format(wfdmsg::kStop.c_str(), name));
            BYTE mark = 0;
            WORD status = 0, tick = 0;
            bool have = false;
            for (int o = 0; o < nOpen; ++o) {
                const BYTE* fr = block + o * blockBytes + i * sizeof(BOARD_FRAME);
                const BYTE m = fr[offsetof(BOARD_FRAME, bMark)];
                if (!have) {
                    if (m == 0) continue;
                    mark = m;
                    status = Get16(fr + offsetof(BOARD_FRAME, wStatus));
                    tick = Get16(fr + offsetof(BOARD_FRAME, wTick));
                    have = true;
                } else if (m != mark) {
                    return fail(PRN_MSG_ERROR, wfdmsg::Format(wfdmsg::kDspMarkErr.c_str(), open[o] + 1,
                                                              static_cast<unsigned long>(f), name));
                }
            }
            if (mark != MARK_AB && mark != MARK_CC && mark != MARK_DD) continue;
            // Only when the file grew after it was measured: keep what fits.
            if (k >= m_nAlloc) {
                full = true;
                break;
            }
            FRMINFO& fi = m_pfrmInfo[k];
            fi.bMark = mark;
            fi.wStatus = status;
            fi.wTick = tick;
            time = k == 0 ? -static_cast<std::int64_t>(m_aa.wPreTime)
                          : time + TickStep(m_pfrmInfo[k - 1].wTick, tick);
            fi.nTime = static_cast<std::int32_t>(time);
            dec.Keep(i, mark);
            ++k;
        }
        dec.EndBlock();
        if (!full && whole < n) {
            if (evStop.Lock(0)) return fail(PRN_MSG_INFO, wfdmsg::Format(wfdmsg::kStop.c_str(), name));
            return fail(PRN_MSG_ERROR, wfdmsg::Format(wfdmsg::kDspReadErr.c_str(), shortBoard + 1,
                                                      static_cast<long>(f0 + whole), name));
        }
        f0 += n;
    }
    m_nFrames = k;
    dec.Finish(k);
    FinishData(true);
    return TRUE;
}

BOOL CWFDInfo::ReadFrameData(HWND hWnd, UINT uMsg, CEvent& evStop) {
    const std::string path = FileName();
    const char* name = FileNameGbk();
    auto fail = [&](WORD code, const std::string& text) { return wfdmsg::Fail(hWnd, uMsg, code, text); };

    const SFRM_FRAME s = GetSfrm();
    const DLT_FRAME dlt = GetDlt();
    const DWORD frameSize = m_head.wFrmSize;
    std::unique_ptr<BYTE[]> block = HeapAlloc<BYTE>(static_cast<std::size_t>(frameSize) * kBlockFrames);
    // The digital words the chosen inputs lie in, gathered from a block's frames.
    DWORD usedWords = 0;
    for (int c = 0; c < nDch; ++c)
        if (m_pDChnls[c].bIndex / 32u < s.wDWords && m_pDChnls[c].bIndex / 32u + 1 > usedWords)
            usedWords = m_pDChnls[c].bIndex / 32u + 1;
    std::unique_ptr<DWORD[]> words = HeapAlloc<DWORD>(static_cast<std::size_t>(usedWords) * kBlockFrames + 1);
    std::unique_ptr<bool[]> gathered = HeapAlloc<bool>(usedWords + 1);
    if (!block || !words || !gathered)
        return fail(PRN_MSG_ERROR, wfdmsg::Format(wfdmsg::kBlockAlloc.c_str(),
                                                  static_cast<int>(frameSize * kBlockFrames), name));

    const std::int64_t PA = 10000 / s.wRateA;
    const std::int64_t PB = 10000 / s.wRateB;
    const bool noTrigger = s.wStartCode == 0xF1 || s.wStartCode == 0xFF00 || s.wStartCode == 0xFFFF;
    std::int64_t t = noTrigger ? 0 : -static_cast<std::int64_t>(s.wPreMs) * 1000;  // µs

    CBufFile file;
    if (!file.OpenRead(path.c_str()))
        return fail(PRN_MSG_ERROR, wfdmsg::Format(wfdmsg::kOpenErr.c_str(), name));
    if (!file.Seek(m_head.dwDataPos, 0)) file.SeekToEnd();
    evStop.ResetEvent();

    // Channels that the frames do not hold keep their zero samples.
    const DWORD nAnalog = static_cast<DWORD>(s.wAGroups) * 16;
    const DWORD nWords = s.wDWords;
    const std::size_t digOff = static_cast<std::size_t>(nAnalog) * 2;
    const std::size_t statOff = digOff + nWords * 4;

    PagesAhead ahead;
    ahead.Add(m_pfrmInfo.get(), sizeof(FRMINFO));
    for (int a = 0; a < nAch; ++a)
        if (m_pAChnls[a].bIndex < nAnalog) ahead.Add(m_pAChnls[a].lpMem, sizeof(float));
    for (int c = 0; c < nDch; ++c)
        if (m_pDChnls[c].bIndex / 32u < nWords) ahead.Add(m_pDChnls[c].lpMem, sizeof(BYTE));
    ahead.Start(m_nAlloc);

    BYTE mark = 0;
    std::int64_t P = 0;
    WORD prevTick = 0;
    DWORD done = 0;
    while (done < m_nFrames) {
        ahead.Reached(done);
        if (evStop.Lock(0)) return fail(PRN_MSG_INFO, wfdmsg::Format(wfdmsg::kStop.c_str(), name));
        const DWORD n = m_nFrames - done < kBlockFrames ? m_nFrames - done : kBlockFrames;
        const DWORD bytes = n * frameSize;
        if (file.Read(block.get(), bytes) != bytes)
            return fail(PRN_MSG_ERROR,
                        wfdmsg::Format(wfdmsg::kReadErr.c_str(), static_cast<long>(done), name));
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
        }
        // The samples of the block, channel by channel.
        for (int a = 0; a < nAch; ++a) {
            PRNCHNL_INFO& r = m_pAChnls[a];
            if (r.bIndex >= nAnalog) continue;
            wfd::detail::DecodeLinear(block.get() + 2 * r.bIndex, frameSize, n, r.fK, false, 0.0f,
                                      r.AValues() + done, &r.fMax, dlt.nZero[r.bIndex]);
        }
        // A digital word's 32 inputs share its words, gathered once a block.
        std::fill(gathered.get(), gathered.get() + usedWords, false);
        for (int c = 0; c < nDch; ++c) {
            PRNCHNL_INFO& r = m_pDChnls[c];
            const DWORD w = r.bIndex / 32u;
            if (w >= nWords) continue;
            DWORD* const ws = words.get() + static_cast<std::size_t>(w) * kBlockFrames;
            if (!gathered[w]) {
                const BYTE* src = block.get() + digOff + 4 * static_cast<std::size_t>(w);
                for (DWORD i = 0; i < n; ++i)
                    std::memcpy(&ws[i], src + static_cast<std::size_t>(i) * frameSize, sizeof(DWORD));
                gathered[w] = true;
            }
            wfd::detail::DecodeBits(reinterpret_cast<const BYTE*>(ws), sizeof(DWORD), n, r.bIndex % 32,
                                    r.DValues() + done);
        }
        done += n;
    }
    m_nFrames = done;
    FinishData(!noTrigger);
    return TRUE;
}

WORD CWFDInfo::RateOfMark(BYTE mark) const {
    return mark == MARK_AB ? m_aa.wRateA : mark == MARK_CC ? m_aa.wRateB : m_aa.wRateC;
}

float* CWFDInfo::TypeMax(BYTE bType) {
    switch (bType) {
        case CHN_ACU:
            return &m_fMaxACU;
        case CHN_ACI:
            return &m_fMaxACI;
        case CHN_DCU:
            return &m_fMaxDCU;
        case CHN_DCI:
            return &m_fMaxDCI;
        case CHN_HF:
            return &m_fMaxHF;
        default:
            return nullptr;
    }
}

const float* CWFDInfo::TypeMax(BYTE bType) const {
    return const_cast<CWFDInfo*>(this)->TypeMax(bType);
}

void CWFDInfo::FinishData(bool bRms) {
    m_fMaxACU = m_fMaxACI = m_fMaxDCU = m_fMaxDCI = m_fMaxHF = 0;
    for (int a = 0; a < nAch; ++a) {
        const PRNCHNL_INFO& r = m_pAChnls[a];
        float* m = TypeMax(r.bType);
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
