// The band figures worked out in bulk against the one-at-a-time forms they
// replace: trace offsets against Offset(), time labels against snprintf.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "layout/BandFigures.h"

using layout::detail::Offset;
using layout::detail::Offsets;
using layout::detail::OneMagnitude;
using layout::detail::TenthsText;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// Samples where the arithmetic has edges: signed zeros, NaNs of both signs,
// infinities, subnormals, halves that round away from zero, the clamp.
std::vector<float> EdgeSamples() {
    std::vector<float> v = {0.0f,
                            -0.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::signaling_NaN(),
                            kInf,
                            -kInf,
                            FLT_MAX,
                            -FLT_MAX,
                            FLT_MIN,
                            -FLT_MIN,
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min(),
                            0.5f,
                            -0.5f,
                            1.5f,
                            -1.5f,
                            2.5f,
                            -2.5f,
                            0.49999997f,
                            -0.49999997f,
                            1e6f,
                            -1e6f,
                            999999.5f,
                            -999999.5f,
                            1e7f,
                            -1e7f,
                            3e9f,
                            -3e9f,
                            100.0f,
                            -100.0f,
                            57.735f,
                            -81.64f};
    // Values around the halves of a few scales.
    for (int i = -40; i <= 40; ++i) v.push_back(static_cast<float>(i) * 0.25f);
    for (int i = -20; i <= 20; ++i) v.push_back(std::nextafter(static_cast<float>(i) + 0.5f, 0.0f));
    return v;
}

TEST(BandFigures, OffsetRoundsHalfAwayFromZeroClampsAndZeroesNaN) {
    struct Case {
        float s;
        double k;
        int want;
    };
    const Case cases[] = {
        {2.5f, 1.0, 3},       {-2.5f, 1.0, -3},       {2.4f, 1.0, 2},          {-2.4f, 1.0, -2},
        {0.5f, 1.0, 1},       {-0.5f, 1.0, -1},       {0.0f, 1.0, 0},          {-0.0f, 1.0, 0},
        {100.0f, 4.25, 425},  {-100.0f, 4.25, -425},  {1e9f, 1.0, 1000000},    {-1e9f, 1.0, -1000000},
        {kInf, 1.0, 1000000}, {-kInf, 1.0, -1000000}, {std::nanf(""), 1.0, 0}, {1.0f, std::nan(""), 0},
        {kInf, 0.0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Offset(c.s, c.k), c.want) << c.s << " * " << c.k;
}

// Every way of working out a band's offsets this processor has.
struct Way {
    const char* name;
    void (*offsets)(const float*, int, double, int*);
    int least;  // samples it needs
};
std::vector<Way> Ways() {
    std::vector<Way> w = {{"chosen", layout::detail::Offsets, 0},
                          {"one by one", layout::detail::OffsetsOneByOne, 0}};
#if defined(__SSE2__)
    w.push_back({"two-double vectors", layout::detail::OffsetsSse2, 4});
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    if (__builtin_cpu_supports("avx2")) w.push_back({"four-double vectors", layout::detail::OffsetsAvx2, 4});
#endif
    return w;
}

TEST(BandFigures, OffsetsOfABandAreEachSamplesOffset) {
    const std::vector<float> samples = EdgeSamples();
    const double scales[] = {1.0, 0.0, -1.0, 4.25, 425.0 / 81.64f, 1e-300, 1e300, 1e-3, 68.0 / 0.0001};
    for (const Way& way : Ways()) {
        for (const double k : scales) {
            // Every length up to a band and a half, from every start: the tails too.
            for (std::size_t from = 0; from < samples.size(); ++from) {
                for (int n = std::max(way.least, 1);
                     n <= 37 && from + static_cast<std::size_t>(n) <= samples.size(); ++n) {
                    std::vector<int> out(static_cast<std::size_t>(n) + 1, -7);
                    way.offsets(samples.data() + from, n, k, out.data());
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ(out[static_cast<std::size_t>(i)],
                                  Offset(samples[from + static_cast<std::size_t>(i)], k))
                            << way.name << ": sample " << samples[from + static_cast<std::size_t>(i)] << " k "
                            << k;
                    ASSERT_EQ(out[static_cast<std::size_t>(n)], -7)
                        << way.name << ": written past the samples";
                }
            }
        }
    }
    // No samples stand for zeros; nothing past n is written.
    int out[6] = {9, 9, 9, 9, 9, 9};
    Offsets(nullptr, 5, 3.0, out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 9);
    const float five[5] = {1, 2, 3, 4, 5};
    Offsets(five, 5, 1.0, out);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(out[5], 9);
}

TEST(BandFigures, OneMagnitudeOfABandsOffsets) {
    // Bands of every length up to a band and a half: all of one magnitude
    // (both signs), then each place in turn made different by one.
    for (int n = 0; n <= 37; ++n) {
        for (const int m : {0, 1, 68, 1000000}) {
            std::vector<int> v(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k) v[static_cast<std::size_t>(k)] = k % 3 == 1 ? -m : m;
            EXPECT_TRUE(OneMagnitude(v.data(), n)) << n << " of " << m;
            for (int k = 1; k < n; ++k) {
                for (const int other : {m + 1, m - 1, -(m + 1), 0, -1000000}) {
                    if (other == m || other == -m) continue;
                    std::vector<int> w = v;
                    w[static_cast<std::size_t>(k)] = other;
                    ASSERT_FALSE(OneMagnitude(w.data(), n))
                        << n << " of " << m << ", " << other << " at " << k;
                }
            }
        }
    }
    const int mixed[3] = {-5, 5, -5};
    EXPECT_TRUE(OneMagnitude(mixed, 3));
    EXPECT_TRUE(OneMagnitude(mixed, 0));
}

std::string Printed(int t) {
    char text[10];
    std::snprintf(text, sizeof text, "%9.1f", t * 0.1);
    return text;
}

std::string Made(int t) {
    char text[10];
    std::memset(text, 'x', sizeof text);
    TenthsText(t, text);
    return std::string(text, strnlen(text, sizeof text));
}

TEST(BandFigures, TimeLabelIsWhatPrintfMakesOfTheTenths) {
    const int edges[] = {0,       1,        -1,          9,         -9,        10,
                         -10,     99999999, -9999999,    -10000000, 100000000, 123456789,
                         INT_MAX, INT_MIN,  INT_MIN + 1, 18000000,  -400};
    for (const int t : edges) EXPECT_EQ(Made(t), Printed(t)) << t;
    // The times of long recordings, and the lengths where the text fills 9.
    for (int t = -200000; t <= 200000; ++t) ASSERT_EQ(Made(t), Printed(t)) << t;
    for (int t = 99990000; t <= 100010000; ++t) ASSERT_EQ(Made(t), Printed(t)) << t;
    for (int t = -10010000; t <= -9990000; ++t) ASSERT_EQ(Made(t), Printed(t)) << t;
    for (long long t = INT_MIN; t <= INT_MAX; t += 65537)
        ASSERT_EQ(Made(static_cast<int>(t)), Printed(static_cast<int>(t))) << t;
}

}  // namespace
