// info's count of state changes against the count taken one state at a time,
// over every length around the vector widths and the 255-step lane limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "StateChanges.h"

namespace {

long long OneAtATime(const std::vector<unsigned char>& st, std::size_t n) {
    long long c = 0;
    for (std::size_t f = 1; f < n; ++f) c += st[f] != st[f - 1];
    return c;
}

TEST(StateChanges, EveryLengthAndPatternAsCountedOneByOne) {
    struct Pattern {
        const char* name;
        unsigned char (*at)(std::size_t);
    };
    const Pattern patterns[] = {
        {"steady", [](std::size_t) -> unsigned char { return 1; }},
        {"every state a change", [](std::size_t i) -> unsigned char { return i & 1; }},
        {"scattered", [](std::size_t i) -> unsigned char { return ((i * 2654435761u) >> 13) & 1; }},
        {"long runs", [](std::size_t i) -> unsigned char { return (i / 300) & 1; }},
    };
    for (const Pattern& p : patterns) {
        std::vector<unsigned char> st(16 * 255 * 3 + 40);
        for (std::size_t i = 0; i < st.size(); ++i) st[i] = p.at(i);
        for (std::size_t n = 0; n <= st.size(); n += (n < 64 || n % 4080 > 4040 || n % 4080 < 40) ? 1 : 97)
            ASSERT_EQ(cli::CountChanges(st.data(), n), OneAtATime(st, n)) << p.name << ", " << n << " states";
    }
}

}  // namespace
