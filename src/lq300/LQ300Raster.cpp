// The band raster and its drawing primitives.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

#include "lq300/Dashes.h"
#include "lq300/LQ300Doc.h"

namespace {

// ORs `bits` into n columns: four at a time, then two, then one. (A last
// four over columns just ORed would wait for the stores it overlaps.)
void OrRun(MAP* m, int n, DWORD bits) {
    static_assert(sizeof(MAP) == 4);
    using Four = std::uint32_t __attribute__((vector_size(16)));
    const Four four = {bits, bits, bits, bits};
    int c = 0;
    for (; c + 4 <= n; c += 4) {
        Four v;
        std::memcpy(&v, m + c, sizeof v);
        v |= four;
        std::memcpy(m + c, &v, sizeof v);
    }
    if (c + 2 <= n) {
        std::uint64_t w;
        std::memcpy(&w, m + c, sizeof w);
        w |= bits | static_cast<std::uint64_t>(bits) << 32;
        std::memcpy(m + c, &w, sizeof w);
        c += 2;
    }
    if (c < n) m[c].dw |= bits;
}

// ORs `bits` into the columns [lo, hi) that lie in dashes [c, c + on) for
// c = from, from + period, ... (0 < on < period, from <= lo). The grid's dashes
// are two columns: one 64-bit OR each.
void OrDashes(MAP* m, std::int64_t from, std::int64_t lo, std::int64_t hi, std::int64_t on,
              std::int64_t period, DWORD bits) {
    std::int64_t c = from + (lo - from) / period * period;  // the dash at or before lo
    if (on == 2) {
        const std::uint64_t two = bits | static_cast<std::uint64_t>(bits) << 32;
        if (c < lo) {
            if (c + 1 == lo && lo < hi) m[lo].dw |= bits;  // lo is the dash's second column
            c += period;
        }
        for (; c + 2 <= hi; c += period) {
            std::uint64_t w;
            std::memcpy(&w, m + c, sizeof w);
            w |= two;
            std::memcpy(m + c, &w, sizeof w);
        }
        if (c < hi) m[c].dw |= bits;  // the last dash cut at hi
        return;
    }
    for (; c < hi; c += period) {
        const std::int64_t end = std::min(c + on, hi);
        for (std::int64_t x = std::max(c, lo); x < end; ++x) m[x].dw |= bits;
    }
}

}  // namespace

int CLQ300Doc::SetWidth(int n) {
    if (n < 1 || n > kMaxWidth) return kBadArgument;
    m_nWidth = n;
    return n;
}

int CLQ300Doc::Width() {
    return m_nWidth;
}

void CLQ300Doc::clearmap() {
    std::memset(m_map, 0, sizeof m_map);
}

void CLQ300Doc::dot(int x, int y) {
    if (x < 0 || x >= m_nWidth) return;
    m_map[x].dw |= lq300::RowPin(y);
}

void CLQ300Doc::line(int x1, int y1, int x2, int y2, int on, int off) {
    if (x1 == x2) {
        // Down one column: the dashes become one mask of pin rows.
        if (x1 < 0 || x1 >= m_nWidth) return;
        m_map[x1].dw |= lq300::ColumnDashes(y1, y2, on, off).dw;
        return;
    }
    if (y1 == y2) {
        // Across: one pin bit in every column of each dash.
        const DWORD bit = lq300::RowPin(y1);
        if (bit == 0) return;
        const std::int64_t from = std::min(x1, x2);
        const std::int64_t last = std::min<std::int64_t>(std::max(x1, x2), m_nWidth - 1);
        const std::int64_t period = static_cast<std::int64_t>(on) + off;
        if (off > 0 && on > 0) {
            // Dashes apart, as in the grid: each drawn where it lies, no run set up.
            if (from > last) return;
            const std::int64_t lastStart = from + (last - from) / period * period;
            const std::int64_t lo = std::max<std::int64_t>(from, 0);
            const std::int64_t hi = std::min<std::int64_t>(lastStart + on, m_nWidth);
            if (lo < hi) OrDashes(m_map, from, lo, hi, on, period, bit);
            return;
        }
        lq300::DashRuns(from, std::max(x1, x2), on, off, m_nWidth,
                        [&](int lo, int hi) { OrRun(m_map + lo, hi - lo, bit); });
        return;
    }
    if (off < 0) return;

    // Slanted: one dot per column, dash and gap projected onto the column axis.
    const bool leftFirst = x1 < x2;
    const std::int64_t sx = leftFirst ? x1 : x2;
    const std::int64_t sy = leftFirst ? y1 : y2;
    const std::int64_t dx = (leftFirst ? x2 : x1) - sx;
    const std::int64_t dy = (leftFirst ? y2 : y1) - sy;
    const double k = static_cast<double>(dy) / static_cast<double>(dx);
    // The projection c lies in (0, 1] (dx >= 1), so a solid line (on 1, off
    // 0), as the traces are, has dash 1 and gap 0 whatever its slope.
    std::int64_t dash = 1, gap = 0;
    if (on != 1 || off != 0) {
        const double fdx = static_cast<double>(dx);
        const double fdy = static_cast<double>(dy);
        const double c = fdx / std::sqrt(fdx * fdx + fdy * fdy);
        dash = static_cast<std::int64_t>(on * c + 0.5);  // truncates toward zero
        if (dash < 1) dash = 1;
        gap = static_cast<std::int64_t>(off * c + 0.5);
    }
    const double bias = k > 0 ? 0.5 : -0.5;  // row offsets round half away from zero

    lq300::DashRuns(sx, sx + dx, dash, gap, m_nWidth, [&](int lo, int hi) {
        // The row is sy plus the offset truncated; an offset of 2^52 or more
        // (already whole) lies far outside the band. Column distances count
        // up exactly in a double.
        double ji = static_cast<double>(lo - sx);
        for (int col = lo; col < hi; ++col, ji += 1.0) {
            const double t = ji * k + bias;
            if (!(std::fabs(t) < 4503599627370496.0)) continue;
            const std::int64_t row = sy + static_cast<std::int64_t>(t);
            if (row >= 0 && row < kRows) m_map[col].dw |= lq300::RowPin(static_cast<int>(row));
        }
    });
}

void CLQ300Doc::OrColumns(int x1, int x2, const MAP& m) {
    const int lo = std::max(x1, 0);
    const int hi = std::min(x2, m_nWidth - 1);
    if (lo > hi) return;
    MAP pins = m;
    pins.b[3] = 0;
    if (lo == hi) {
        m_map[lo].dw |= pins.dw;  // one column, as an axis or a thin track
        return;
    }
    OrRun(m_map + lo, hi - lo + 1, pins.dw);
}

void CLQ300Doc::fill(const MAP& m, int mode) {
    for (int x = 0; x < m_nWidth; ++x) {
        if (mode != 0) {
            m_map[x] = m;
        } else {
            m_map[x].b[0] |= m.b[0];
        }
    }
}

void CLQ300Doc::bitmap(MAP* src, int x, int n, int mode) {
    if (src == nullptr || x < 0) return;
    const int count = std::min(n, m_nWidth - x);
    if (mode != 0) {
        for (int i = 0; i < count; ++i) m_map[x + i] = src[i];
        return;
    }
    MAP pins{};  // bytes 0..2: the pins; byte 3 stays as it is
    pins.b[0] = pins.b[1] = pins.b[2] = 0xFF;
    using Four = std::uint32_t __attribute__((vector_size(16)));
    const Four four = {pins.dw, pins.dw, pins.dw, pins.dw};
    MAP* m = m_map + x;
    int i = 0;
    // A source inside the raster just before the target reads columns already
    // ORed when taken one at a time: only then are they.
    const bool cascades = std::less<const MAP*>()(src, m) && !std::less<const MAP*>()(src + count, m + 1);
    for (; !cascades && i + 4 <= count; i += 4) {
        Four v, add;
        std::memcpy(&v, m + i, sizeof v);
        std::memcpy(&add, src + i, sizeof add);
        v |= add & four;
        std::memcpy(m + i, &v, sizeof v);
    }
    for (; i < count; ++i) m[i].dw |= src[i].dw & pins.dw;
}
