#include "platform/Gbk.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Converts with one iconv descriptor; an input sequence that cannot be
// converted or is not valid in `from` is replaced by `bad` and skipped.
// `skipLen` says how many input bytes an invalid sequence occupies.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view bad,
                    size_t (*skipLen)(const unsigned char*, size_t)) {
    std::string out;
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t rc = ::iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (truncated at the end): replace one character.
        size_t n = skipLen(reinterpret_cast<const unsigned char*>(src), left);
        if (n == 0 || n > left) n = left;
        src += n;
        left -= n;
        out.append(bad);
    }
    ::iconv_close(cd);
    return out;
}

// Length of the UTF-8 sequence that starts at p (1 for a stray byte).
size_t Utf8Len(const unsigned char* p, size_t left) {
    size_t n = (*p >= 0xF8) ? 1 : (*p >= 0xF0) ? 4 : (*p >= 0xE0) ? 3 : (*p >= 0xC2) ? 2 : 1;
    for (size_t i = 1; i < n && i < left; ++i)
        if ((p[i] & 0xC0) != 0x80) return i;
    return n < left ? n : left;
}

// A GBK lead byte takes a valid trail byte (0x40-0xFE but 0x7F) with it;
// anything else stands alone, so an ASCII byte after a stray lead survives.
size_t GbkLen(const unsigned char* p, size_t left) {
    bool pair = *p >= 0x81 && *p <= 0xFE && left >= 2 && p[1] >= 0x40 && p[1] <= 0xFE && p[1] != 0x7F;
    return pair ? 2 : 1;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
    return Convert("GBK", "UTF-8", utf8, "?", Utf8Len);
}

std::string GbkToUtf8(std::string_view gbk) {
    return Convert("UTF-8", "GBK", gbk, "\xEF\xBF\xBD", GbkLen);
}

const std::string& GbkText::str() const {
    std::call_once(m_once, [this] { m_gbk = Utf8ToGbk(m_utf8); });
    return m_gbk;
}
