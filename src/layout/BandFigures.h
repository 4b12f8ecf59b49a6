// Figures of a waveform band worked out in bulk: the offsets of analog
// samples from their axis, and the text of a time label. Internal to the
// layout code (and its tests).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace layout::detail {

// Offset of a sample from its axis, rounded half away from zero; k is the
// half band height over the full scale. Values far outside the band (bad
// data) are held where they are clipped anyway; NaN is 0.
inline int Offset(float s, double k) {
    // std::copysign differs from a test of s > 0 only at +0, where both give 0.
    double v = static_cast<double>(s) * k + std::copysign(0.5, static_cast<double>(s));
    v = v == v ? v : 0.0;  // NaN
    // ±1e6 are whole, so clamping before the truncation gives what clamping after it does.
    v = std::min(std::max(v, -1e6), 1e6);
    return static_cast<int>(v);  // toward zero
}

// Offset() of n samples (n >= 4 where vectors are used; v not null), each
// way a processor may take: one at a time, four at a time in two-double
// vectors, four at a time in one four-double vector. A tail is the last four
// again over some. The same steps in the same precision, so every result is
// Offset()'s.
inline void OffsetsOneByOne(const float* v, int n, double k, int* out) {
    for (int i = 0; i < n; ++i) out[i] = Offset(v[i], k);
}

#if defined(__SSE2__)
inline void OffsetsSse2(const float* v, int n, double k, int* out) {
    const __m128d kk = _mm_set1_pd(k);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d lo = _mm_set1_pd(-1e6);
    const __m128d hi = _mm_set1_pd(1e6);
    auto two = [&](__m128 f) {
        const __m128d d = _mm_cvtps_pd(f);
        __m128d x = _mm_add_pd(_mm_mul_pd(d, kk), _mm_or_pd(_mm_and_pd(d, sign), half));
        x = _mm_and_pd(x, _mm_cmpord_pd(x, x));  // NaN -> +0
        x = _mm_min_pd(_mm_max_pd(x, lo), hi);   // no NaN left: as std::min/max
        return _mm_cvttpd_epi32(x);              // two ints, toward zero
    };
    auto four = [&](int at) {
        const __m128 f = _mm_loadu_ps(v + at);
        const __m128i a = two(f);
        const __m128i b = two(_mm_movehl_ps(f, f));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), _mm_unpacklo_epi64(a, b));
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) four(i);
    if (i < n) four(n - 4);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline void FourOffsetsAvx2(const float* v, double k, int* out) {
    const __m256d d = _mm256_cvtps_pd(_mm_loadu_ps(v));
    __m256d x = _mm256_add_pd(_mm256_mul_pd(d, _mm256_set1_pd(k)),
                              _mm256_or_pd(_mm256_and_pd(d, _mm256_set1_pd(-0.0)), _mm256_set1_pd(0.5)));
    x = _mm256_and_pd(x, _mm256_cmp_pd(x, x, _CMP_ORD_Q));                           // NaN -> +0
    x = _mm256_min_pd(_mm256_max_pd(x, _mm256_set1_pd(-1e6)), _mm256_set1_pd(1e6));  // as std::min/max
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(x));       // toward zero
}

__attribute__((target("avx2"))) inline void OffsetsAvx2(const float* v, int n, double k, int* out) {
    int i = 0;
    for (; i + 4 <= n; i += 4) FourOffsetsAvx2(v + i, k, out + i);
    if (i < n) FourOffsetsAvx2(v + n - 4, k, out + n - 4);
}

inline const bool kOffsetsAvx2 = __builtin_cpu_supports("avx2");
#endif

// Offset() of n samples; v null stands for n zeros. The widest way the
// processor has.
inline void Offsets(const float* v, int n, double k, int* out) {
    if (v == nullptr) {
        for (int i = 0; i < n; ++i) out[i] = Offset(0.0f, k);
        return;
    }
    if (n < 4) return OffsetsOneByOne(v, n, k, out);
#if defined(__x86_64__) && defined(__GNUC__)
    if (kOffsetsAvx2) return OffsetsAvx2(v, n, k, out);
#endif
#if defined(__SSE2__)
    return OffsetsSse2(v, n, k, out);
#else
    return OffsetsOneByOne(v, n, k, out);
#endif
}

// Whether the n values (Offset()'s, so |v| <= 1e6) all have the magnitude of
// the first: four at a time where the processor has four-int vectors, the
// last four again over some. True for none.
inline bool OneMagnitude(const int* v, int n) {
    if (n <= 0) return true;
    const int first = v[0] < 0 ? -v[0] : v[0];
    int k = 0;
#if defined(__SSE2__)
    if (n >= 4) {
        const __m128i m = _mm_set1_epi32(first);
        __m128i differ = _mm_setzero_si128();
        auto four = [&](int at) {
            const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + at));
            const __m128i sign = _mm_srai_epi32(o, 31);
            differ = _mm_or_si128(differ, _mm_xor_si128(_mm_sub_epi32(_mm_xor_si128(o, sign), sign), m));
        };
        for (; k + 4 <= n; k += 4) four(k);
        if (k < n) four(n - 4);
        return _mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) == 0xFFFF;
    }
#endif
    for (; k < n; ++k)
        if ((v[k] < 0 ? -v[k] : v[k]) != first) return false;
    return true;
}

// The time label of t tenths of a millisecond: what "%9.1f" makes of t * 0.1
// in 10 bytes (right-aligned in 9, a longer text cut to its first 9). The
// product lies within 1e-7 of the decimal t / 10, so its one decimal is that
// of t / 10.
inline void TenthsText(int t, char (&text)[10]) {
    char digits[16];
    int p = sizeof digits;
    unsigned u = t < 0 ? 0u - static_cast<unsigned>(t) : static_cast<unsigned>(t);
    digits[--p] = static_cast<char>('0' + u % 10);
    digits[--p] = '.';
    u /= 10;
    do {
        digits[--p] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (t < 0) digits[--p] = '-';
    const int len = static_cast<int>(sizeof digits) - p;
    const int pad = len < 9 ? 9 - len : 0;
    std::memset(text, ' ', static_cast<std::size_t>(pad));
    std::memcpy(text + pad, digits + p, static_cast<std::size_t>(9 - pad));
    text[9] = '\0';
}

}  // namespace layout::detail
