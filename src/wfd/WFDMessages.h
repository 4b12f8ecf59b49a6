// Texts of the recording reader, sent to the host window (GBK on the wire).
// The last %s of every text is the recording's file name.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Gbk.h"
#include "platform/StatusText.h"
#include "platform/WinTypes.h"

namespace wfdmsg {

// Header, configuration and frames.
inline const GbkText kStatErr{"PRN==>ReadHdrInfo读文件属性出错：[%s]"};
inline const GbkText kOpenHdrErr{"PRN==>ReadHdrInfo打开文件出错：[%s]"};
inline const GbkText kHeadReadErr{"PRN==>ReadHdrInfo读WFD头信息出错：[%s]"};
inline const GbkText kMagicErr{"PRN==>WFD头标记[%s]错误：[%s]"};
inline const GbkText kDataPosErr{"PRN==>WFD头数据偏移信息[%lu]错误：[%s]"};
inline const GbkText kScfErr{"PRN==>scf读数据出错：[%s]"};
inline const GbkText kSfrmReadErr{"PRN==>读SFRM帧信息出错：[%s]"};
inline const GbkText kSfrmCheckErr{"PRN==>SFRM帧信息校验出错：[%s]"};
inline const GbkText kSfrmSizeErr{"PRN==>SFRM帧信息校验出错[cbfrm=%d, cbSfrm=%d]：[%s]"};
inline const GbkText kDltReadErr{"PRN==>读DLT帧信息出错：[%s]"};
inline const GbkText kAaReadErr{"PRN==>读AA帧信息出错：[%s]"};

// Channel set-up.
inline const GbkText kNoUnit{"PRN==>没有要打印的通道(UNIT): [%s]"};
inline const GbkText kNoDspMask{"PRN==>没有要打印的通道(DSP_MSK): [%s]"};
inline const GbkText kDspLenZero{"PRN==>%d#DSP数据长度为0: [%s]"};
inline const GbkText kMinLenZero{"PRN==>数据最小长度为0: [%s]"};
inline const GbkText kMinLen{"PRN==>数据最小长度为%d: [%s]"};
inline const GbkText kFrmInfoAlloc{"PRN==>m_pfrmInfo分配内存出错[size=%ld]: [%s]"};
inline const GbkText kAChnlsAlloc{"PRN==>m_pAChnls分配内存出错[nAch=%d]: [%s]"};
inline const GbkText kAMemAlloc{"PRN==>m_pAChnls[idx=%d,size=%ld].lpMem分配内存出错: [%s]"};
inline const GbkText kDChnlsAlloc{"PRN==>m_pDChnls分配内存出错[nDch=%d]: [%s]"};
inline const GbkText kDMemAlloc{"PRN==>m_pDChnls[idx=%d,size=%lu].lpMem分配内存出错: [%s]"};
inline const GbkText kNoChannel{"PRN==>没有要打印的通道: [%s]"};

// Titles.
inline const GbkText kBoardTitle{"%d#DSP"};
inline const GbkText kUserTitle{"*** 用户自选通道 ***"};

// Sample data.
inline const GbkText kDspOpenErr{"PRN==>%d#DSP打开文件出错：[%s]"};
inline const GbkText kBlockAlloc{"PRN==>分配数据帧内存出错(%d)：[%s]"};
inline const GbkText kOpenErr{"PRN==>打开文件出错：[%s]"};
inline const GbkText kStop{"PRN==>要求终止打印：[%s]"};
inline const GbkText kDspReadErr{"PRN==>%d#DSP读文件[%ld帧]出错：[%s]"};
inline const GbkText kDspMarkErr{"PRN==>%d#DSP第%lu帧标记错误：[%s]"};
inline const GbkText kReadErr{"PRN==>读文件[%ld帧]出错：[%s]"};

// A text of the catalogue (its GBK form, c_str()) with its arguments,
// formatted with bounds.
inline std::string Format(const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    va_start(ap, fmt);
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    va_end(ap);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Sends a finished text to the host window with its code (PRN_MSG_ERROR for
// a failure, PRN_MSG_INFO for a stop request); FALSE, the reader's result.
inline BOOL Fail(HWND hWnd, UINT uMsg, WORD code, const std::string& text) {
    SendStatusString(hWnd, uMsg, code, text.c_str());
    return FALSE;
}

}  // namespace wfdmsg
