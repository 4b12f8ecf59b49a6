// The band raster and its drawing primitives.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lq300/LQ300Doc.h"

namespace {

// Calls set(p) for every position of the dashes that start at `from`, `from` +
// (on + off), ... while a dash starts at or before `to`, each dash `on` long.
// Only positions 0..limit-1 are passed on: dashes wholly outside are skipped
// without walking them, so any int arguments cost at most O(limit) per dash.
template <typename Set>
void DashRun(std::int64_t from, std::int64_t to, std::int64_t on, std::int64_t off, std::int64_t limit,
             Set set) {
    const std::int64_t period = on + off;
    if (on <= 0 || period < 1) return;
    std::int64_t c = from;
    if (c + on <= 0) c += (-(c + on) / period + 1) * period;  // first dash that reaches 0
    for (; c <= to && c < limit; c += period) {
        const std::int64_t lo = std::max<std::int64_t>(c, 0);
        const std::int64_t hi = std::min(c + on, limit);
        for (std::int64_t p = lo; p < hi; ++p) set(static_cast<int>(p));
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
    if (x < 0 || x >= m_nWidth || y < 0 || y >= kRows) return;
    m_map[x].b[y >> 3] |= static_cast<BYTE>(0x80u >> (y & 7));
}

void CLQ300Doc::line(int x1, int y1, int x2, int y2, int on, int off) {
    if (x1 == x2) {
        DashRun(std::min(y1, y2), std::max(y1, y2), on, off, kRows, [&](int r) { dot(x1, r); });
        return;
    }
    if (y1 == y2) {
        DashRun(std::min(x1, x2), std::max(x1, x2), on, off, m_nWidth, [&](int c) { dot(c, y1); });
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
    const double fdx = static_cast<double>(dx);
    const double fdy = static_cast<double>(dy);
    const double c = fdx / std::sqrt(fdx * fdx + fdy * fdy);
    std::int64_t dash = static_cast<std::int64_t>(on * c + 0.5);  // truncates toward zero
    if (dash < 1) dash = 1;
    const std::int64_t gap = static_cast<std::int64_t>(off * c + 0.5);
    const double bias = k > 0 ? 0.5 : -0.5;  // row offsets round half away from zero

    DashRun(sx, sx + dx, dash, gap, m_nWidth, [&](int col) {
        const std::int64_t ji = col - sx;
        const double row = static_cast<double>(sy) + std::trunc(static_cast<double>(ji) * k + bias);
        if (row >= 0 && row < kRows) dot(col, static_cast<int>(row));
    });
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
    for (int i = 0; i < count; ++i) {
        if (mode != 0) {
            m_map[x + i] = src[i];
        } else {
            for (int b = 0; b < 3; ++b) m_map[x + i].b[b] |= src[i].b[b];
        }
    }
}
