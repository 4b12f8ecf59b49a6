#include "Term.h"

#include <cstdio>
#include <cstring>

#include "platform/Gbk.h"

namespace cli {

const char* const kExitHelp =
    "Exit status: 0 done, 1 failed (a file that cannot be read, written or\n"
    "used, a refused recording, a failed or stopped job), 2 wrong usage.\n";

namespace {

// Length of the valid UTF-8 sequence at `s[i]`, 0 when there is none.
std::size_t Utf8Len(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    unsigned min;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF)
        n = 2, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4, min = 0x10000;
    else
        return 0;
    if (i + n > s.size()) return 0;
    unsigned cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

std::string EscapeImpl(std::string_view s, bool keepLines) {
    std::string out;
    out.reserve(s.size());
    char buf[8];
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t n = Utf8Len(s, i);
        if (n == 0) {
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
            ++i;
            continue;
        }
        if (n == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {  // C1 controls
            std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned char>(s[i + 1]));
            out += buf;
            i += 2;
            continue;
        }
        if (n == 1 && (b < 0x20 || b == 0x7F)) {
            if ((b == '\n' || b == '\t') && keepLines)
                out += static_cast<char>(b);
            else if (b == '\n')
                out += "\\n";
            else if (b == '\t')
                out += "\\t";
            else if (b == '\r')
                out += "\\r";
            else if (b == 0x1B)
                out += "\\e";
            else {
                std::snprintf(buf, sizeof buf, "\\x%02X", b);
                out += buf;
            }
            ++i;
            continue;
        }
        out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

std::string Escape(std::string_view text) {
    return EscapeImpl(text, false);
}

std::string EscapeText(std::string_view text) {
    return EscapeImpl(text, true);
}

std::string PathReason(std::string_view path, int err, const char* what) {
    return std::string(path) + ": " + (what ? std::string(what) + ": " : std::string()) + std::strerror(err);
}

int Fail(const char* cmd, std::string_view message) {
    std::fprintf(stderr, "wfdprint %s: %s\n", cmd, Escape(message).c_str());
    return kFailed;
}

int FailPath(const char* cmd, std::string_view path, int err, const char* what) {
    return Fail(cmd, PathReason(path, err, what));
}

int Usage(const char* cmd, std::string_view message, std::string_view usage) {
    std::fprintf(stderr, "wfdprint %s: %s\n\n%.*s", cmd, Escape(message).c_str(),
                 static_cast<int>(usage.size()), usage.data());
    return kUsage;
}

void ShowStatus(unsigned code, const char* gbk, FILE* info) {
    if (!gbk) return;
    const std::string text = Escape(GbkToUtf8(gbk));
    if (code == 2)
        std::fprintf(stderr, "error: %s\n", text.c_str());
    else
        std::fprintf(info, "%s\n", text.c_str());
    std::fflush(info);
}

}  // namespace cli
