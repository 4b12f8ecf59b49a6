// GBK text. The printer and the host's status messages speak GBK; our sources,
// paths and terminals are UTF-8.
//
// Fixed texts of the system are written once, in UTF-8, as GbkText constants
// in a small catalogue beside the code that sends them, and converted to GBK
// on first use:
//
//     namespace msg { inline const GbkText kDone{"PRN==>打印完成：[%s]"}; }
//     std::snprintf(buf, sizeof buf, msg::kDone.c_str(), name);
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "platform/Export.h"

// UTF-8 -> GBK. What GBK lacks, and bytes that are not UTF-8, become '?'.
WFDPRINT_API std::string Utf8ToGbk(std::string_view utf8);
// GBK -> UTF-8. Bytes that are not GBK become U+FFFD.
WFDPRINT_API std::string GbkToUtf8(std::string_view gbk);

class WFDPRINT_API GbkText {
public:
    explicit GbkText(const char* utf8) : m_utf8(utf8) {}
    GbkText(const GbkText&) = delete;
    GbkText& operator=(const GbkText&) = delete;

    // The GBK bytes, converted once (thread-safe) and kept.
    const std::string& str() const;
    const char* c_str() const { return str().c_str(); }
    const char* utf8() const { return m_utf8; }

private:
    const char* m_utf8;
    mutable std::once_flag m_once;
    mutable std::string m_gbk;
};
