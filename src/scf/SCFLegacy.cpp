// Older configuration formats: the checks by path, the calibration table and
// helpers shared by the two readers (SCFLegacyCon.cpp, SCFLegacyCon1.cpp).
#include "scf/SCFLegacy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/File.h"
#include "platform/FileSys.h"
#include "scf/SCFFile.h"

namespace scf_legacy {

CCalibration::CCalibration() : m_k(kCalCount, 1.0f) {}

void CCalibration::Load(const std::string& dir) {
    if (dir.empty()) return;
    const std::string path = (std::filesystem::path(dir) / kCalFileName).string();
    CDiskFile file;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone)) return;
    try {
        // The file's bytes overlay the table; a shorter file leaves the rest at 1.0.
        std::vector<BYTE> bytes(m_k.size() * sizeof(float));
        const UINT got = file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
        std::memcpy(m_k.data(), bytes.data(), got);
    } catch (const CFileException&) {
        // An unreadable calibration file counts as none.
    }
}

double CCalibration::Get(std::size_t chnl, double rated) const {
    // Rated values come from 16-bit fields / 100, so this never overflows.
    const double r = std::round(rated);
    if (!(r >= 0.0) || r >= static_cast<double>(kCalCount)) return 1.0;
    const std::size_t i = chnl * kCalPerChannel + static_cast<std::size_t>(r);
    return i < m_k.size() ? static_cast<double>(m_k[i]) : 1.0;
}

void CopyText(char* dst, std::size_t dstSize, const char* src, std::size_t srcSize) {
    if (dstSize == 0) return;
    const std::size_t n = std::min(strnlen(src, srcSize), dstSize - 1);
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, dstSize - n);
}

bool ConHeadOk(const CON_HEAD& h, std::uint64_t fileSize) {
    if (strncmp(h.szFlag, "HpjTvkDefine", sizeof h.szFlag) != 0) return false;
    if (h.bBoards > kMaxBoards) return false;
    const std::uint64_t linePos = sizeof(CON_HEAD) + sizeof(CON_BUS) * std::uint64_t{h.bBusCount};
    const std::uint64_t aPos = linePos + sizeof(CON_LINE) * std::uint64_t{h.bLineCount};
    const std::uint64_t dPos = aPos + sizeof(CON_ACHNL) * kAChnlsPerBoard * h.bBoards;
    const std::uint64_t end = dPos + sizeof(CON_DCHNL) * kDChnlsPerBoard * h.bBoards;
    return h.wBusPos == sizeof(CON_HEAD) && h.wLinePos == linePos && h.wAChnlPos == aPos &&
           h.wDChnlPos == dPos && fileSize == end;
}

bool Con1HeadOk(const CON1_HEAD& h, std::uint64_t remaining) {
    return h.bBoards <= kCon1MaxBoards && h.w72 <= kCon1Max72 && h.wBuses <= kCon1MaxBuses &&
           h.bFeeders <= kCon1MaxFeeders && h.wLen < remaining &&
           sizeof(CON1_HEAD) + kCon1FeederSize * h.bFeeders <= remaining &&
           strnlen(h.szStation, sizeof h.szStation) < sizeof h.szStation;
}

}  // namespace scf_legacy

using namespace scf_legacy;

BOOL CSCFFile::CheckCon(const char* path) {
    std::uint64_t size = 0;
    if (!PathExists(path, &size)) return 0;
    CDiskFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
    try {
        CON_HEAD h;
        if (file.Read(&h, sizeof h) != sizeof h) return 0;
        return ConHeadOk(h, size) ? 1 : 0;
    } catch (const CFileException&) {
        return 0;
    }
}

BOOL CSCFFile::CheckCon1(const char* path) {
    if (!path) return 0;
    CDiskFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone)) return 0;
    try {
        const std::uint64_t len = file.GetLength(), pos = file.GetPosition();
        CON1_HEAD h;
        if (file.Read(&h, sizeof h) != sizeof h) return 0;
        return Con1HeadOk(h, len > pos ? len - pos : 0) ? 1 : 0;
    } catch (const CFileException&) {
        return 0;
    }
}
