// Import of the compact format: the header and feeder records are turned into
// a define-format image in memory, which the define-format reader then reads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "platform/File.h"
#include "scf/SCFFile.h"
#include "scf/SCFLegacy.h"

using namespace scf_legacy;

namespace {

// Feeder record fields, by offset.
constexpr std::size_t kFdDatum = 0, kFdRatedU = 4, kFdCtRatio = 8, kFdCtSecondary = 12, kFdData = 16;
constexpr std::size_t kFdBus = 48, kFdName = 51, kFdDigCount = 92, kFdHfCount = 93;
constexpr std::size_t kFdVolt = 135, kFdCur = 311, kFdDig = 488, kFdHf = 1927;
constexpr std::size_t kAnaBlock = 44, kDigBlock = 45;
constexpr std::size_t kMaxDig = 32, kMaxHf = 16, kPhaseBlocks = 4;
static_assert(kFdHf + kMaxHf * kAnaBlock <= kCon1FeederSize);
static_assert(kFdDig + kMaxDig * kDigBlock <= kCon1FeederSize);

// Rated secondary values the image gives its channels (x 100).
constexpr WORD kVoltRated = 5770;  // 57.70 V
constexpr WORD kHfRated = 1000;    // 10.00 V
constexpr double kBusSecondary = 0.1;

template <class T>
T At(const BYTE* rec, std::size_t off) {
    T v;
    std::memcpy(&v, rec + off, sizeof v);
    return v;
}

// A whole number of hundredths in a 16-bit field; out of range and NaN give
// the nearest representable value (NaN: 0).
WORD Hundredths(double v) {
    const double x = std::round(v * 100.0);
    if (!(x > 0.0)) return 0;
    return x >= 65535.0 ? 65535 : static_cast<WORD>(x);
}

// The define-format image being built, with its sections' offsets.
class CImage {
public:
    CImage(std::size_t buses, std::size_t lines, std::size_t boards)
        : m_nBus(buses),
          m_nLine(lines),
          m_nA(kAChnlsPerBoard * boards),
          m_nD(kDChnlsPerBoard * boards),
          m_linePos(sizeof(CON_HEAD) + sizeof(CON_BUS) * buses),
          m_aPos(m_linePos + sizeof(CON_LINE) * lines),
          m_dPos(m_aPos + sizeof(CON_ACHNL) * m_nA),
          m_bytes(m_dPos + sizeof(CON_DCHNL) * m_nD, 0) {
        CON_ACHNL a{};
        a.bIndex = kNoIndex;
        for (std::size_t i = 0; i < m_nA; ++i) PutAChnl(i, a);
        CON_DCHNL d{};
        d.bIndex = kNoIndex;
        for (std::size_t i = 0; i < m_nD; ++i) PutDChnl(i, d);
    }

    std::size_t AChnls() const { return m_nA; }
    std::size_t DChnls() const { return m_nD; }
    WORD LinePos() const { return static_cast<WORD>(m_linePos); }
    WORD AChnlPos() const { return static_cast<WORD>(m_aPos); }
    WORD DChnlPos() const { return static_cast<WORD>(m_dPos); }

    void PutHead(const CON_HEAD& h) { Put(0, h); }
    // Indexes outside the image's tables are ignored (reads give a zero record).
    void PutBus(std::size_t i, const CON_BUS& b) {
        if (i < m_nBus) Put(sizeof(CON_HEAD) + sizeof(CON_BUS) * i, b);
    }
    CON_BUS GetBus(std::size_t i) const {
        return i < m_nBus ? Get<CON_BUS>(sizeof(CON_HEAD) + sizeof(CON_BUS) * i) : CON_BUS{};
    }
    void PutLine(std::size_t i, const CON_LINE& l) {
        if (i < m_nLine) Put(m_linePos + sizeof(CON_LINE) * i, l);
    }
    void PutAChnl(std::size_t i, const CON_ACHNL& c) { Put(m_aPos + sizeof(CON_ACHNL) * i, c); }
    void PutDChnl(std::size_t i, const CON_DCHNL& c) { Put(m_dPos + sizeof(CON_DCHNL) * i, c); }

    std::vector<BYTE> Detach() { return std::move(m_bytes); }

private:
    template <class T>
    void Put(std::size_t off, const T& v) {
        std::memcpy(m_bytes.data() + off, &v, sizeof v);
    }
    template <class T>
    T Get(std::size_t off) const {
        T v;
        std::memcpy(&v, m_bytes.data() + off, sizeof v);
        return v;
    }

    std::size_t m_nBus, m_nLine, m_nA, m_nD;
    std::size_t m_linePos, m_aPos, m_dPos;
    std::vector<BYTE> m_bytes;
};

// An analog block of a feeder (voltage, current or high frequency) as an
// image record; false when its channel number is outside the image.
bool AnaBlock(const BYTE* blk, std::size_t nA, std::size_t& idx, CON_ACHNL& out) {
    const BYTE number = blk[41];
    if (number == 0 || number > nA) return false;
    idx = number - 1u;
    out = CON_ACHNL{};
    CopyText(out.szName, sizeof out.szName, reinterpret_cast<const char*>(blk + 1), 40);
    out.bPhase = blk[0];
    return true;
}

std::vector<BYTE> BuildImage(const CON1_HEAD& h, const std::vector<BYTE>& feeders) {
    const std::size_t nFeeder = h.bFeeders, nBus = h.wBuses;
    CImage img(nBus, nFeeder, h.bBoards);

    const double ratedI = std::trunc(h.fIPeak) == 28.0 ? 5.0 : 1.0;
    CON_HEAD hd{};
    std::memcpy(hd.szFlag, "Hpj&TvkDefine", sizeof "Hpj&TvkDefine");
    std::memcpy(hd.szVersion, "3.00", sizeof "3.00");
    CopyText(hd.szStation, sizeof hd.szStation, h.szStation, sizeof h.szStation);
    std::snprintf(hd.szDevID, sizeof hd.szDevID, "%04u", static_cast<unsigned>(h.wDevNo));
    hd.dFreq = h.fFreq;
    hd.dUoPeak = h.fUoPeak;
    hd.dUPeak = h.fUPeak;
    hd.dUoBase = hd.dUBase = 5.0;
    hd.dUoFull = hd.dUoPeak / std::sqrt(2.0) * 5.0;
    hd.dUFull = hd.dUPeak / std::sqrt(2.0) * 5.0;
    hd.dIPeak = h.fIPeak;
    hd.dRatedI = ratedI;
    hd.wBusPos = sizeof(CON_HEAD);
    hd.wLinePos = img.LinePos();
    hd.wAChnlPos = img.AChnlPos();
    hd.wDChnlPos = img.DChnlPos();
    hd.bBusCount = static_cast<BYTE>(nBus);
    hd.bLineCount = static_cast<BYTE>(nFeeder);
    hd.bBoards = h.bBoards;
    std::snprintf(hd.szRecorder, sizeof hd.szRecorder, scf_legacy_text::kRecorder.c_str(),
                  static_cast<int>(kAChnlsPerBoard * h.bBoards), static_cast<int>(nBus),
                  static_cast<int>(nFeeder), ratedI);
    img.PutHead(hd);

    const GbkText* busNames[kCon1MaxBuses] = {&scf_legacy_text::kBus1, &scf_legacy_text::kBus2,
                                              &scf_legacy_text::kBus3, &scf_legacy_text::kBus4};
    for (std::size_t b = 0; b < nBus; ++b) {
        CON_BUS r{};
        CopyText(r.szName, sizeof r.szName, busNames[b]->c_str(), busNames[b]->str().size());
        r.dPrimary = h.fBusPrimary[b];
        r.dSecondary = kBusSecondary;
        img.PutBus(b, r);
    }

    std::vector<bool> busNamed(nBus, false);
    for (std::size_t k = 0; k < nFeeder; ++k) {
        const BYTE* fd = feeders.data() + kCon1FeederSize * k;
        char name[41];
        CopyText(name, sizeof name, reinterpret_cast<const char*>(fd + kFdName), 40);
        const float ctSecondary = At<float>(fd, kFdCtSecondary);
        const double secondary = ctSecondary == 0.0f ? ratedI : ctSecondary;
        const BYTE busIdx = static_cast<BYTE>(fd[kFdBus] - 1);  // bus 0 wraps to "none"

        CON_LINE l{};
        std::memcpy(l.szName, name, sizeof l.szName);
        const double datum = At<float>(fd, kFdDatum);
        std::memcpy(l.bData40, &datum, sizeof datum);
        for (std::size_t j = 0; j < 8; ++j) {
            const double v = At<float>(fd, kFdData + 4 * j);
            std::memcpy(l.bData72 + 8 * j, &v, sizeof v);
        }
        l.dRatedU = At<float>(fd, kFdRatedU);
        l.dCtSecondary = secondary;
        l.dCtPrimary = At<float>(fd, kFdCtRatio) * secondary;
        l.bBus = busIdx;
        l.bLineIdx = static_cast<BYTE>(k);
        l.bType = 1;
        img.PutLine(k, l);

        std::size_t idx = 0;
        CON_ACHNL a;
        for (std::size_t j = 0; j < kPhaseBlocks; ++j) {
            const BYTE* blk = fd + kFdVolt + kAnaBlock * j;
            if (blk[0] == 0 || blk[42] == 0 || !AnaBlock(blk, img.AChnls(), idx, a)) continue;
            a.bKind = kKindVoltage;
            a.wRated = kVoltRated;
            a.bIndex = busIdx;
            img.PutAChnl(idx, a);
            // The first feeder with a voltage channel on a bus names the bus.
            if (busIdx < nBus && !busNamed[busIdx]) {
                busNamed[busIdx] = true;
                CON_BUS r = img.GetBus(busIdx);
                std::snprintf(r.szName, sizeof r.szName, scf_legacy_text::kBusVoltage.c_str(), name);
                img.PutBus(busIdx, r);
            }
        }
        for (std::size_t j = 0; j < kPhaseBlocks; ++j) {
            const BYTE* blk = fd + kFdCur + kAnaBlock * j;
            if (blk[0] == 0 || blk[42] == 0 || !AnaBlock(blk, img.AChnls(), idx, a)) continue;
            a.bKind = kKindCurrent;
            a.wRated = Hundredths(secondary);
            a.bIndex = static_cast<BYTE>(k);
            img.PutAChnl(idx, a);
        }
        const std::size_t nHf = std::min<std::size_t>(fd[kFdHfCount], kMaxHf);
        for (std::size_t j = 0; j < nHf; ++j) {
            if (!AnaBlock(fd + kFdHf + kAnaBlock * j, img.AChnls(), idx, a)) continue;
            a.bKind = kKindHf;
            a.wRated = kHfRated;
            a.bIndex = static_cast<BYTE>(k);
            img.PutAChnl(idx, a);
        }
        const std::size_t nDig = std::min<std::size_t>(fd[kFdDigCount], kMaxDig);
        for (std::size_t j = 0; j < nDig; ++j) {
            const BYTE* blk = fd + kFdDig + kDigBlock * j;
            const BYTE number = blk[41];
            if (number == 0 || number > img.DChnls()) continue;
            CON_DCHNL d{};
            CopyText(d.szName, sizeof d.szName, reinterpret_cast<const char*>(blk + 1), 40);
            d.bCode = blk[0];
            d.bIndex = static_cast<BYTE>(k);
            img.PutDChnl(number - 1u, d);
        }
    }
    return img.Detach();
}

}  // namespace

BOOL CSCFFile::ReadCon1(CFile& file) {
    if (!file.IsMemFile() && !file.IsOpen()) return 0;
    try {
        const std::uint64_t len = file.GetLength(), pos = file.GetPosition();
        CON1_HEAD h;
        if (file.Read(&h, sizeof h) != sizeof h) return 0;
        if (!Con1HeadOk(h, len > pos ? len - pos : 0)) return 0;
        std::vector<BYTE> feeders(kCon1FeederSize * h.bFeeders);
        const UINT n = static_cast<UINT>(feeders.size());
        if (n && file.Read(feeders.data(), n) != n) return 0;
        CMemFile image(BuildImage(h, feeders));
        return ReadCon(image);
    } catch (const CFileException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

BOOL CSCFFile::ReadCon1(void* hFile) {
    const int fd = HandleToFd(hFile);
    if (fd < 0) return 0;
    CDiskFile file(fd);  // the caller keeps the descriptor
    return ReadCon1(file);
}
