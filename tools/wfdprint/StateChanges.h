// How often a digital input's state differs from the one before it, over its
// 0/1 bytes: sixteen at a time where the processor has byte vectors, else
// eight at a time in a 64-bit word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cli {

inline long long CountChanges(const unsigned char* st, std::size_t n) {
    long long changes = 0;
    std::size_t f = 1;
#if defined(__SSE2__)
    // Bytes equal to the one before count -1 each in a byte lane (at most 255
    // steps before the lanes are summed); the changes are the rest.
    while (f + 16 <= n) {
        const std::size_t steps = (n - f) / 16 < 255 ? (n - f) / 16 : 255;
        __m128i same = _mm_setzero_si128();
        for (std::size_t s = 0; s < steps; ++s, f += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(st + f));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(st + f - 1));
            same = _mm_sub_epi8(same, _mm_cmpeq_epi8(a, b));
        }
        const __m128i sums = _mm_sad_epu8(same, _mm_setzero_si128());
        const auto equal = static_cast<long long>(_mm_cvtsi128_si32(sums)) +
                           static_cast<long long>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        changes += static_cast<long long>(steps) * 16 - equal;
    }
#endif
    for (; f + 8 <= n; f += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, st + f, sizeof a);
        std::memcpy(&b, st + f - 1, sizeof b);
        std::uint64_t x = a ^ b;  // a byte not 0 where the state changed
        x |= x >> 4;
        x |= x >> 2;
        x |= x >> 1;
        // The eight 0/1 bytes summed into the top byte by one multiplication
        // (std::popcount is a library loop without the processor's own).
        changes += static_cast<long long>(((x & 0x0101010101010101u) * 0x0101010101010101u) >> 56);
    }
    for (; f < n; ++f) changes += st[f] != st[f - 1];
    return changes;
}

}  // namespace cli
