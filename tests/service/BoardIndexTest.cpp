// The boards in memory against a plain sorted list: random inserts and removals across chunk
// splits keep the order, the ranks and the windows the requests read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "service/store/BoardIndex.h"

namespace servicetest {
namespace {

using service::RankedList;
using service::RankKey;

TEST(BoardIndexTest, RanksAndWindowsMatchASortedListThroughInsertsAndRemovals) {
    RankedList list;
    std::vector<RankKey> reference;
    std::mt19937 random(11);
    for (int step = 0; step < 20'000; ++step) {
        if (!reference.empty() && random() % 3 == 0) {
            const RankKey gone = reference[random() % reference.size()];
            list.erase(gone);
            reference.erase(std::find_if(reference.begin(), reference.end(),
                                         [&](const RankKey& k) { return k.deviceId == gone.deviceId; }));
        } else {
            // Few distinct scores and times, so that ties are ordered by the later keys.
            const RankKey key{static_cast<double>(random() % 50), static_cast<std::int64_t>(random() % 5), step};
            list.insert(key);
            reference.insert(std::lower_bound(reference.begin(), reference.end(), key, service::isAhead), key);
        }
    }
    ASSERT_EQ(list.size(), reference.size());
    ASSERT_GT(reference.size(), 3000u);  // several chunks
    for (std::size_t i = 0; i < reference.size(); i += 97) EXPECT_EQ(list.countAhead(reference[i]), i);
    EXPECT_EQ(list.countAhead(RankKey{-1, 0, 0}), reference.size());
    EXPECT_EQ(list.countAhead(RankKey{1e9, 0, 0}), 0u);

    std::vector<std::int64_t> seen;
    list.visit(reference.size() - 1500, 2000, [&](const RankKey& key) { seen.push_back(key.deviceId); });
    ASSERT_EQ(seen.size(), 1500u);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], reference[reference.size() - 1500 + i].deviceId);
}

// A block of neighbours leaving empties whole chunks: ranks and windows after it still count
// right, from the first entry, inside a chunk and across the gap.
TEST(BoardIndexTest, RemovingWholeChunksKeepsRanksAndWindows) {
    RankedList list;
    for (int i = 0; i < 6000; ++i) list.insert(RankKey{static_cast<double>(6000 - i), 0, i});
    for (int i = 1000; i < 4000; ++i) list.erase(RankKey{static_cast<double>(6000 - i), 0, i});
    ASSERT_EQ(list.size(), 3000u);
    for (const auto& [device, ahead] : std::vector<std::pair<int, std::size_t>>{{0, 0}, {999, 999}, {4000, 1000}, {5999, 2999}})
        EXPECT_EQ(list.countAhead(RankKey{static_cast<double>(6000 - device), 0, device}), ahead) << device;
    std::vector<std::int64_t> seen;
    list.visit(995, 10, [&](const RankKey& key) { seen.push_back(key.deviceId); });
    EXPECT_EQ(seen, (std::vector<std::int64_t>{995, 996, 997, 998, 999, 4000, 4001, 4002, 4003, 4004}));
    seen.clear();
    list.visit(3000, 5, [&](const RankKey& key) { seen.push_back(key.deviceId); });
    EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace servicetest
