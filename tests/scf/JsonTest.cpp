#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Json.h"

TEST(JsonWriter, WritesNestedContainersIndented) {
    std::string out;
    JsonWriter j(out);
    j.BeginObject();
    j.Field("szName", "a\"b\\c");
    j.Field("wCount", std::uint16_t{3});
    j.Key("list");
    j.BeginArray();
    j.Int(-1);
    j.BeginObject();
    j.EndObject();
    j.BeginArray();
    j.EndArray();
    j.EndArray();
    j.Field("bOk", true);
    j.EndObject();
    EXPECT_EQ(out,
              "{\n"
              "  \"szName\": \"a\\\"b\\\\c\",\n"
              "  \"wCount\": 3,\n"
              "  \"list\": [\n"
              "    -1,\n"
              "    {},\n"
              "    []\n"
              "  ],\n"
              "  \"bOk\": true\n"
              "}\n");
}

TEST(JsonWriter, NumbersReadBackToTheSameValue) {
    const struct {
        double v;
        const char* text;
    } doubles[] = {
        {50.0, "50"},         {57.7, "57.7"},         {0.1 + 0.2, "0.30000000000000004"},
        {-1e-300, "-1e-300"}, {std::nan(""), "null"}, {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : doubles) {
        std::string out;
        JsonWriter(out, 0).Number(c.v);
        EXPECT_EQ(out, c.text);
    }
    std::string out;
    JsonWriter(out, 0).Number(10.0f);
    EXPECT_EQ(out, "10");
    out.clear();
    JsonWriter(out, 0).Number(0.1f);
    EXPECT_EQ(out, "0.1");
    out.clear();
    JsonWriter(out, 0).UInt(4294967295u);
    EXPECT_EQ(out, "4294967295");
}

TEST(JsonWriter, StringsAreAlwaysValid) {
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"UTF-8 kept", "南山", "\"南山\""},
        {"controls escaped", std::string("a\nb\x01\x7F", 5), "\"a\\nb\\u0001\\u007F\""},
        {"stray byte replaced", "a\xB4z", "\"a\xEF\xBF\xBDz\""},
        {"cut sequence replaced", "\xE5\x8D", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"overlong form replaced", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonWriter::Quote(c.in), c.out);
    }
}
