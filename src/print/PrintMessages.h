// Status texts of the print service, each with the code it is sent with.
// wParam is PRN_MSG_INFO for progress and notices, PRN_MSG_ERROR for a
// failure; no other code is ever sent. A file name placed into one of these
// texts goes through Utf8ToGbk first.
#pragma once

#include "platform/Gbk.h"
#include "platform/StatusText.h"
#include "platform/WinTypes.h"

struct PrnStatusText {
    WORD code;
    GbkText text;  // a printf format
};

namespace prnmsg {

// Queueing.
inline const PrnStatusText kPrepareChannels{PRN_MSG_INFO,
                                            GbkText{"PRN==>准备打印[ID=%d,nAC=%d,nDC=%d]：[%s]"}};
inline const PrnStatusText kPrepareSelector{
    PRN_MSG_INFO, GbkText{"PRN==>准备打印[idx=%d,idxType=0x%02X,chnType=0x%02X]：[%s]"}};
inline const PrnStatusText kNoWorker{PRN_MSG_ERROR, GbkText{"PRN==>没有打印线程：[%s]"}};
inline const PrnStatusText kBeingPrinted{PRN_MSG_INFO, GbkText{"PRN==>任务中正在打印该文件：[%s]"}};
inline const PrnStatusText kNoTaskMemory{PRN_MSG_ERROR, GbkText{"PRN==>分配[WFDPRNINFO]内存出错：[%s]"}};

// Worker.
inline const PrnStatusText kDone{PRN_MSG_INFO, GbkText{"PRN==>打印完成：[%s]"}};

// Print job.
inline const PrnStatusText kNoPrinter{PRN_MSG_ERROR, GbkText{"PRN==>没有找到适用的打印机：%s"}};
inline const PrnStatusText kCreateOutFile{PRN_MSG_ERROR, GbkText{"PRN==>创建打印机文件出错：%s"}};
inline const PrnStatusText kHeadFailed{PRN_MSG_ERROR, GbkText{"PRN==>打印表头出错：%s"}};
inline const PrnStatusText kSegCount{PRN_MSG_INFO, GbkText{"PRN==>打印段数目【%s】【n=%d】"}};
inline const PrnStatusText kSegOut{PRN_MSG_INFO, GbkText{"PRN==>输出打印段【%s】【i=%d,spt=%d, ept=%d】"}};
inline const PrnStatusText kWaveFailed{PRN_MSG_ERROR, GbkText{"PRN==>打印波形出错：%s"}};
inline const PrnStatusText kSpoolFailed{PRN_MSG_ERROR, GbkText{"PRN==>数据不能输送到打印机：%s"}};

// The recording reader's texts, "PRN==>要求终止打印：[%s]" (code 0) among them,
// are in wfd/WFDMessages.h beside the code that sends them.

}  // namespace prnmsg
