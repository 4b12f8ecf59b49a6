// Small text helpers shared by the COMTRADE reader and writer.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "comtrade/Comtrade.h"

namespace comtrade::detail {

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Fields of a line split at commas, each trimmed.
inline std::vector<std::string_view> Split(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = line.find(',', at);
        out.push_back(
            Trim(line.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at)));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
    }
    return out;
}

// A whole decimal number, optionally signed.
inline bool ParseInt(std::string_view s, std::int64_t& v) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// A real number in decimal or exponent form, finite.
inline bool ParseReal(std::string_view s, double& v) {
    s = Trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && v == v && v - v == 0;
}

bool IsValidUtf8(std::string_view s);
// ParseConfig of a text that starts at line `firstLine` of its file (a .cff).
bool ParseConfigAt(std::string_view text, const std::string& name, const ReadOptions& opt, Config& cfg,
                   std::string& err, std::size_t firstLine);
// Bytes of a file into UTF-8 by `enc` (Auto: UTF-8 if valid, else GBK).
std::string DecodeText(std::string_view s, Encoding enc);
// UTF-8 into the bytes of a file by `enc` (Gbk: what GBK lacks becomes '?').
std::string EncodeText(std::string_view utf8, Encoding enc);

}  // namespace comtrade::detail
