// An input of a run of board frames decoded at once against the same input
// decoded frame by frame: every code, bit for bit, and the maxima.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "wfd/BoardColumns.h"

using namespace wfd::detail;

namespace {

// The decoders walk one value every kStride bytes, starting kAt bytes into the buffer.
constexpr std::size_t kStride = 42;  // a board frame
constexpr std::size_t kAt = 2;       // where the input lies in a frame
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Frames carrying the given 16-bit codes at kAt, the rest of each frame noise.
std::vector<BYTE> Frames(const std::vector<WORD>& codes) {
    std::vector<BYTE> f(codes.size() * kStride);
    // Filling the rest of each frame with varied bytes makes a decoder that reads outside the
    // input show up as wrong values.
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<BYTE>(i * 37 + 11);
    // The code is stored in host byte order, the order the reference functions are given.
    for (std::size_t j = 0; j < codes.size(); ++j) std::memcpy(&f[j * kStride + kAt], &codes[j], 2);
    return f;
}

std::vector<WORD> EveryCode() {
    std::vector<WORD> c(65536);
    // 40503 is odd, so i*40503 modulo 65536 visits each 16-bit code exactly once.
    for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<WORD>(i * 40503u);  // all, shuffled
    return c;
}

// Bits are compared so that +0 and -0, and the NaN bit patterns, must match exactly; ASSERT stops
// at the first differing frame.
void ExpectSameBits(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t j = 0; j < got.size(); ++j)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got[j]), std::bit_cast<std::uint32_t>(want[j]))
            << what << " frame " << j << ": " << got[j] << " against " << want[j];
}

void ExpectSameMax(float got, float want) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want))
        << got << " against " << want;
}

// Zero, infinity and NaN factors give NaNs and infinities to decode; the start maxima include NaN
// and both infinities so the fold is checked from every kind of start.
const float kScales[] = {0.020716f, -0.0172633f, 1.0f, 0.0f, kInf, kNaN};
const float kStartMax[] = {0.0f, -0.0f, 5.0f, kInf, kNaN, -kInf};

TEST(BoardColumns, MeanSquaresAreTheFrameByFrameValues) {
    const std::vector<WORD> codes = EveryCode();
    const std::vector<BYTE> f = Frames(codes);
    for (const float q : {1.0f / 16, 1.0f / 2}) {
        for (const float fK : kScales) {
            for (const float start : kStartMax) {
                // Every length near a multiple of four: the tails too.
                for (const std::size_t n : {codes.size(), std::size_t{0}, std::size_t{1}, std::size_t{3},
                                            std::size_t{4}, std::size_t{7}, std::size_t{1561}}) {
                    std::vector<float> got(n), want(n);
                    float gotMax = start, wantMax = start;
                    // Decoding runs straight from the interleaved frames, and the reference folds
                    // CountMax in frame order; the maxima must match bit for bit.
                    DecodeMeanSquares(f.data() + kAt, kStride, n, q, fK, got.data(), &gotMax);
                    for (std::size_t j = 0; j < n; ++j) {
                        want[j] = MeanSquareValue(codes[j], q, fK);
                        CountMax(wantMax, want[j]);
                    }
                    ExpectSameBits(got, want, "mean square");
                    ExpectSameMax(gotMax, wantMax);
                }
            }
        }
    }
    // An odd code carries the 16384 scale.
    EXPECT_FLOAT_EQ(MeanSquareValue(4, 0.0625f, 2.0f), 1.0f);
    // Code 1 with q of 1/16 and factor 1 gives 32.
    EXPECT_FLOAT_EQ(MeanSquareValue(1, 0.0625f, 1.0f), 32.0f);
}

TEST(BoardColumns, LinearSamplesAreTheFrameByFrameValues) {
    const std::vector<WORD> codes = EveryCode();
    const std::vector<BYTE> f = Frames(codes);
    for (const float fK : kScales) {
        for (const bool remove : {false, true}) {
            for (const float offset : {0.0f, -0.0f, 0.37f, -1e-3f, kNaN}) {
                for (const float start : kStartMax) {
                    for (const std::size_t n : {codes.size(), std::size_t{2}, std::size_t{5}}) {
                        std::vector<float> got(n), want(n);
                        float gotMax = start, wantMax = start;
                        DecodeLinear(f.data() + kAt, kStride, n, fK, remove, offset, got.data(), &gotMax);
                        for (std::size_t j = 0; j < n; ++j) {
                            // The reference reads each code as a signed 16-bit value.
                            want[j] = LinearValue(static_cast<std::int16_t>(codes[j]), fK, remove, offset);
                            CountMax(wantMax, want[j]);
                        }
                        ExpectSameBits(got, want, "linear");
                        ExpectSameMax(gotMax, wantMax);
                    }
                }
            }
        }
    }
    // Without a maximum to count, none is touched; the code is signed.
    std::vector<float> out(3);
    // Traced: 0xFFFF is -1, times 0.5 is -0.5, less the offset 1.0 is -1.5; 2 gives 1.0 - 1.0 = 0;
    // 0x8000 is -32768, times 0.5 is -16384, less 1 is -16385. A null maximum is accepted.
    DecodeLinear(Frames({0xFFFF, 2, 0x8000}).data() + kAt, kStride, 3, 0.5f, true, 1.0f, out.data(), nullptr);
    EXPECT_EQ(out, (std::vector<float>{-1.5f, 0.0f, -16385.0f}));
}

TEST(BoardColumns, LinearSamplesLessTheirZeroCode) {
    // Frames of one stream carry each analog input's code of zero apart: the
    // value is the difference, taken as an integer, times the factor.
    const std::vector<WORD> codes = EveryCode();
    const std::vector<BYTE> f = Frames(codes);
    for (const float fK : {1.0f, 0.0173f, -3.5f, kNaN}) {
        for (const int zero : {-32768, -1, 1, 2047, 32767}) {
            for (const std::size_t n : {codes.size(), std::size_t{3}}) {
                std::vector<float> got(n);
                float gotMax = 0.5f, wantMax = 0.5f;
                DecodeLinear(f.data() + kAt, kStride, n, fK, false, 0.0f, got.data(), &gotMax, zero);
                for (std::size_t j = 0; j < n; ++j) {
                    // The difference is taken in int before the float conversion, so code 32767
                    // less zero -32768 gives 65535 without wrapping.
                    const float want = static_cast<float>(static_cast<std::int16_t>(codes[j]) - zero) * fK;
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[j]), std::bit_cast<std::uint32_t>(want))
                        << "code " << codes[j] << " zero " << zero << " factor " << fK;
                    // The maximum in this form is of absolute values, starting from 0.5.
                    if (std::fabs(want) > wantMax) wantMax = std::fabs(want);
                }
                ExpectSameMax(gotMax, wantMax);
            }
        }
    }
}

TEST(BoardColumns, BitsOfTheDigitalWords) {
    // 45 frames, tried with 8, 9, 45 and 0 of them, so the output falls around whole and partial
    // bytes.
    std::vector<BYTE> f(45 * kStride);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<BYTE>(i * 151 + 7);
    for (unsigned bit = 0; bit < 32; ++bit) {
        for (const std::size_t n : {std::size_t{45}, std::size_t{8}, std::size_t{9}, std::size_t{0}}) {
            // The extra 0xEE byte catches any write past the n outputs.
            std::vector<BYTE> got(n + 1, 0xEE);
            DecodeBits(f.data() + kAt, kStride, n, bit, got.data());
            for (std::size_t j = 0; j < n; ++j) {
                DWORD w;
                // Each frame's four bytes at kAt form the digital word, and bits 0 to 31 are each
                // taken from it.
                std::memcpy(&w, &f[j * kStride + kAt], 4);
                ASSERT_EQ(got[j], (w >> bit) & 1) << "bit " << bit << " frame " << j;
            }
            EXPECT_EQ(got[n], 0xEE) << "nothing written past the frames";
            // The same words side by side.
            std::vector<DWORD> words(n + 1);
            for (std::size_t j = 0; j < n; ++j) std::memcpy(&words[j], &f[j * kStride + kAt], 4);
            std::vector<BYTE> packed(n + 1, 0xEE);
            // With a stride of sizeof(DWORD), the same words laid side by side must give the same
            // bits as the framed input.
            DecodeBits(reinterpret_cast<const BYTE*>(words.data()), sizeof(DWORD), n, bit, packed.data());
            EXPECT_EQ(packed, got) << "bit " << bit;
        }
    }
}

}  // namespace
