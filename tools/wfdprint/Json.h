// A small JSON writer for the tool's --json output. Keys and strings are
// UTF-8 (convert GBK texts with GbkToUtf8 first); bytes that are not UTF-8
// are written as U+FFFD, so the output is always valid JSON. Numbers are
// written in the shortest form that reads back to the same value; NaN and
// infinities, which JSON cannot hold, are written as null.
//
//     std::string out;
//     JsonWriter j(out);
//     j.BeginObject();
//     j.Key("szStation"); j.String(GbkToUtf8(head.szStation));
//     j.Field("wUnit1Count", head.wUnit1Count);
//     j.EndObject();   // out holds the document, with a final newline
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class JsonWriter {
public:
    // Appends to `out`; `indent` spaces per level (0: all on one line).
    explicit JsonWriter(std::string& out, int indent = 2) : m_out(out), m_indent(indent) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The key of the next value inside an object.
    void Key(std::string_view utf8);

    void String(std::string_view utf8);
    void Number(double v);
    void Number(float v);
    void Int(std::int64_t v);
    void UInt(std::uint64_t v);
    void Bool(bool v);
    void Null();

    // Key and value in one call.
    void Field(std::string_view key, std::string_view utf8) { Key(key), String(utf8); }
    void Field(std::string_view key, const char* utf8) { Key(key), String(utf8 ? utf8 : ""); }
    void Field(std::string_view key, double v) { Key(key), Number(v); }
    void Field(std::string_view key, float v) { Key(key), Number(v); }
    void Field(std::string_view key, bool v) { Key(key), Bool(v); }
    template <class T>
    void Field(std::string_view key, T v) requires std::is_integral_v<T> {
        Key(key);
        if constexpr (std::is_signed_v<T>)
            Int(v);
        else
            UInt(v);
    }

    // The string written for `utf8`, quotes included.
    static std::string Quote(std::string_view utf8);

private:
    void BeforeValue();
    void Open(char c);
    void Close(char c);
    void NewLine();

    std::string& m_out;
    int m_indent;
    // One entry per open container: whether it has a member yet.
    std::vector<bool> m_hasMember;
    bool m_afterKey = false;
};
