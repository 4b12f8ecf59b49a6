// The reader's buffers: zero-filled however the memory came, present when empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/Heap.h"

namespace {

TEST(HeapZeroed, BuffersAreZeroAlsoInMemoryUsedBefore) {
    for (std::size_t n : {std::size_t{1}, std::size_t{1000}, std::size_t{3} << 20}) {
        SCOPED_TRACE(n);
        // Memory written and given back, which the next block may reuse.
        void* used = std::malloc(n * sizeof(float));
        ASSERT_NE(used, nullptr);
        std::memset(used, 0xA5, n * sizeof(float));
        std::free(used);
        const HeapArray<float> a = HeapZeroed<float>(n);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(std::all_of(a.get(), a.get() + n, [](float v) { return v == 0.0f; }));
    }
    // No samples still make a buffer, as the allocation of an empty array does.
    EXPECT_NE(HeapZeroed<unsigned char>(0), nullptr);
}

}  // namespace
