/*
 * Tests the conversion between UTF-8 and GBK: known text round-trips, input that cannot be
 * converted turns into '?' towards GBK and into U+FFFD towards UTF-8, a catalogue text is
 * converted once and kept, and a stray lead byte is replaced on its own without swallowing the
 * byte after it.
 */
#include <gtest/gtest.h>

#include "platform/Gbk.h"

TEST(Gbk, ConvertsBothWays) {
    // "打印完成" in GBK
    const std::string gbk = "\xB4\xF2\xD3\xA1\xCD\xEA\xB3\xC9";
    EXPECT_EQ(Utf8ToGbk("打印完成"), gbk);
    EXPECT_EQ(GbkToUtf8(gbk), "打印完成");
    EXPECT_EQ(Utf8ToGbk("PRN==>【】："), "PRN==>\xA1\xBE\xA1\xBF\xA3\xBA");
}

TEST(Gbk, ReplacesWhatCannotBeConverted) {
    EXPECT_EQ(Utf8ToGbk("a\xF0\x9F\x98\x80"
                        "b"),
              "a?b");  // emoji: not in GBK
    EXPECT_EQ(Utf8ToGbk("a\xFF"
                        "b"),
              "a?b");                                // not UTF-8
    // A lead byte at the very end has no trail, so it becomes one U+FFFD, which is three bytes in
    // UTF-8.
    EXPECT_EQ(GbkToUtf8("a\xB4"), "a\xEF\xBF\xBD");  // lead byte cut off
}

TEST(Gbk, CatalogueTextConvertsOnce) {
    static const GbkText text{"PRN==>打印完成：[%s]"};
    const char* first = text.c_str();
    EXPECT_EQ(text.str(), Utf8ToGbk("PRN==>打印完成：[%s]"));
    // Getting the same pointer back shows the converted text is stored in the object, not rebuilt
    // on each call.
    EXPECT_EQ(text.c_str(), first);
}

TEST(Gbk, KeepsTheByteAfterALeadWithoutAValidTrail) {
    const struct {
        const char* name;
        std::string gbk;
        std::string utf8;
    } cases[] = {
        {"digit after a stray lead",
         "\xB4"
         "1",
         "\xEF\xBF\xBD"
         "1"},
        {"blank after a stray lead", "\xB4 [", "\xEF\xBF\xBD ["},
        {"DEL is no trail", "\x81\x7F", "\xEF\xBF\xBD\x7F"},
        {"valid pair", "\xB4\xF2", "打"},
        {"lone 0xFF",
         "\xFF"
         "x",
         "\xEF\xBF\xBD"
         "x"},
    };
    // Each case checks that a byte which cannot be a valid trail is decoded by itself, so only the
    // lead before it is replaced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8);
    }
}
