// Fixed texts of the printout (header page and waveform segments), GBK on the
// wire. Formats are used with snprintf into bounded buffers.
#pragma once

#include "platform/Gbk.h"

namespace layout_msg {

inline const GbkText kTitle{"%s故障录波"};
inline const GbkText kStartTime{"启动时间：%4d年%02d月%02d日%02d时%02d分%02d秒"};
inline const GbkText kFile{"故障文件：%s"};
inline const GbkText kObject{"打印对象：%s, "};
inline const GbkText kPrintTime{"打印时间：%4d年%02d月%02d日%02d时%02d分%02d秒"};

inline const GbkText kAnalogList{"模拟量通道："};
inline const GbkText kDigitalList{"开关量通道："};

inline const GbkText kRmsTitle{"模拟量通道一次侧有效值清单"};
inline const GbkText kRmsChannel{"通道号"};
inline const GbkText kRmsRule{"—"};  // printed 52 times as one separator line

inline const GbkText kScale{"二次侧模拟量比例尺："};
inline const GbkText kScaleACU{"交流电压=%.4fV/mm  "};
inline const GbkText kScaleACI{"交流电流=%.4fA/mm  "};
inline const GbkText kScaleDCU{"直流电压=%.4fV/mm"};
inline const GbkText kScaleDCI{"直流电流=%.4fA/mm"};
inline const GbkText kScaleHF{"高频=%.4fV/mm"};

inline const GbkText kLegendClosed{"开关量：闭="};
inline const GbkText kLegendOpen{" 开="};

inline const GbkText kBandNumbers{"通道编号:"};
inline const GbkText kSecondary{"二次:"};

inline const GbkText kUnitMs{"单位：ms "};  // 9 bytes: the width of a band line's label

}  // namespace layout_msg
