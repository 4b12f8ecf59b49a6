// CWFDInfo: construction, the header, configuration and frame checks of
// ReadHdrInfo, and the layout numbers.

#include <climits>
#include <cstring>
#include <ctime>

#include "file/BufFile.h"
#include "layout/PageGeometry.h"
#include "platform/FileSys.h"
#include "task/PrintTask.h"
#include "wfd/WFDInfo.h"
#include "wfd/WFDMessages.h"

namespace {

constexpr const char* kMagics[] = {"TQRECFWFD", "TQ2TQY", "WFD96REC"};

// Minutes of the kind-3 start time count from 1999-12-31 16:00:00 UTC.
constexpr std::int64_t kStartMinuteBase = 15777600;

bool SfrmValid(const SFRM_FRAME& s) {
    if (s.dwMagic != 0x12345678u && s.dwMagic != 0x87654321u) return false;
    if (s.wAGroups < 1 || s.wAGroups > 6) return false;
    if (s.wDWords < 1 || s.wDWords > 8) return false;
    if (s.wRateA < 1000 || s.wRateA > 10000 || s.wRateA % 500) return false;
    if (s.wPreMs < 40 || s.wPreMs % 20) return false;
    if (s.wRateB < 1000 || s.wRateB > 5000 || s.wRateB % 500) return false;
    return true;
}

}  // namespace

CWFDInfo::CWFDInfo(const RODAVEvoINFO* pInfo)
    : m_pInfo(pInfo),
      m_szTitle{},
      m_head{},
      m_aa{},
      m_sfrm{},
      m_dlt{},
      m_nFileSize(0),
      m_bDspMask(0),
      m_bChnTypes(0),
      nAch(0),
      nDch(0),
      m_fMaxACU(0),
      m_fMaxACI(0),
      m_fMaxDCU(0),
      m_fMaxDCI(0),
      m_fMaxHF(0),
      m_nFrames(0),
      m_nRmsCycles(0),
      m_nAHeight(0),
      m_nDHeight(layout::kMinDHeight),
      m_nDotsPerPt(layout::kDotsPerPt),
      m_nPageWidth(0) {}

CWFDInfo::~CWFDInfo() = default;

SFRM_FRAME CWFDInfo::GetSfrm() const {
    SFRM_FRAME s;
    std::memcpy(&s, m_sfrm, sizeof s);
    return s;
}

DLT_FRAME CWFDInfo::GetDlt() const {
    DLT_FRAME d;
    std::memcpy(&d, m_dlt, sizeof d);
    return d;
}

std::string CWFDInfo::FileName() const {
    if (!m_pInfo) return {};
    return std::string(m_pInfo->szFile, strnlen(m_pInfo->szFile, sizeof m_pInfo->szFile));
}

const char* CWFDInfo::FileNameGbk() {
    if (m_strFileGbk.empty()) m_strFileGbk = Utf8ToGbk(FileName());
    return m_strFileGbk.c_str();
}

DWORD CWFDInfo::HeadDword(std::size_t off) const {
    DWORD v = 0;
    if (off <= sizeof m_head - sizeof v)
        std::memcpy(&v, reinterpret_cast<const BYTE*>(&m_head) + off, sizeof v);
    return v;
}

WORD CWFDInfo::HeadWord(std::size_t off) const {
    WORD v = 0;
    if (off <= sizeof m_head - sizeof v)
        std::memcpy(&v, reinterpret_cast<const BYTE*>(&m_head) + off, sizeof v);
    return v;
}

BOOL CWFDInfo::ReadHdrInfo(HWND hWnd, UINT uMsg) {
    if (!m_pInfo || m_bHdrOk) return FALSE;
    const std::string path = FileName();
    const char* name = FileNameGbk();
    auto fail = [&](const std::string& text) { return wfdmsg::Fail(hWnd, uMsg, PRN_MSG_ERROR, text); };

    std::uint64_t size = 0;
    if (!PathExists(path.c_str(), &size)) return fail(wfdmsg::Format(wfdmsg::kStatErr.c_str(), name));
    // Offsets in a recording are 32-bit; a larger file is measured up to INT_MAX.
    m_nFileSize = size > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(size);

    CBufFile file;  // closed on every path by its destructor
    if (!file.OpenRead(path.c_str())) return fail(wfdmsg::Format(wfdmsg::kOpenHdrErr.c_str(), name));
    if (file.Read(&m_head, sizeof m_head) != sizeof m_head)
        return fail(wfdmsg::Format(wfdmsg::kHeadReadErr.c_str(), name));

    bool magicOk = false;
    if (strnlen(m_head.szFlag, sizeof m_head.szFlag) < sizeof m_head.szFlag) {
        for (const char* m : kMagics) magicOk = magicOk || std::strcmp(m_head.szFlag, m) == 0;
    }
    if (!magicOk) {
        const std::string found(m_head.szFlag, strnlen(m_head.szFlag, sizeof m_head.szFlag));
        return fail(wfdmsg::Format(wfdmsg::kMagicErr.c_str(), found.c_str(), name));
    }

    // Compared unsigned: an offset with its top bit set lies beyond any recording.
    if (static_cast<std::int64_t>(m_head.dwDataPos) >= m_nFileSize)
        return fail(
            wfdmsg::Format(wfdmsg::kDataPosErr.c_str(), static_cast<unsigned long>(m_head.dwDataPos), name));

    // A configuration offset beyond the file cannot hold a configuration.
    if (!file.Seek(m_head.dwScfPos, 0) || !m_scf.Read(file.GetHandle()))
        return fail(wfdmsg::Format(wfdmsg::kScfErr.c_str(), name));

    // The frames follow the configuration's declared size, wherever its reader stopped.
    const std::int64_t framePos = static_cast<std::int64_t>(m_head.dwScfPos) + m_head.dwScfSize;
    const bool frameSought = file.Seek(framePos, 0) != 0;

    BOOL ok;
    if (m_head.wKind == 3) {
        // The SFRM and DLT areas hold 256 bytes; a larger frame size is refused
        // before anything is read into them.
        const WORD cbSfrm = m_head.wFrmSize;
        if (!frameSought || cbSfrm > sizeof m_sfrm || file.Read(m_sfrm, cbSfrm) != cbSfrm)
            return fail(wfdmsg::Format(wfdmsg::kSfrmReadErr.c_str(), name));
        const SFRM_FRAME s = GetSfrm();
        if (!SfrmValid(s)) return fail(wfdmsg::Format(wfdmsg::kSfrmCheckErr.c_str(), name));
        const WORD cbfrm = static_cast<WORD>(Kind3FrameSize(s.wAGroups, s.wDWords));
        if (cbfrm != cbSfrm)
            return fail(wfdmsg::Format(wfdmsg::kSfrmSizeErr.c_str(), static_cast<int>(cbfrm),
                                       static_cast<int>(cbSfrm), name));
        if (file.Read(m_dlt, cbSfrm) != cbSfrm)
            return fail(wfdmsg::Format(wfdmsg::kDltReadErr.c_str(), name));

        const std::time_t t = static_cast<std::time_t>(
            (s.dwStartTime & 0x3F) +
            ((static_cast<std::int64_t>(s.dwStartTime >> 8) + kStartMinuteBase) * 60));
        std::tm tm{};
        if (LocalTime(t, tm)) {
            m_aa.wYear = static_cast<WORD>(tm.tm_year + 1900);
            m_aa.wMonth = static_cast<WORD>(tm.tm_mon + 1);
            m_aa.wDay = static_cast<WORD>(tm.tm_mday);
            m_aa.wHour = static_cast<WORD>(tm.tm_hour);
            m_aa.wMinute = static_cast<WORD>(tm.tm_min);
            m_aa.wSecond = static_cast<WORD>(tm.tm_sec);
        }
        m_aa.wPreTime = static_cast<WORD>(s.wPreMs * 10);
        m_aa.wRateA = s.wRateA;
        m_aa.wRateB = s.wRateB;
        m_aa.wRateC = 1;
        ok = SetupChannels3();
    } else {
        // Files with fewer than 6 boards carry only the low byte of each data-length word.
        if (m_head.wDspNum < 6) {
            WORD dataLen[5];
            DWORD dspLen[5];
            std::memcpy(dataLen, m_head.wDspDataLen, sizeof dataLen);
            std::memcpy(dspLen, m_head.dwDspLen, sizeof dspLen);
            for (int i = 0; i < 5; ++i) {
                const bool keep = i < m_head.wDspNum;
                m_head.wDspDataLen[i] = keep ? static_cast<WORD>(dataLen[i] & 0xFF) : 0;
                m_head.dwDspLen[i] = keep ? dspLen[i] : 0;
            }
        }
        if (!frameSought || file.Read(&m_aa, sizeof m_aa) != sizeof m_aa)
            return fail(wfdmsg::Format(wfdmsg::kAaReadErr.c_str(), name));
        ok = SetupChannels();
    }
    if (!ok) return fail(m_strError);

    // The page geometry is the layout's; the reader keeps it for the job.
    m_nPageWidth = layout::kPageWidth;
    const layout::BandHeights bands = layout::BandHeightsFor(nAch, nDch, m_nDHeight);
    m_nAHeight = bands.a;
    m_nDHeight = bands.d;
    m_bHdrOk = true;
    return TRUE;
}
