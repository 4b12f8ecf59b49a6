// One input of a run of board frames decoded into its channel buffer: the
// frames lie `stride` bytes apart, the input at the same place in each.
// Four frames at a time where the processor has four-float vectors, with the
// same operations in the same precision as one at a time, so every value and
// maximum is the same. Internal to the reader (and its tests).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/WinTypes.h"

namespace wfd::detail {

inline WORD Code16(const BYTE* p) {
    WORD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Magnitude counted as the records count it: a NaN never counts.
inline void CountMax(float& max, float v) {
    if (std::fabs(v) > max) max = std::fabs(v);
}

// A mean-square code: q times the code, 16384 times more for an odd code, its
// root in the channel's unit.
inline float MeanSquareValue(WORD u, float q, float fK) {
    float x = u * q;
    if (u & 1) x *= 16384.0f;
    return std::sqrt(x) * fK;
}

// A linear code in the channel's unit (less the code of zero, for frames that
// carry one), less the offset when one is removed.
inline float LinearValue(std::int16_t s, float fK, bool removeOffset, float offset, int zero = 0) {
    float v = static_cast<float>(s - zero) * fK;
    if (removeOffset) v = v - offset;
    return v;
}

#if defined(__SSE2__)
// The codes of four frames, as four ints; sign-extended when `signedCodes`.
inline __m128i Codes4(const BYTE* p, std::size_t stride, bool signedCodes) {
    const WORD a = Code16(p), b = Code16(p + stride), c = Code16(p + 2 * stride), d = Code16(p + 3 * stride);
    if (signedCodes)
        return _mm_setr_epi32(static_cast<std::int16_t>(a), static_cast<std::int16_t>(b),
                              static_cast<std::int16_t>(c), static_cast<std::int16_t>(d));
    return _mm_setr_epi32(a, b, c, d);
}

// Lane-wise: the largest |v| of each lane so far; a NaN never wins.
inline __m128 LaneMax(__m128 lanes, __m128 v) {
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    return _mm_max_ps(magnitude, lanes);  // magnitude > lanes ? magnitude : lanes
}

// The lanes counted into max, as one at a time would count their values.
inline void CountLanes(float& max, __m128 lanes) {
    float l[4];
    _mm_storeu_ps(l, lanes);
    for (const float v : l)
        if (v > max) max = v;
}
#endif

// n mean-square codes from src into out; with max, their magnitudes counted.
inline void DecodeMeanSquares(const BYTE* src, std::size_t stride, std::size_t n, float q, float fK,
                              float* out, float* max) {
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128 qq = _mm_set1_ps(q);
    const __m128 kk = _mm_set1_ps(fK);
    const __m128 big = _mm_set1_ps(16384.0f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i bit0 = _mm_set1_epi32(1);
    __m128 lanes = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    for (; j + 4 <= n; j += 4) {
        const __m128i u = Codes4(src + j * stride, stride, false);
        const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(u, bit0), bit0));
        __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(u), qq);
        x = _mm_mul_ps(x, _mm_or_ps(_mm_and_ps(odd, big), _mm_andnot_ps(odd, one)));  // x * 1 is x
        const __m128 v = _mm_mul_ps(_mm_sqrt_ps(x), kk);
        _mm_storeu_ps(out + j, v);
        lanes = LaneMax(lanes, v);
    }
    if (max) CountLanes(*max, lanes);
#endif
    for (; j < n; ++j) {
        out[j] = MeanSquareValue(Code16(src + j * stride), q, fK);
        if (max) CountMax(*max, out[j]);
    }
}

// n linear codes from src into out, less the code of zero, less the offset
// when removeOffset; with max, their magnitudes counted.
inline void DecodeLinear(const BYTE* src, std::size_t stride, std::size_t n, float fK, bool removeOffset,
                         float offset, float* out, float* max, int zero = 0) {
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128 kk = _mm_set1_ps(fK);
    const __m128 off = _mm_set1_ps(offset);
    const __m128i z = _mm_set1_epi32(zero);
    __m128 lanes = _mm_set1_ps(-std::numeric_limits<float>::infinity());
    for (; j + 4 <= n; j += 4) {
        const __m128i codes = _mm_sub_epi32(Codes4(src + j * stride, stride, true), z);
        __m128 v = _mm_mul_ps(_mm_cvtepi32_ps(codes), kk);
        if (removeOffset) v = _mm_sub_ps(v, off);
        _mm_storeu_ps(out + j, v);
        lanes = LaneMax(lanes, v);
    }
    if (max) CountLanes(*max, lanes);
#endif
    for (; j < n; ++j) {
        std::int16_t s;
        std::memcpy(&s, src + j * stride, sizeof s);
        out[j] = LinearValue(s, fK, removeOffset, offset, zero);
        if (max) CountMax(*max, out[j]);
    }
}

// Bit `bit` (0..31) of the 32-bit words of n frames from src into out, as 0
// or 1. With stride 4 the words lie side by side (gathered from the frames
// once for the several inputs of a word).
inline void DecodeBits(const BYTE* src, std::size_t stride, std::size_t n, unsigned bit, BYTE* out) {
    auto word = [&](std::size_t j) {
        DWORD w;
        std::memcpy(&w, src + j * stride, sizeof w);
        return w;
    };
    std::size_t j = 0;
#if defined(__SSE2__)
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(bit));
    const __m128i one = _mm_set1_epi32(1);
    const bool packed = stride == sizeof(DWORD);  // words side by side: loaded four at once
    auto four = [&](std::size_t k) {
        const __m128i w = packed
                              ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k * stride))
                              : _mm_setr_epi32(static_cast<int>(word(k)), static_cast<int>(word(k + 1)),
                                               static_cast<int>(word(k + 2)), static_cast<int>(word(k + 3)));
        return _mm_and_si128(_mm_srl_epi32(w, shift), one);
    };
    for (; j + 8 <= n; j += 8) {
        const __m128i halves = _mm_packs_epi32(four(j), four(j + 4));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(halves, halves));
    }
#endif
    for (; j < n; ++j) out[j] = static_cast<BYTE>((word(j) >> bit) & 1);
}

}  // namespace wfd::detail
