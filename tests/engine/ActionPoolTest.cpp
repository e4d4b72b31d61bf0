// The memory actions live in: live blocks never overlap, freed blocks are reused by size, and
// blocks of every size an action can have keep what is written into them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/actions/ActionPool.h"

namespace {

using engine::actionPool::allocate;
using engine::actionPool::release;

struct Block {
    std::byte* at;
    std::size_t bytes;
};

TEST(ActionPoolTest, LiveBlocksOfMixedSizesNeverOverlapAndKeepTheirBytes) {
    std::vector<Block> live;
    // Sizes across the size classes, including ones that are not multiples of the grain and one
    // beyond the largest class; some freed on the way so later blocks reuse them.
    const std::size_t sizes[] = {8, 24, 40, 56, 72, 100, 136, 200, 512, 513, 2048};
    for (int round = 0; round < 200; ++round) {
        const std::size_t bytes = sizes[static_cast<std::size_t>(round) % std::size(sizes)];
        auto* at = static_cast<std::byte*>(allocate(bytes));
        ASSERT_NE(at, nullptr);
        std::memset(at, round & 0xff, bytes);
        live.push_back({at, bytes});
        if (round % 3 == 2) {
            const Block gone = live[live.size() / 2];
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(live.size() / 2));
            release(gone.at, gone.bytes);
        }
    }
    std::vector<Block> sorted = live;
    std::sort(sorted.begin(), sorted.end(), [](const Block& a, const Block& b) { return a.at < b.at; });
    for (std::size_t i = 1; i < sorted.size(); ++i) EXPECT_LE(sorted[i - 1].at + sorted[i - 1].bytes, sorted[i].at);
    for (std::size_t i = 0; i < live.size(); ++i) {
        const std::byte first = live[i].at[0];
        EXPECT_TRUE(std::all_of(live[i].at, live[i].at + live[i].bytes, [first](std::byte b) { return b == first; }))
            << "block " << i << " of " << live[i].bytes << " bytes was written over";
    }
    for (const Block& block : live) release(block.at, block.bytes);
}

TEST(ActionPoolTest, AFreedBlockIsHandedOutAgainForTheSameSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer actions live on the heap";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "under AddressSanitizer actions live on the heap";
#endif
#endif
    void* first = allocate(72);
    release(first, 72);
    void* again = allocate(72);
    EXPECT_EQ(again, first);
    release(again, 72);
}

}  // namespace
