// Pages brought in ahead of a filler: in memory, and never a byte changed,
// neither of the buffers nor of what lies beside them on the same pages.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/PagesAhead.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

const std::size_t kPage = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

// Fresh private memory, unmapped at the end.
struct Mapping {
    explicit Mapping(std::size_t n) : size(n) {
        void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
    }
    ~Mapping() {
        if (base) ::munmap(base, size);
    }
    std::size_t Resident() const {
        std::vector<unsigned char> in((size + kPage - 1) / kPage);
        if (::mincore(base, size, in.data()) != 0) return 0;
        std::size_t n = 0;
        for (unsigned char c : in) n += c & 1;
        return n;
    }
    unsigned char* base = nullptr;
    std::size_t size;
};

// Whether the system can bring pages in at all; the tests of its effect skip
// where it cannot.
bool CanBringIn() {
    Mapping m(kPage);
    return m.base && ::madvise(m.base, kPage, MADV_POPULATE_WRITE) == 0;
}

int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

TEST(PagesAhead, BringsInTheBuffersLeavingThemZero) {
    if (!CanBringIn() || UsableProcessors() < 2) GTEST_SKIP() << "one processor, or no way to bring pages in";
    constexpr std::size_t kItems = std::size_t{4} << 20;  // 16 MiB of floats
    Mapping m(kItems * sizeof(float));
    ASSERT_NE(m.base, nullptr);
    ASSERT_EQ(m.Resident(), 0u);
    PagesAhead ahead;
    ahead.Add(m.base, sizeof(float));
    ahead.Start(kItems);
    const std::size_t pages = m.size / kPage;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m.Resident() < pages && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ahead.Stop();
    EXPECT_EQ(m.Resident(), pages);
    for (std::size_t i = 0; i < m.size; ++i)
        if (m.base[i] != 0) FAIL() << "byte " << i << " changed";
}

TEST(PagesAhead, FillerAndNeighboursKeepEveryByte) {
    // Two buffers as a reader has them, of four-byte and one-byte items, at
    // offsets that put their first and last pages in common with other data.
    constexpr std::size_t kItems = std::size_t{3} << 20;
    constexpr std::size_t kGap = 100;
    Mapping m(kGap + kItems * 4 + kGap + kItems + kGap);
    ASSERT_NE(m.base, nullptr);
    unsigned char* const floats = m.base + kGap;
    unsigned char* const bytes = floats + kItems * 4 + kGap;
    std::memset(m.base, 0x5A, kGap);
    std::memset(floats + kItems * 4, 0x5A, kGap);
    std::memset(bytes + kItems, 0x5A, kGap);
    {
        PagesAhead ahead;
        ahead.Add(floats, 4);
        ahead.Add(bytes, 1);
        ahead.Start(kItems);
        // The filler writes three quarters of the items, in steps, telling
        // where it is; the rest stays as the system gave it.
        for (std::size_t i = 0; i < kItems / 4 * 3; ++i) {
            if (i % 4096 == 0) ahead.Reached(i);
            const auto v = static_cast<float>(i);
            std::memcpy(floats + 4 * i, &v, 4);
            bytes[i] = static_cast<unsigned char>(i * 7 + 1);
        }
    }  // stopped and waited for here
    for (std::size_t i = 0; i < kItems; ++i) {
        float v;
        std::memcpy(&v, floats + 4 * i, 4);
        const bool filled = i < kItems / 4 * 3;
        ASSERT_EQ(v, filled ? static_cast<float>(i) : 0.0f) << "float " << i;
        ASSERT_EQ(bytes[i], filled ? static_cast<unsigned char>(i * 7 + 1) : 0) << "byte " << i;
    }
    for (const unsigned char* gap : {m.base, floats + kItems * 4, bytes + kItems})
        for (std::size_t i = 0; i < kGap; ++i) ASSERT_EQ(gap[i], 0x5A) << "beside a buffer, byte " << i;
}

}  // namespace
