// The band raster: dot bits, clipping, lines, fills and column bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "lq300/LQ300Doc.h"

namespace {

using Dots = std::vector<std::pair<int, int>>;  // (column, row)

// Every set dot, column by column, rows top down.
Dots SetDots(const CLQ300Doc& doc) {
    Dots dots;
    const MAP* map = doc.GetMap();
    // The scan covers all kMaxWidth columns whatever the document's width, so a dot stored past
    // the width would still show up. It yields pairs sorted by column and then by row, which is
    // the order every expected list below is written in.
    for (int x = 0; x < CLQ300Doc::kMaxWidth; ++x) {
        for (int y = 0; y < CLQ300Doc::kRows; ++y) {
            // Row y lives in byte y / 8 under mask 0x80 >> (y % 8). Row 0 is therefore the top bit
            // of byte 0, and row 10 is 0x20 in byte 1. Byte 3 is never read.
            if (map[x].b[y / 8] & (0x80 >> (y % 8))) dots.emplace_back(x, y);
        }
    }
    return dots;
}

// SetWidth answers with the width it accepted. The EXPECT catches a refused width, which
// SetWidthLimits shows comes back as 301 with the old width left in place.
std::unique_ptr<CLQ300Doc> DocOfWidth(int width) {
    auto doc = std::make_unique<CLQ300Doc>();
    EXPECT_EQ(doc->SetWidth(width), width);
    return doc;
}

TEST(LQ300Raster, DotBits) {
    struct Case {
        const char* name;
        int x, y;
        int col, byte;
        BYTE value;
    };
    // Each case expects exactly one bit in the whole four-byte column: row 8 lands as 0x80 in byte
    // 1 and row 23 as 0x01 in byte 2.
    const Case cases[] = {
        {"top left", 0, 0, 0, 0, 0x80}, {"row 7", 2, 7, 2, 0, 0x01},          {"row 8", 5, 8, 5, 1, 0x80},
        {"row 23", 5, 23, 5, 2, 0x01},  {"last column", 99, 16, 99, 2, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = DocOfWidth(100);
        doc->dot(c.x, c.y);
        // Zero-initialised, so comparing dw checks all four bytes at once and catches any stray
        // bit, byte 3 included.
        MAP want{};
        want.b[c.byte] = c.value;
        EXPECT_EQ(doc->GetMap()[c.col].dw, want.dw);
        EXPECT_EQ(SetDots(*doc), (Dots{{c.x, c.y}}));
    }
}

TEST(LQ300Raster, DotsOutsideTheBandAreDropped) {
    struct Case {
        const char* name;
        int width;  // 0: a new document, before Init or SetWidth
        int x, y;
    };
    // A new document has width 0, so even column 0 lies outside. INT_MAX and INT_MIN must be
    // dropped like any other point out of range.
    const Case cases[] = {
        {"row 24", 100, 3, 24},
        {"row -1", 100, 3, -1},
        {"column -1", 100, -1, 3},
        {"column = width", 100, 100, 3},
        {"before the width is set", 0, 0, 0},
        {"far away", 100, INT_MAX, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = std::make_unique<CLQ300Doc>();
        if (c.width > 0) doc->SetWidth(c.width);
        doc->dot(c.x, c.y);
        EXPECT_EQ(SetDots(*doc), Dots{});
    }
}

TEST(LQ300Raster, SetWidthLimits) {
    struct Case {
        const char* name;
        int n;
        int result;
        int width;  // afterwards, from 500
    };
    // Accepted widths run from 1 to 2862. 0, 2863 and -1 return 301 and keep the width at 500, but
    // 301 is itself a valid width, so the result alone cannot tell a refusal from success at 301.
    const Case cases[] = {
        {"0", 0, 301, 500},         {"2863", 2863, 301, 500}, {"-1", -1, 301, 500},
        {"2862", 2862, 2862, 2862}, {"1", 1, 1, 1},           {"301 is a width too", 301, 301, 301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = DocOfWidth(500);
        EXPECT_EQ(doc->SetWidth(c.n), c.result);
        EXPECT_EQ(doc->Width(), c.width);
    }
    // A document that was never sized reports width 0.
    EXPECT_EQ(CLQ300Doc().Width(), 0);
}

TEST(LQ300Raster, Lines) {
    struct Case {
        const char* name;
        int width;
        int x1, y1, x2, y2, on, off;
        Dots dots;
    };
    // Dashes start at the lower end and repeat every on + off. Each dash whose start is at or
    // before the far end is drawn whole, then clipped to the width and to rows 0..23. In "far left
    // start, dashed", starts -9, -5, -1, 3 give column 0 (from -1..0) and columns 3, 4, with 4
    // past x2. In "overlapping dashes", 3/-1 steps by 2 from 0, so the dash at 4 reaches column 6.
    // Equal ends draw a vertical dash. On of 0, on + off below 1, or a slanted line with negative
    // off draw nothing.
    const Case cases[] = {
        {"solid rule stops at the width",
         10,
         0,
         0,
         10,
         0,
         1,
         0,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
        {"vertical, last dash cut at row 23", 10, 3, 0, 3, 23, 5, 0, {{3, 0},  {3, 1},  {3, 2},  {3, 3},
                                                                      {3, 4},  {3, 5},  {3, 6},  {3, 7},
                                                                      {3, 8},  {3, 9},  {3, 10}, {3, 11},
                                                                      {3, 12}, {3, 13}, {3, 14}, {3, 15},
                                                                      {3, 16}, {3, 17}, {3, 18}, {3, 19},
                                                                      {3, 20}, {3, 21}, {3, 22}, {3, 23}}},
        {"both ends equal", 10, 7, 5, 7, 5, 3, 0, {{7, 5}, {7, 6}, {7, 7}}},
        {"dashed vertical marker", 10, 2, 10, 2, 0, 3, 3, {{2, 0}, {2, 1}, {2, 2}, {2, 6}, {2, 7}, {2, 8}}},
        {"dotted grid line", 64, 54, 5, 64, 5, 2, 2, {{54, 5}, {55, 5}, {58, 5}, {59, 5}, {62, 5}, {63, 5}}},
        {"horizontal, last dash whole past the end",
         20,
         4,
         3,
         0,
         3,
         3,
         0,
         {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}}},
        {"slanted, dash 3 past the end",
         20,
         0,
         0,
         3,
         4,
         5,
         0,
         {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 7}}},
        {"slanted, ends swapped", 20, 3, 4, 0, 0, 5, 0, {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 7}}},
        {"slope -1", 20, 0, 10, 4, 6, 1, 0, {{0, 10}, {1, 9}, {2, 8}, {3, 7}, {4, 6}}},
        {"slope -1.5 rounds away from zero", 20, 0, 23, 2, 20, 1, 0, {{0, 23}, {1, 21}, {2, 20}}},
        {"steep: one dot per column", 20, 0, 0, 1, 23, 1, 0, {{0, 0}, {1, 23}}},
        {"slanted dashes and gaps",
         20,
         0,
         0,
         8,
         6,
         5,
         5,
         {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {8, 6}, {9, 7}, {10, 8}, {11, 8}}},
        {"slanted, cut at the width", 5, 0, 0, 20, 20, 1, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"slanted, rows outside dropped", 20, 0, 22, 3, 25, 1, 0, {{0, 22}, {1, 23}}},
        {"on 0 draws nothing", 20, 0, 0, 9, 0, 0, 2, {}},
        {"on + off < 1 draws nothing", 20, 0, 0, 9, 0, 1, -1, {}},
        {"vertical on + off < 1 draws nothing", 20, 0, 0, 0, 9, 2, -2, {}},
        {"slanted off < 0 draws nothing", 20, 0, 0, 5, 3, 2, -1, {}},
        {"far left start", 20, INT_MIN, 2, 3, 2, 1, 0, {{0, 2}, {1, 2}, {2, 2}, {3, 2}}},
        {"far left start, dashed", 20, -9, 2, 3, 2, 2, 2, {{0, 2}, {3, 2}, {4, 2}}},
        {"far right end", 10, 0, 1, INT_MAX, 1, 1, 1, {{0, 1}, {2, 1}, {4, 1}, {6, 1}, {8, 1}}},
        {"slanted from far left", 4, INT_MIN, 0, 3, 3, 1, 0, {{0, 3}, {1, 3}, {2, 3}, {3, 3}}},
        {"overlapping dashes: one run to the last dash's end",
         20,
         0,
         4,
         5,
         4,
         3,
         -1,
         {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}}},
        {"overlapping dashes from far left",
         6,
         INT_MIN,
         0,
         2,
         0,
         5,
         -3,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {"vertical dashes from above to below the band",
         10,
         1,
         -5,
         1,
         30,
         4,
         2,
         {{1, 1},
          {1, 2},
          {1, 3},
          {1, 4},
          {1, 7},
          {1, 8},
          {1, 9},
          {1, 10},
          {1, 13},
          {1, 14},
          {1, 15},
          {1, 16},
          {1, 19},
          {1, 20},
          {1, 21},
          {1, 22}}},
        {"vertical across the byte borders",
         10,
         9,
         6,
         9,
         17,
         1,
         0,
         {{9, 6},
          {9, 7},
          {9, 8},
          {9, 9},
          {9, 10},
          {9, 11},
          {9, 12},
          {9, 13},
          {9, 14},
          {9, 15},
          {9, 16},
          {9, 17}}},
        {"horizontal below the band", 10, 0, 24, 9, 24, 1, 0, {}},
        {"vertical at the width", 10, 10, 0, 10, 23, 1, 0, {}},
        {"vertical left of the raster", 10, -1, 0, -1, 23, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new document, so dots from one case cannot leak into the next.
        auto doc = DocOfWidth(c.width);
        doc->line(c.x1, c.y1, c.x2, c.y2, c.on, c.off);
        EXPECT_EQ(SetDots(*doc), c.dots);
    }
}

// Dashed rows across long spans, as the grid draws them, against the rule
// walked dash by dash: dashes start at x1, x1 + (on + off), ... while a start
// lies at or before x2, each `on` dots long, clipped to the raster.
TEST(LQ300Raster, LongDashedRowsMatchTheDashByDashRule) {
    // Widths include the full kMaxWidth, and negative starts exercise clipping at the left edge.
    const int widths[] = {100, 2619, CLQ300Doc::kMaxWidth};
    const int froms[] = {-200, -7, -1, 0, 3, 54};
    const int tos[] = {60, 99, 100, 2618, 2619, 3000};
    const std::pair<int, int> patterns[] = {{2, 5}, {2, 10}, {2, 2},  {1, 1},
                                            {3, 3}, {5, 59}, {63, 1}, {2, 70}};
    for (const int width : widths) {
        for (const int from : froms) {
            for (const int to : tos) {
                for (const auto& [on, off] : patterns) {
                    SCOPED_TRACE(testing::Message() << "width " << width << ", " << from << ".." << to << ", "
                                                    << on << "/" << off);
                    Dots want;
                    // The reference walk: from -7 with pattern 2/5, dashes start at -7, 0, 7, and
                    // so on, and the one at -7 lands wholly left of column 0. Every pattern has on
                    // + off of at least 2, so the loop always advances and ends.
                    for (int c = from; c <= to; c += on + off)
                        for (int t = 0; t < on; ++t)
                            if (c + t >= 0 && c + t < width) want.emplace_back(c + t, 13);
                    // SetDots returns dots in column order, so the reference is sorted to match.
                    std::sort(want.begin(), want.end());
                    auto doc = DocOfWidth(width);
                    doc->line(from, 13, to, 13, on, off);
                    // ASSERT stops at the first mismatch instead of reporting every remaining
                    // combination.
                    ASSERT_EQ(SetDots(*doc), want);
                    // Every from is below every to, so the reversed call must give the same dots:
                    // dashes are measured from the smaller x, not from the first argument.
                    auto reversed = DocOfWidth(width);
                    reversed->line(to, 13, from, 13, on, off);
                    ASSERT_EQ(SetDots(*reversed), want);
                }
            }
        }
    }
}

// Solid slanted lines, flat ones (drawn by runs) and steep ones, against the
// rule taken column by column: one dot, in the row the slope gives rounded
// half away from zero, dropped outside the band.
TEST(LQ300Raster, SlantedLinesMatchTheColumnByColumnRule) {
    // A fixed seed keeps the 3000 lines identical on every run.
    std::mt19937 random(14);
    auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int n = 0; n < 3000; ++n) {
        const int x1 = in(-300, 2900), x2 = in(-300, 2900);
        // Every third line takes any second row in -30..54; the rest stay within 6 rows of y1.
        const int y1 = in(-30, 54), y2 = n % 3 == 0 ? in(-30, 54) : y1 + in(-6, 6);
        // x1 == x2 would divide by zero in k, and both horizontal and vertical lines follow the
        // dash rule instead.
        if (x1 == x2 || y1 == y2) continue;
        SCOPED_TRACE(testing::Message() << "(" << x1 << ", " << y1 << ") - (" << x2 << ", " << y2 << ")");
        const int sx = std::min(x1, x2), sy = x1 < x2 ? y1 : y2;
        // k is the signed row change per column, measured from whichever end is on the left.
        const double k = static_cast<double>(x1 < x2 ? y2 - y1 : y1 - y2) / std::abs(x2 - x1);
        Dots want;
        for (int col = std::max(sx, 0); col <= std::min(std::max(x1, x2), 2618); ++col) {
            // Adding ±0.5 before trunc rounds half away from zero. For 0,23 to 2,20, k is -1.5 and
            // column 1 gets 23 + trunc(-2.0) = 21, as in the slope -1.5 case of Lines.
            const double row = sy + std::trunc((col - sx) * k + (k > 0 ? 0.5 : -0.5));
            // A row outside 0..23 drops only that dot; later columns still get theirs.
            if (row >= 0 && row < 24) want.emplace_back(col, static_cast<int>(row));
        }
        auto doc = DocOfWidth(2619);
        doc->line(x1, y1, x2, y2, 1, 0);
        ASSERT_EQ(SetDots(*doc), want);
    }
}

// b[0] holds rows 0 to 7, b[1] rows 8 to 15 and b[2] rows 16 to 23. SetDots never reads b[3].
MAP Column(BYTE b0, BYTE b1, BYTE b2, BYTE b3) {
    MAP m{};
    m.b[0] = b0;
    m.b[1] = b1;
    m.b[2] = b2;
    m.b[3] = b3;
    return m;
}

// The raster's first `n` columns as words.
std::vector<DWORD> Words(const CLQ300Doc& doc, int n) {
    std::vector<DWORD> w;
    // Whole words are compared, so byte 3 counts here even though SetDots ignores it.
    for (int x = 0; x < n; ++x) w.push_back(doc.GetMap()[x].dw);
    return w;
}

TEST(LQ300Raster, Fill) {
    // Byte 3 is 0xAB so that the copy cases show all four bytes moving.
    const MAP pattern = Column(0xFF, 0xFF, 0xFF, 0xAB);
    struct Case {
        const char* name;
        int mode;
        MAP inUse;  // every column 0..4 afterwards (column 0 had row 10 set)
        MAP first;  // column 0
    };
    // Merge ORs byte 0 only: row 10 (0x20 in byte 1) survives, and pattern bytes 1 to 3 are
    // ignored. Copy overwrites the column, erasing row 10.
    const Case cases[] = {
        {"merge adds rows 0 to 7 only", 0, Column(0xFF, 0, 0, 0), Column(0xFF, 0x20, 0, 0)},
        {"copy takes all four bytes", 1, pattern, pattern},
        {"any nonzero mode copies", -3, pattern, pattern},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = DocOfWidth(5);
        doc->dot(0, 10);
        doc->fill(pattern, c.mode);
        // The sixth word, column 5, stays 0 because fill stops at the width.
        const std::vector<DWORD> want{c.first.dw, c.inUse.dw, c.inUse.dw, c.inUse.dw, c.inUse.dw, 0};
        EXPECT_EQ(Words(*doc, 6), want);
    }
}

// A raster 20 columns wide whose column `at` is `pre`; `words` gets its
// first 21 columns as they stand.
std::unique_ptr<CLQ300Doc> DocWithColumn(const MAP& pre, int at, std::vector<DWORD>& words) {
    auto doc = DocOfWidth(20);
    // bitmap takes a non-const MAP*, hence the cast. A one-column copy in mode 1 sets the whole
    // column, byte 3 included.
    doc->bitmap(const_cast<MAP*>(&pre), at, 1, 1);
    // 21 words cover the 20 columns plus the first one past the width, which must stay 0.
    words.assign(21, 0);
    words[static_cast<std::size_t>(at)] = pre.dw;
    return doc;
}

TEST(LQ300Raster, Bitmap) {
    // Each source column has distinct bytes, so a wrong index or a wrong byte shows up.
    MAP src[5];
    for (int i = 0; i < 5; ++i) {
        src[i] = Column(static_cast<BYTE>(i + 1), static_cast<BYTE>(0x10 + i), static_cast<BYTE>(0x20 + i),
                        static_cast<BYTE>(0x30 + i));
    }
    const MAP pre = Column(0x80, 0, 0, 0x77);  // column 10 before each case
    struct Case {
        const char* name;
        MAP* src;
        int x, n, mode;
        std::vector<std::pair<int, MAP>> changed;  // columns that differ from before
    };
    // Merge ORs bytes 0 to 2 and keeps byte 3. Column 10 becomes 0x80 | 0x01 = 0x81 with 0x77
    // kept, and columns 11 and 12 take no 0x31 or 0x32. A start of -1 draws none of the five
    // columns rather than clipping them. A null source or a zero count leaves everything as it
    // was.
    const Case cases[] = {
        {"copy cut at the width", src, 18, 5, 1, {{18, src[0]}, {19, src[1]}}},
        {"at the width: nothing", src, 20, 5, 0, {}},
        {"merge bytes 0 to 2",
         src,
         10,
         3,
         0,
         {{10, Column(0x81, 0x10, 0x20, 0x77)},
          {11, Column(2, 0x11, 0x21, 0)},
          {12, Column(3, 0x12, 0x22, 0)}}},
        {"copy replaces the column", src, 10, 1, 1, {{10, src[0]}}},
        {"negative column: nothing", src, -1, 5, 1, {}},
        {"no columns", src, 3, 0, 1, {}},
        {"no source", nullptr, 3, 5, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DWORD> want;
        auto doc = DocWithColumn(pre, 10, want);
        // The expected words start from the column DocWithColumn placed, with only the changed
        // columns overlaid.
        for (const auto& [col, m] : c.changed) want[static_cast<std::size_t>(col)] = m.dw;
        doc->bitmap(c.src, c.x, c.n, c.mode);
        EXPECT_EQ(Words(*doc, 21), want);
    }
}

// Merging a piece of the raster one column to the right: each column takes
// the one before as that one stands by then, so the first spreads along.
TEST(LQ300Raster, BitmapFromTheRasterItself) {
    // Byte 3 is 0, so how the merge treats that byte cannot show.
    const MAP first = Column(0x81, 0x42, 0x24, 0);
    std::vector<DWORD> want;
    auto doc = DocWithColumn(first, 9, want);
    // Source starts at column 9 and destination at 10, overlapping by five columns. Columns are
    // taken left to right, so column 11 reads column 10 after it already holds first, and so on up
    // to column 15.
    doc->bitmap(const_cast<MAP*>(doc->GetMap()) + 9, 10, 6, 0);
    for (int x = 10; x <= 15; ++x) want[static_cast<std::size_t>(x)] = first.dw;
    EXPECT_EQ(Words(*doc, 21), want);
}

TEST(LQ300Raster, OrColumns) {
    const MAP rows = Column(0x81, 0, 0x01, 0xEE);  // byte 3 is never drawn
    const MAP pre = Column(0x10, 0x20, 0, 0x77);   // column 4 before each case
    struct Case {
        const char* name;
        int x1, x2;
        std::vector<int> cols;  // columns that get the rows
    };
    // Columns x1..x2 inclusive are clipped to 0..19, and x1 > x2 draws nothing. The row bits are
    // ORed into what is there, so column 4 keeps its 0x10, 0x20 and 0x77.
    const Case cases[] = {
        {"one column", 4, 4, {4}},
        {"a run", 2, 6, {2, 3, 4, 5, 6}},
        {"four", 3, 6, {3, 4, 5, 6}},
        {"six", 1, 6, {1, 2, 3, 4, 5, 6}},
        {"nine", 8, 16, {8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"seven cut to six at the width", 14, 30, {14, 15, 16, 17, 18, 19}},
        {"cut at the left edge", -3, 1, {0, 1}},
        {"cut at the width", 17, 25, {17, 18, 19}},
        {"ends reversed: nothing", 6, 2, {}},
        {"left of the raster", -9, -1, {}},
        {"at the width", 20, 22, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DWORD> want;
        auto doc = DocWithColumn(pre, 4, want);
        // The expected OR leaves out byte 3 of rows.
        for (const int col : c.cols) want[static_cast<std::size_t>(col)] |= Column(0x81, 0, 0x01, 0).dw;
        doc->OrColumns(c.x1, c.x2, rows);
        EXPECT_EQ(Words(*doc, 21), want);
    }
}

TEST(LQ300Raster, ClearmapAndInitClearTheWholeRaster) {
    auto doc = DocOfWidth(CLQ300Doc::kMaxWidth);
    doc->fill(Column(1, 2, 3, 4), 1);
    doc->SetWidth(10);
    // clearmap zeroes all kMaxWidth columns, not only the 10 of the current width.
    doc->clearmap();
    EXPECT_EQ(Words(*doc, CLQ300Doc::kMaxWidth), std::vector<DWORD>(CLQ300Doc::kMaxWidth, 0));

    doc->SetWidth(CLQ300Doc::kMaxWidth);
    doc->fill(Column(1, 2, 3, 4), 1);
    doc->SetWidth(10);
    EXPECT_EQ(doc->Init(), 0);  // no output open: the bytes go nowhere
    // Init sets the width back to kMaxWidth and clears the raster as clearmap does.
    EXPECT_EQ(doc->Width(), CLQ300Doc::kMaxWidth);
    EXPECT_EQ(Words(*doc, CLQ300Doc::kMaxWidth), std::vector<DWORD>(CLQ300Doc::kMaxWidth, 0));
}

}  // namespace
