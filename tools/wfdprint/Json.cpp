#include "Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when there is none.
std::size_t Utf8Len(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = b(i);
    std::size_t n;
    unsigned min;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0)
        n = 2, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        n = 3, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        n = 4, min = 0x10000;
    else
        return 0;
    if (i + n > s.size()) return 0;
    unsigned cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

template <class F>
void ShortestNumber(std::string& out, F v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

std::string JsonWriter::Quote(std::string_view s) {
    std::string q = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
            ++i;
        } else if (c == '\n') {
            q += "\\n", ++i;
        } else if (c == '\t') {
            q += "\\t", ++i;
        } else if (c == '\r') {
            q += "\\r", ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char u[8];
            std::snprintf(u, sizeof u, "\\u%04X", c);
            q += u;
            ++i;
        } else if (std::size_t n = Utf8Len(s, i)) {
            q.append(s.substr(i, n));
            i += n;
        } else {
            q += "\xEF\xBF\xBD";  // not UTF-8
            ++i;
        }
    }
    q += '"';
    return q;
}

void JsonWriter::NewLine() {
    if (!m_indent) return;
    m_out += '\n';
    m_out.append(m_hasMember.size() * static_cast<std::size_t>(m_indent), ' ');
}

void JsonWriter::BeforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_hasMember.empty()) return;
    if (m_hasMember.back()) m_out += ',';
    m_hasMember.back() = true;
    NewLine();
}

void JsonWriter::Open(char c) {
    BeforeValue();
    m_out += c;
    m_hasMember.push_back(false);
}

void JsonWriter::Close(char c) {
    const bool had = !m_hasMember.empty() && m_hasMember.back();
    if (!m_hasMember.empty()) m_hasMember.pop_back();
    if (had) NewLine();
    m_out += c;
    if (m_hasMember.empty()) m_out += '\n';
}

void JsonWriter::BeginObject() {
    Open('{');
}
void JsonWriter::EndObject() {
    Close('}');
}
void JsonWriter::BeginArray() {
    Open('[');
}
void JsonWriter::EndArray() {
    Close(']');
}

void JsonWriter::Key(std::string_view utf8) {
    BeforeValue();
    m_out += Quote(utf8);
    m_out += m_indent ? ": " : ":";
    m_afterKey = true;
}

void JsonWriter::String(std::string_view utf8) {
    BeforeValue();
    m_out += Quote(utf8);
}

void JsonWriter::Number(double v) {
    BeforeValue();
    ShortestNumber(m_out, v);
}

void JsonWriter::Number(float v) {
    BeforeValue();
    ShortestNumber(m_out, v);
}

void JsonWriter::Int(std::int64_t v) {
    BeforeValue();
    m_out += std::to_string(v);
}

void JsonWriter::UInt(std::uint64_t v) {
    BeforeValue();
    m_out += std::to_string(v);
}

void JsonWriter::Bool(bool v) {
    BeforeValue();
    m_out += v ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    m_out += "null";
}
