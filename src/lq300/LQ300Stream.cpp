// The ESC/P command stream: set-up, movement, feeds, text, bit-image bands and
// the report copy.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "lq300/LQ300Doc.h"

namespace {

constexpr BYTE ESC = 0x1B;
constexpr BYTE FS = 0x1C;

// setprn entries: five bytes each, NUL-padded; the padding is sent too.
constexpr int kPrnEntry = 5;
constexpr std::array<std::array<BYTE, kPrnEntry>, 11> kPrnTable{{
    {ESC, '@', 0, 0, 0},   // 0: initialise the printer
    {FS, '&', 0, 0, 0},    // 1: two-byte character mode
    {FS, 0x0F, 0, 0, 0},   // 2: FS SI
    {FS, 'r', 1, 0, 0},    // 3: FS r 1
    {FS, 'W', 1, 0, 0},    // 4: quadruple-size two-byte characters on
    {FS, 'W', 0, 0, 0},    // 5: ... off
    {ESC, '+', 48, 0, 0},  // 6: line spacing 48/360 inch
    {FS, 'S', 0, 0, 0},    // 7: no extra space beside two-byte characters
    {FS, 'x', 1, 0, 0},    // 8: FS x 1
    {FS, 'x', 0, 0, 0},    // 9: FS x 0
    {FS, 'r', 0, 0, 0},    // 10: FS r 0
}};
static_assert(sizeof(kPrnTable) == 11 * kPrnEntry);

// After ESC @ and FS &: FS U; ESC c 1 0; ESC ( U 1 0 20 (unit 20/3600 = 1/180 inch).
constexpr std::array<BYTE, 12> kInitTail{FS, 'U', ESC, 'c', 1, 0, ESC, '(', 'U', 1, 0, 20};

// Move: unit 1/60 inch, ESC $ x, ESC ( V y, unit back to 1/180 inch.
constexpr std::array<BYTE, 23> kMoveTemplate{ESC, '(', 'U', 1, 0, 60,  ESC, '$', 0, 0, ESC, '(',
                                             'V', 2,   0,   0, 0, ESC, '(', 'U', 1, 0, 20};
constexpr int kMoveX = 8;   // xL xH
constexpr int kMoveY = 15;  // yL yH

// A head position in 1/60 inch from 1/360 inch; the command carries 16 bits.
int Sixtieths(int v) {
    return std::min(std::max(v, 0) / 6, 0xFFFF);
}

constexpr int kReportChunk = 512;

#if defined(__x86_64__) && defined(__GNUC__)
// Eight columns at a time where the processor can gather bytes: bytes 0..2
// of four columns picked out of each 16-byte load, the two twelves joined
// into 24 output bytes. Returns the columns done.
__attribute__((target("ssse3"))) int EncodeEights(const MAP* m, int n, BYTE* out) {
    const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 8 <= n; x += 8, out += 24) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x)), pick);
        const __m128i b =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x + 4)), pick);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm_srli_si128(b, 4));
    }
    return x;
}

// Sixteen columns at a time where the processor has 32-byte vectors: each
// lane's four columns picked as above, the two lanes' twelves joined by one
// permutation, 24 bytes stored with 8 more that the next store overwrites.
// So it stops while fewer than 3 columns (8 bytes) would follow; the rest is
// left to the narrower forms. Returns the columns done.
__attribute__((target("avx2"))) int EncodeSixteens(const MAP* m, int n, BYTE* out) {
    const __m256i pick = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    int x = 0;
    for (; x + 16 + 3 <= n; x += 16, out += 48) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + x + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(a, pick), join));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 24),
                            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(b, pick), join));
    }
    return x;
}

const bool kHasSsse3 = __builtin_cpu_supports("ssse3");
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// The bit image of n columns: bytes 0..2 of each, top pins first. On a
// little-endian machine two columns are one 64-bit word, their six bytes
// gathered at once.
void EncodeColumns(const MAP* m, int n, BYTE* out) {
    int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHasAvx2) {
        x = EncodeSixteens(m, n, out);
        out += 3 * x;
    }
    if (kHasSsse3) {
        const int done = EncodeEights(m + x, n - x, out);
        x += done;
        out += 3 * done;
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; x + 2 <= n; x += 2, out += 6) {
            std::uint64_t v;
            std::memcpy(&v, m + x, sizeof v);
            const std::uint64_t six = (v & 0xFFFFFFu) | ((v >> 8) & 0xFFFFFF000000u);
            std::memcpy(out, &six, 6);
        }
    }
    for (; x < n; ++x, out += 3) {
        out[0] = m[x].b[0];
        out[1] = m[x].b[1];
        out[2] = m[x].b[2];
    }
}

}  // namespace

int CLQ300Doc::setprn(int i) {
    if (i < 0 || i >= static_cast<int>(kPrnTable.size())) return kBadArgument;
    return Send(kPrnTable[static_cast<std::size_t>(i)].data(), kPrnEntry);
}

int CLQ300Doc::biosch(int n, char c) {
    for (int i = 0; i < n; ++i) {
        if (!Write(&c, 1)) return kWriteRefused;
    }
    return kOk;
}

int CLQ300Doc::Init() {
    m_nWidth = kMaxWidth;
    clearmap();
    int r = setprn(0);
    if (r == kOk) r = SetCharMode('&');
    if (r == kOk) r = Send(kInitTail.data(), static_cast<long>(kInitTail.size()));
    return r;
}

int CLQ300Doc::Move(int x, int y) {
    std::array<BYTE, kMoveTemplate.size()> cmd = kMoveTemplate;
    const int xs = Sixtieths(x);
    const int ys = Sixtieths(y);
    cmd[kMoveX] = static_cast<BYTE>(xs & 0xFF);
    cmd[kMoveX + 1] = static_cast<BYTE>(xs >> 8);
    cmd[kMoveY] = static_cast<BYTE>(ys & 0xFF);
    cmd[kMoveY + 1] = static_cast<BYTE>(ys >> 8);
    return Send(cmd.data(), static_cast<long>(cmd.size()));
}

int CLQ300Doc::CR() {
    return Send("\r", 1);
}
int CLQ300Doc::FF() {
    return Send("\f", 1);
}
int CLQ300Doc::SPACE(int n) {
    return biosch(n, ' ');
}
int CLQ300Doc::TLF() {
    return Send("\r\n", 2);
}

int CLQ300Doc::GLF(char n) {
    const BYTE cmd[] = {ESC, 'J', static_cast<BYTE>(n), '\r'};
    return Send(cmd, sizeof cmd);
}

int CLQ300Doc::SetCharMode(char c) {
    const BYTE cmd[] = {FS, static_cast<BYTE>(c)};
    return Send(cmd, sizeof cmd);
}

int CLQ300Doc::SetHzDir(char c) {
    return SetCharMode(c);
}

int CLQ300Doc::textout(const char* s) {
    if (s == nullptr) return kOk;
    return Send(s, static_cast<long>(std::strlen(s)));
}

int CLQ300Doc::vtextout(const char* s) {
    int r = SetHzDir('J');
    if (r == kOk) r = textout(s);
    if (r == kOk) r = SetHzDir('K');
    return r;
}

int CLQ300Doc::vtextout(char a, char b) {
    const BYTE pair[] = {FS, 'D', static_cast<BYTE>(a), static_cast<BYTE>(b)};
    int r = SetHzDir('J');
    if (r == kOk) r = Send(pair, sizeof pair);
    if (r == kOk) r = SetHzDir('K');
    return r;
}

int CLQ300Doc::SetGraphMode() {
    // ESC * 40: 24-dot bit image, 360 dots per inch, n columns to follow.
    const BYTE cmd[] = {ESC, '*', 40, static_cast<BYTE>(m_nWidth & 0xFF), static_cast<BYTE>(m_nWidth >> 8)};
    return Send(cmd, sizeof cmd);
}

int CLQ300Doc::PrintMap(MAP* m) {
    if (m == nullptr) return kBadArgument;
    int r = SetGraphMode();
    if (r != kOk) return r;
    const long n = 3L * m_nWidth;
    if (n <= kOutBufSize - m_nOutLen) {
        // Encoded straight into the output buffer when the band fits.
        EncodeColumns(m, m_nWidth, m_outBuf + m_nOutLen);
        m_nOutLen += static_cast<int>(n);
        if (m_nOutLen == kOutBufSize) FlushBuffer();
        return kOk;
    }
    BYTE band[kMaxWidth * 3];
    EncodeColumns(m, m_nWidth, band);
    return Send(band, n);
}

int CLQ300Doc::PrintMap() {
    return PrintMap(m_map);
}

int CLQ300Doc::rpt(const char* file, int mode) {
    // Set-up per mode: ESC @, FS &; mode 2 also ESC + 48 and FS S 0 0.
    static constexpr int kMode1[] = {0, 1};
    static constexpr int kMode2[] = {0, 1, 6, 7};
    std::span<const int> steps;
    if (mode == 1) {
        steps = kMode1;
    } else if (mode == 2) {
        steps = kMode2;
    } else {
        return kBadArgument;
    }
    for (const int i : steps) {
        const int r = setprn(i);
        if (r != kOk) return r;
    }

    CBufFile in;
    if (file != nullptr && in.OpenRead(file)) {
        BYTE chunk[kReportChunk];
        DWORD got;
        do {
            got = in.Read(chunk, kReportChunk);
            if (got > 0) Send(chunk, static_cast<long>(got));
        } while (got == kReportChunk);
    }
    int r = TLF();
    if (r == kOk) r = TLF();
    return r;
}
