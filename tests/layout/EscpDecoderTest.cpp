// The stream reader the layout tests rely on: it must read our commands back
// exactly and refuse what it does not know.
#include <gtest/gtest.h>

#include "support/EscpDecoder.h"

using wfdtest::DecodeEscp;

namespace {

std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

TEST(EscpDecoder, ReadsInitMoveTextImageAndFeeds) {
    std::string s = Bytes({0x1B, 0x40, 0, 0, 0, 0x1C, 0x26, 0x1C, 0x55, 0x1B, 0x63, 0x01, 0x00, 0x1B, 0x28,
                           0x55, 0x01, 0x00, 0x14});
    // Move(725, 1): unit 1/60, ESC $ 120, ESC ( V 0, unit back
    s += Bytes({0x1B, 0x28, 0x55, 0x01, 0x00, 0x3C, 0x1B, 0x24, 0x78, 0x00, 0x1B, 0x28,
                0x56, 0x02, 0x00, 0x00, 0x00, 0x1B, 0x28, 0x55, 0x01, 0x00, 0x14});
    s += "AB";
    s += Bytes({0x1C, 0x57, 0x31, 0xB9, 0xCA, 0x1C, 0x57, 0x30, 0xB9, 0xCA, 0x0D, 0x0A});
    // a 2-column image at the left edge, then GLF(24)
    s += Bytes({0x1B, 0x2A, 0x28, 0x02, 0x00, 0x80, 0x00, 0x01, 0x00, 0x00, 0x00, 0x1B, 0x4A, 0x18, 0x0D});
    s += Bytes({0x1B, 0x2B, 0x30, 0x0A, 0x0C});

    auto d = DecodeEscp(s);
    ASSERT_TRUE(d.ok()) << d.error;
    ASSERT_EQ(d.lines.size(), 5u) << d.Dump();

    const auto& l0 = d.lines[0];
    EXPECT_EQ(l0.controls, (std::vector<std::string>{"ESC @", "FS &", "FS U", "ESC c 1 0", "ESC ( V 0",
                                                     "FS W 49", "FS W 48"}));
    ASSERT_EQ(l0.runs.size(), 3u);
    EXPECT_EQ(l0.runs[0].x, 720);
    EXPECT_EQ(l0.runs[0].text, "AB");
    EXPECT_FALSE(l0.runs[0].font.quad);
    EXPECT_EQ(l0.runs[1].x, 720 + 2 * 27);
    EXPECT_TRUE(l0.runs[1].font.quad);
    EXPECT_EQ(l0.runs[2].x, 720 + 2 * 27 + 108);
    EXPECT_EQ(l0.runs[2].text, "\xB9\xCA");
    EXPECT_EQ(l0.feed, 60);

    const auto& l1 = d.lines[1];
    EXPECT_EQ(l1.y, 60);
    ASSERT_EQ(l1.Images().size(), 1u);
    const auto& img = *l1.Images()[0];
    EXPECT_EQ(img.x, 0);
    EXPECT_EQ(img.Width(), 2);
    EXPECT_EQ(img.DotsInCol(0), (std::vector<int>{0, 23}));
    EXPECT_TRUE(img.DotsInCol(1).empty());
    EXPECT_EQ(l1.feed, 48);

    EXPECT_EQ(d.lines[2].controls, (std::vector<std::string>{"ESC + 48"}));
    EXPECT_EQ(d.lines[2].feed, 48);  // LF at the new spacing
    EXPECT_TRUE(d.lines[3].formFeed);
    EXPECT_EQ(d.lines[4].page, 1);
    EXPECT_EQ(d.TotalFeed(), 60 + 48 + 48);
    EXPECT_EQ(d.ImageCount(), 1);
}

TEST(EscpDecoder, RefusesWhatItDoesNotKnow) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"unknown ESC", Bytes({0x1B, 0x5A}), "offset 0: unknown command ESC 0x5A"},
        {"unknown FS", Bytes({0x41, 0x1C, 0x7A}), "offset 1: unknown command FS 0x7A"},
        {"stray control", Bytes({0x07}), "offset 0: unexpected byte 0x07"},
        {"two-byte outside mode", Bytes({0xB9, 0xCA}), "offset 0: two-byte character outside two-byte mode"},
        {"broken two-byte", Bytes({0x1C, 0x26, 0xB9, 0x0D}), "offset 2: broken two-byte character"},
        {"truncated image", Bytes({0x1B, 0x2A, 0x28, 0x02, 0x00, 0x80}),
         "offset 0: truncated bit image data"},
        {"other density", Bytes({0x1B, 0x2A, 0x27, 0x01, 0x00, 0, 0, 0}),
         "offset 0: bit image density other than 40"},
        {"truncated ESC J", Bytes({0x1B, 0x4A}), "offset 0: truncated ESC J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeEscp(c.bytes).error, c.error);
    }
}

}  // namespace
