// Fixed texts of the station configuration, written once in UTF-8 and sent
// as GBK.
#pragma once

#include "platform/Gbk.h"

namespace scftext {

// Defaults of an empty configuration.
inline const GbkText kDefStation{"1#电站"};
inline const GbkText kDefRecorder{"1#录波器"};

// Words that classify a digital channel by its name, tried in this order.
inline const GbkText kFault{"故障"};
inline const GbkText kAlarm1{"报警"};
inline const GbkText kAlarm2{"告警"};
inline const GbkText kAbnormal{"异常"};
inline const GbkText kBroken{"断线"};
inline const GbkText kOutlet{"出口"};
inline const GbkText kOperate{"动作"};
inline const GbkText kTrip{"跳闸"};
inline const GbkText kPosition{"位置"};
inline const GbkText kBreaker{"断路器"};
inline const GbkText kSwitch{"开关"};
inline const GbkText kDisconnector{"刀闸"};

}  // namespace scftext
