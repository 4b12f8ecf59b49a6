// The preview: streams built with CLQ300Doc are interpreted and painted, and
// the pictures are checked pixel by pixel at 360 dpi, where a printer dot is
// exactly one pixel wide and two high.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lq300/LQ300Doc.h"
#include "platform/Gbk.h"
#include "preview/EscpPrintout.h"
#include "preview/PreviewPage.h"
#include "support/TestSupport.h"

namespace {

using wfdtest::TempDir;

// The bytes a document sends for the calls in `f`.
std::string Stream(const std::function<void(CLQ300Doc&)>& f) {
    TempDir dir;
    const std::string file = dir.file("out.prn");
    auto doc = std::make_unique<CLQ300Doc>();
    EXPECT_TRUE(doc->OpenPrintOutFile(file.c_str()));
    f(*doc);
    doc->ClosePrintOutFile();
    return wfdtest::ReadAll(file);
}

// A band as it went out: the columns of the raster and where the head was.
struct Band {
    int x;
    long y;
    std::vector<MAP> cols;
};

using Pixels = std::set<std::pair<int, int>>;

// Where the dots of `bands` must be on page `page` at 360 dpi.
Pixels Expected(const std::vector<Band>& bands, int page) {
    Pixels px;
    const long top = page * escp::kPageLength;
    for (const auto& b : bands)
        for (int c = 0; c < static_cast<int>(b.cols.size()); ++c)
            for (int r = 0; r < 24; ++r) {
                if (!(b.cols[c].b[r / 8] & (0x80 >> (r % 8)))) continue;
                const long y = b.y + 2 * r - top;
                if (y < 0 || y >= escp::kPageLength) continue;
                px.insert({preview::kLeftMargin + b.x + c, static_cast<int>(y)});
                px.insert({preview::kLeftMargin + b.x + c, static_cast<int>(y) + 1});
            }
    return px;
}

Pixels Black(const QImage& img) {
    Pixels px;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* line = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x)
            if (line[x] != 255) px.insert({x, y});
    }
    return px;
}

std::vector<MAP> Columns(CLQ300Doc& doc) {
    return std::vector<MAP>(doc.GetMap(), doc.GetMap() + doc.Width());
}

}  // namespace

TEST(PreviewDots, BandsFeedsAndFormFeedsLandDotForDot) {
    std::vector<Band> bands;
    const std::string s = Stream([&](CLQ300Doc& doc) {
        doc.Init();
        doc.SetWidth(200);
        // Band 0 at the top: the corners, a row and a slanted line.
        doc.clearmap();
        doc.dot(0, 0);
        doc.dot(199, 23);
        doc.line(10, 5, 60, 5, 1, 0);
        doc.line(70, 0, 90, 23, 1, 0);
        doc.PrintMap();
        bands.push_back({0, 0, Columns(doc)});
        doc.GLF(24);
        // Band 1 one band lower, moved to 2 inches; then a feed of 10 rows.
        doc.clearmap();
        doc.line(5, 0, 5, 23, 2, 1);
        doc.Move(720, 0);
        doc.PrintMap();
        bands.push_back({720, 48, Columns(doc)});
        doc.GLF(10);
        // Band 2 after the feed, and band 3 on the same line right after it.
        doc.clearmap();
        doc.line(0, 12, 199, 12, 3, 2);
        doc.PrintMap();
        bands.push_back({0, 68, Columns(doc)});
        doc.PrintMap();
        bands.push_back({200, 68, Columns(doc)});
        doc.TLF();
        // A form feed: band 4 at the top of page 2.
        doc.FF();
        doc.clearmap();
        doc.fill(MAP{0x00818181u}, 1);
        doc.PrintMap();
        bands.push_back({0, escp::kPageLength, Columns(doc)});
    });
    const CEscpPrintout p = InterpretEscp(s);
    EXPECT_TRUE(p.warnings.empty()) << p.WarningLines().front();
    ASSERT_EQ(p.PageCount(), 2);
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        const QImage img = preview::RenderPage(p, page, 360);
        ASSERT_EQ(img.width(), 3060);
        ASSERT_EQ(img.height(), 3960);
        const Pixels want = Expected(bands, page);
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(Black(img) == want);
    }
}

TEST(PreviewDots, ABandPastTheRightMarginIsCutThere) {
    const std::string s = Stream([](CLQ300Doc& doc) {
        doc.Init();
        doc.clearmap();
        doc.line(0, 0, 2861, 0, 1, 0);
        doc.SPACE(9);  // the band lines' label: the band starts at 243/360 inch
        doc.PrintMap();
        doc.GLF(24);
        doc.PrintMap();  // the same band from the margin: it fits
    });
    const CEscpPrintout p = InterpretEscp(s);
    ASSERT_EQ(p.WarningLines(),
              std::vector<std::string>{"offset 28: bit image runs past the right margin (8 inch): the dots "
                                       "beyond it are dropped"});
    const QImage img = preview::RenderPage(p, 0, 360);
    const int m = preview::kLeftMargin;
    EXPECT_EQ(img.constScanLine(0)[m + 242], 255);
    EXPECT_EQ(img.constScanLine(0)[m + 243], 0);
    EXPECT_EQ(img.constScanLine(0)[m + 2879], 0);
    EXPECT_EQ(img.constScanLine(0)[m + 2880], 255);
    EXPECT_EQ(img.constScanLine(48)[m + 2861], 0);
    EXPECT_EQ(img.constScanLine(48)[m + 2862], 255);
}

TEST(PreviewText, CharactersFillTheCellsTheLayoutCountsOn) {
    const std::string zhong = Utf8ToGbk("中文");
    const std::string s = Stream([&](CLQ300Doc& doc) {
        doc.Init();
        doc.textout("AB");
        doc.textout(zhong.c_str());
        doc.TLF();
        doc.Move(540, 0);
        doc.CMD("\x1c\x57\x31", 3);  // quadruple size, as the title
        doc.textout(zhong.c_str());
        doc.CMD("\x1c\x57\x30", 3);
        doc.textout("x");
        doc.TLF();
        doc.CMD("\x1c\x72\x31", 3);  // the band labels' two styles
        doc.textout("1");
        doc.CMD("\x1c\x72\x30", 3);
        doc.textout("2");
        doc.CMD("\x1c\x12", 2);
        doc.vtextout(zhong.c_str());
    });
    const CEscpPrintout p = InterpretEscp(s);
    EXPECT_TRUE(p.warnings.empty()) << p.WarningLines().front();
    struct Cell {
        long top;
        int x, w, h;
        std::uint8_t flags;
    };
    using G = EscpGlyph;
    const std::vector<Cell> want = {
        {0, 0, 27, 48, 0},
        {0, 27, 27, 48, 0},
        {0, 54, 48, 48, G::kTwoByte},
        {0, 108, 48, 48, G::kTwoByte},
        {12, 540, 96, 96, G::kTwoByte | G::kQuad},
        {12, 648, 96, 96, G::kTwoByte | G::kQuad},
        {60, 756, 27, 48, 0},
        {120, 0, 27, 48, G::kSub},
        {120, 27, 27, 48, G::kSuper},
        {120, 54, 48, 48, G::kTwoByte | G::kVertical},
        {120, 108, 48, 48, G::kTwoByte | G::kVertical},
    };
    ASSERT_EQ(p.glyphs.size(), want.size());
    const QImage img = preview::RenderPage(p, 0, 360);
    Pixels inCells;
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const EscpGlyph& g = p.glyphs[i];
        EXPECT_EQ(g.Top(), want[i].top);
        EXPECT_EQ(g.x, want[i].x);
        EXPECT_EQ(g.width, want[i].w);
        EXPECT_EQ(g.Height(), want[i].h);
        EXPECT_EQ(g.flags, want[i].flags);
        // The character is drawn, and inside its cell (a two-byte cell is
        // its body and the spacing right of it).
        const int cellW = (want[i].flags & G::kTwoByte) ? want[i].w * 54 / 48 : want[i].w;
        int ink = 0;
        for (int y = 0; y < want[i].h; ++y)
            for (int x = 0; x < cellW; ++x) {
                const int px = preview::kLeftMargin + want[i].x + x, py = static_cast<int>(want[i].top) + y;
                if (img.constScanLine(py)[px] != 255) ++ink;
                inCells.insert({px, py});
            }
        EXPECT_GT(ink, want[i].w * want[i].h / 40);
    }
    for (const auto& px : Black(img)) ASSERT_TRUE(inCells.count(px)) << px.first << "," << px.second;
}

// Commands the preview does not draw are skipped by their length and named
// once; a command cut off by the end of the stream ends it.
TEST(PreviewWarnings, UnknownAndTruncatedCommands) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> warnings;
        std::vector<int> glyphX;  // where the characters landed
    };
    const std::vector<Case> cases = {
        {"known length, not drawn",
         std::string("\x1bMA\x1b!\x01"
                     "B",
                     7),
         {"offset 0: ESC M ignored", "offset 3: ESC ! ignored"},
         {0, 27}},
        {"unknown",
         "\x1b~A\x1c~B",
         {"offset 0: unknown command ESC ~ skipped (2 bytes)",
          "offset 3: unknown command FS ~ skipped (2 bytes)"},
         {0, 27}},
        {"ESC ( by its length", std::string("\x1b(c\x04\x00wxyzA", 10), {"offset 0: ESC ( c ignored"}, {0}},
        {"counted once", "\x1bM\x1bMA", {"offset 0: ESC M ignored (2 times)"}, {0}},
        {"control byte",
         "A\x07"
         "B",
         {"offset 1: control byte 0x07 ignored"},
         {0, 27}},
        {"broken two-byte character",
         "\x1c&\xd6\x30"
         "A",
         {"offset 2: broken two-byte character: its first byte is skipped"},
         {0, 27}},
        {"truncated bit image",
         std::string("A\x1b*\x28\x0a\x00\xff\xff\xff"
                     "B",
                     10),
         {"offset 1: truncated ESC * bit image: the stream ends inside it"},
         {0}},
        {"truncated move", "A\x1b$\x05", {"offset 1: truncated ESC $: the stream ends inside it"}, {0}},
        {"truncated two-byte character",
         "\x1c&A\xd6",
         {"offset 3: truncated two-byte character: the stream ends inside it"},
         {0}},
        {"unknown density",
         std::string("\x1b*\x05\x01\x00\x00"
                     "A",
                     7),
         {"offset 0: ESC * with unknown density 5: the rest of the stream cannot be read"},
         {}},
        {"8-dot image and tabs", std::string("\x1bK\x02\x00\x80\x01\tA", 8), {}, {216}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CEscpPrintout p = InterpretEscp(c.bytes);
        EXPECT_EQ(p.WarningLines(), c.warnings);
        std::vector<int> xs;
        for (const auto& g : p.glyphs) xs.push_back(g.x);
        EXPECT_EQ(xs, c.glyphX);
        // Whatever was read is painted without trouble.
        EXPECT_FALSE(preview::RenderPage(p, 0, 90).isNull());
    }
}
