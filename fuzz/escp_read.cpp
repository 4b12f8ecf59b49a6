// Fuzz target: the preview's ESC/P interpreter on any bytes, as a page
// length and the strip choice taken from the first byte. Besides surviving,
// the result must keep what the painter relies on: items in paper order,
// every bit-image byte inside the stream, every cell starting on the line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "preview/EscpPrintout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EscpOptions o;
    if (size > 0) {
        o.strip = data[0] & 1;
        o.pageLength = (data[0] & 2) ? 1 + data[0] : escp::kPageLength;
        ++data, --size;
    }
    const CEscpPrintout p = InterpretEscp(std::string_view(reinterpret_cast<const char*>(data), size), o);
    long y = 0;
    for (const auto& g : p.glyphs) {
        if (g.y < y || g.x < 0 || g.x >= escp::kLineWidth) __builtin_trap();
        y = g.y;
    }
    y = 0;
    unsigned dots = 0;
    for (const auto& im : p.images) {
        if (im.y < y || im.cols <= 0 || im.ColumnX(im.cols - 1) >= escp::kLineWidth) __builtin_trap();
        if (im.data + static_cast<std::size_t>(im.cols) * im.BytesPerColumn() > p.stream.size())
            __builtin_trap();
        for (int i = 0; i < im.cols; ++i)
            for (int r = 0; r < im.rows; ++r) dots += p.Dot(im, i, r);
        y = im.y;
    }
    if (p.PageCount() < 1 || p.PageHeight() < 1) __builtin_trap();
    return dots == 0xFFFFFFFFu;  // keeps the reads
}
