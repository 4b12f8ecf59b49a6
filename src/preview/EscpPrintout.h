// What an ESC/P byte stream for a 24-pin printer puts on paper: every
// character cell and every bit image, at its place on a continuous strip of
// paper, plus the warnings met on the way. InterpretEscp reads the stream
// the way the LQ-300 does; the page painter (PreviewPage.h) turns the result
// into pictures. No Qt here, so the interpreter can be fuzzed and tested on
// its own.
//
// Units: across the paper 1/360 inch from the left margin; down the paper
// 1/360 inch from the paper position where the stream started (a pin row of
// a 24-dot bit image is 2 of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Fixed geometry of the LQ-300 as the layout assumes it.
namespace escp {
constexpr int kLineWidth = 2880;     // printable line, 8 inch
constexpr long kPageLength = 3960;   // 11 inch
constexpr int kSingleWidth = 27;     // single-byte character cell
constexpr int kDoubleBody = 48;      // two-byte character without its spacing
constexpr int kDoubleRight = 6;      // right spacing of a two-byte character after reset
constexpr int kCellHeight = 48;      // 24 pins
constexpr int kDefaultSpacing = 60;  // 1/6 inch line spacing after reset
constexpr int kDefaultUnit = 60;     // ESC ( U m: m/3600 inch; 1/60 inch after reset
}  // namespace escp

// One character cell.
struct EscpGlyph {
    enum : std::uint8_t {
        kTwoByte = 1,   // bytes[0..1] are one GBK character
        kPair = 2,      // FS D: two single-byte characters sharing a two-byte cell
        kQuad = 4,      // FS W 1: double width and double height
        kSuper = 8,     // FS r 0
        kSub = 16,      // FS r 1
        kVertical = 32  // FS J: the character is turned a quarter left
    };
    long y = 0;     // top of the print line (the paper position when it was sent)
    int x = 0;      // left edge of the character's body (its cell without the
                    // two-byte spacing)
    int width = 0;  // width of the body: 27 single-byte, 48 two-byte, doubled with FS W 1
    std::uint8_t flags = 0;
    unsigned char bytes[2] = {0, 0};

    // Quadruple-size characters stand on the line's baseline and reach a line
    // height above it, so that mixed sizes share the bottom of the line.
    long Top() const { return (flags & kQuad) ? y - escp::kCellHeight : y; }
    long Bottom() const { return y + escp::kCellHeight; }
    int Height() const { return static_cast<int>(Bottom() - Top()); }
};

// One bit image (ESC *, ESC K/L/Y/Z). Its data stay in the stream.
struct EscpImage {
    long y = 0;            // paper position of row 0
    int x = 0;             // head position of column 0
    int dpi = 360;         // columns per inch: column i lies at x + i * 360 / dpi
    int rows = 24;         // 8 or 24 dots per column, top dot first, most significant bit first
    int rowPitch = 2;      // paper distance between two rows: 2 (24-dot) or 6 (8-dot)
    int cols = 0;          // columns inside the printable line (the rest was dropped)
    std::size_t data = 0;  // offset of column 0's bytes in the stream

    int BytesPerColumn() const { return rows / 8; }
    int ColumnX(int i) const { return x + static_cast<int>(static_cast<long>(i) * 360 / dpi); }
    // Width of one dot across the paper, at least 1.
    int DotWidth() const { return dpi >= 360 ? 1 : 360 / dpi; }
    int Height() const { return rows * rowPitch; }
};

struct EscpWarning {
    std::size_t offset = 0;  // first occurrence
    int count = 0;           // how often it happened
    std::string text;        // what happened, e.g. "unknown command ESC 0x7E skipped (2 bytes)"
};

struct EscpOptions {
    long pageLength = escp::kPageLength;  // form feed distance and page cut
    bool strip = false;                   // one long page instead of pages
};

class CEscpPrintout {
public:
    std::vector<unsigned char> stream;  // the bytes interpreted (bit images point into them)
    std::vector<EscpGlyph> glyphs;      // in stream order: their y never decreases
    std::vector<EscpImage> images;      // likewise
    std::vector<EscpWarning> warnings;  // in the order first met
    long pageLength = escp::kPageLength;
    bool strip = false;
    long extent = 0;  // paper used: the lowest of the last ink and the final paper position

    // Pages to draw: at least 1. A strip is one page of the printout's extent.
    int PageCount() const;
    // Paper position of the top of page p and its length.
    long PageTop(int p) const { return strip ? 0 : p * pageLength; }
    long PageHeight() const;
    // Dot of an image: row r (0 = top) of column i.
    bool Dot(const EscpImage& im, int i, int r) const;
    // The warnings as text lines "offset N: text (M times)".
    std::vector<std::string> WarningLines() const;
};

// Reads the stream. Never fails: what cannot be interpreted is skipped or
// ends the stream, with a warning.
CEscpPrintout InterpretEscp(std::vector<unsigned char> bytes, const EscpOptions& options = {});
CEscpPrintout InterpretEscp(std::string_view bytes, const EscpOptions& options = {});
