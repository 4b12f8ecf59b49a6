// Pin rows and dashed lines as runs of positions: the raster draws with them,
// and a caller that sets a whole column at once takes a row's dot or a
// vertical line's dots from them.
// Internal to the library.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "lq300/LQ300Doc.h"

namespace lq300 {

// The dot of pin row y in a column (MAP::dw); none outside the rows.
inline DWORD RowPin(int y) {
    if (y < 0 || y >= CLQ300Doc::kRows) return 0;
    if constexpr (std::endian::native == std::endian::little) {
        return 1u << ((y & ~7) + 7 - (y & 7));  // byte y / 8, bit 7 - y % 8
    } else {
        MAP m{};
        m.b[y >> 3] = static_cast<BYTE>(0x80u >> (y & 7));
        return m.dw;
    }
}

// Calls run(lo, hi) for the positions [lo, hi) covered by the dashes that
// start at `from`, `from` + (on + off), ... while a dash starts at or before
// `to`, each dash `on` long, clipped to 0..limit-1. Dashes that touch or
// overlap (off <= 0) make one run; dashes wholly outside are skipped without
// walking them, so any int arguments cost at most O(limit) per line.
template <typename Run>
void DashRuns(std::int64_t from, std::int64_t to, std::int64_t on, std::int64_t off, std::int64_t limit,
              Run run) {
    const std::int64_t period = on + off;
    if (on <= 0 || period < 1) return;
    const std::int64_t last = std::min(to, limit - 1);  // the last position a dash may start at
    if (from > last) return;
    if (off <= 0) {
        const std::int64_t lastStart = period == 1 ? last : from + (last - from) / period * period;
        const std::int64_t lo = std::max<std::int64_t>(from, 0);
        const std::int64_t hi = std::min(lastStart + on, limit);
        if (lo < hi) run(static_cast<int>(lo), static_cast<int>(hi));
        return;
    }
    std::int64_t c = from;
    if (c + on <= 0) c += (-(c + on) / period + 1) * period;  // first dash that reaches 0
    for (; c <= last; c += period) {
        const std::int64_t lo = std::max<std::int64_t>(c, 0);
        const std::int64_t hi = std::min(c + on, limit);
        if (lo < hi) run(static_cast<int>(lo), static_cast<int>(hi));
    }
}

// The dots a vertical line from row y1 to row y2 sets in its column (bytes
// 0..2; byte 3 clear): what CLQ300Doc::line(x, y1, x, y2, on, off) ORs into
// column x.
inline MAP ColumnDashes(int y1, int y2, int on, int off) {
    std::uint32_t bits = 0;  // row 0 the top bit of 24
    DashRuns(std::min(y1, y2), std::max(y1, y2), on, off, CLQ300Doc::kRows,
             [&](int lo, int hi) { bits |= ((1u << (hi - lo)) - 1u) << (CLQ300Doc::kRows - hi); });
    MAP m{};
    m.b[0] = static_cast<BYTE>(bits >> 16);
    m.b[1] = static_cast<BYTE>(bits >> 8);
    m.b[2] = static_cast<BYTE>(bits);
    return m;
}

}  // namespace lq300
