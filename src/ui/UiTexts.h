// The texts the channel dialog shows, in UTF-8.
#pragma once

namespace uitext {

inline constexpr const char kCaption[] = "选择通道";
inline constexpr const char kOK[] = "确定";
inline constexpr const char kCancel[] = "取消";
inline constexpr const char kUnitLabel[] = "按设备自动选择相关的通道";
inline constexpr const char kSegLabel[] = "选择打印段";
inline constexpr const char kAdd[] = ">>";
inline constexpr const char kAddAll[] = ">>>>";
inline constexpr const char kRemove[] = "<<";
inline constexpr const char kRemoveAll[] = "<<<<";
inline constexpr const char kTop[] = "放到最前";
inline constexpr const char kUp[] = "上移";
inline constexpr const char kDown[] = "下移";
inline constexpr const char kBottom[] = "放到最后";
inline constexpr const char kSegABCD[] = "打印ABCD段";
inline constexpr const char kSegABC[] = "打印ABC段";
inline constexpr const char kSegAB[] = "打印AB段";
inline constexpr const char kTooManyAnalog[] = "最多只能选择16个模拟量通道!";
inline constexpr const char kTooManyDigital[] = "最多只能选择32个开关量通道!";

}  // namespace uitext
