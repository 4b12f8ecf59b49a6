// Reads an LQ-300 ESC/P byte stream back into what the printer would put on
// paper, so that tests can check a printout by its content instead of by
// byte offsets: text runs with their head position and font, 24-dot bit-image
// bands as rasters, and the paper feeds between print lines.
//
// The decoder knows exactly the commands our renderer sends; any other byte
// (an unknown command, a stray control code, a broken two-byte character, a
// two-byte character outside two-byte mode, a truncated command) makes
// Decode fail with the offset and the reason, so a test never passes over
// bytes it did not understand.
//
// Units: head positions and image columns in 1/360 inch; paper positions and
// feeds in 1/360 inch as well (a raster pin row is 2 of them). Text widths
// follow the printer's font as the layout assumes it: a single-byte
// character 27/360 inch, a two-byte character 54/360 inch, twice that with
// quadruple size (FS W 1) on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wfdtest {

struct EscpFont {
    bool quad = false;      // FS W 1
    int style = -1;         // FS r n: 0 or 1; -1 until one is selected
    bool vertical = false;  // FS J ... FS K
    bool operator==(const EscpFont&) const = default;
};

// One piece printed on a line: either text (GBK bytes) or a bit image.
struct EscpRun {
    int x = 0;  // head position where the run starts, 1/360 inch
    bool image = false;
    std::string text;                               // text run: the bytes as sent (GBK)
    EscpFont font;                                  // text run
    std::vector<std::array<std::uint8_t, 3>> cols;  // image run: one entry per column

    int Width() const { return static_cast<int>(cols.size()); }
    // Image run: is pin row `row` (0 = top, 0..23) of column `col` set?
    bool Dot(int col, int row) const;
    // Image run: the columns whose pin row `row` is set.
    std::vector<int> DotsInRow(int row) const;
    // Image run: the rows of column `col` that are set.
    std::vector<int> DotsInCol(int col) const;
    // Image run: true when no dot is set.
    bool Blank() const;
};

// Everything between two paper movements.
struct EscpLine {
    long y = 0;                         // paper position of the line from the start of the stream
    int page = 0;                       // form feeds before the line
    std::vector<std::string> controls;  // commands met on the line, e.g. "ESC @", "FS W 1", "ESC ( V 0"
    std::vector<EscpRun> runs;
    int feed = 0;           // paper advance that ended the line (0: none, the stream ended)
    bool formFeed = false;  // the line was ended by a form feed

    // All text of the line, runs joined in order (GBK bytes).
    std::string Text() const;
    // The text runs / image runs of the line, in order.
    std::vector<const EscpRun*> TextRuns() const;
    std::vector<const EscpRun*> Images() const;
    bool Empty() const { return runs.empty() && controls.empty(); }
};

struct EscpDecoded {
    std::vector<EscpLine> lines;
    std::string error;  // empty on success, otherwise "offset N: reason"

    bool ok() const { return error.empty(); }
    // Sum of all feeds, 1/360 inch.
    long TotalFeed() const;
    // Number of bit-image runs.
    int ImageCount() const;
    // A readable listing, one row per line (text shown as its bytes).
    std::string Dump() const;
};

EscpDecoded DecodeEscp(std::string_view bytes);

}  // namespace wfdtest
