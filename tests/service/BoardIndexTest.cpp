// The boards in memory against a plain sorted list: random inserts and removals across chunk
// splits keep the order, the ranks and the windows the requests read, on an all-time board and a
// day's alike through loads, rises and devices that go and come. The devices of one account all
// show its public id, and a device that goes leaves nothing to the next in its slot. Posts whose
// filing was worked out before their batch (as the store's writer does before it takes the lock)
// end as if each had been filed on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <string>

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

TEST(BoardIndexTest, AnAccountsDevicesShowItsIdAndAGoneDeviceLeavesNothingInItsSlot) {
    using service::BoardId;
    using service::BoardKind;
    service::BoardIndex index;
    const std::unique_lock lock(index.lock());
    const auto keyOf = [](int device) { return std::string(31, 'a') + std::to_string(device); };
    std::vector<RankKey> keys;
    for (int device = 1; device <= 6; ++device) {
        index.putDevice(device, keyOf(device), {"zorbo", "Player " + std::to_string(device), "City", "Land", "own-" + std::to_string(device)});
        keys.push_back(RankKey{100.0 - device, 0, device});
    }
    const BoardId all{"zorbo", BoardKind::all, 0};
    ASSERT_TRUE(index.install(all, index.prepare(BoardKind::all, keys)));
    for (int device = 1; device <= 4; ++device) index.setPublicId(device, "account-public-id");
    const service::BoardQuery top{"zorbo", BoardKind::all, 0, keyOf(4), 10, false, false};
    auto board = index.query(top);
    ASSERT_EQ(board->entries.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(board->entries[i].publicId, i < 4 ? "account-public-id" : "own-" + std::to_string(i + 1)) << i;
    EXPECT_EQ(board->rank, 4);

    index.removeEntries(2, true);
    index.putDevice(7, keyOf(7), {"zorbo", "Newcomer", "City", "Land", "own-7"});
    board = index.query({"zorbo", BoardKind::all, 0, keyOf(7), 10, false, false});
    ASSERT_EQ(board->entries.size(), 5u);
    EXPECT_FALSE(board->rank) << "the new device has no entry of the one that went";
    for (const auto& entry : board->entries) EXPECT_NE(entry.name, "Newcomer");
    index.offer(all, RankKey{98.5, 0, 7});
    board = index.query({"zorbo", BoardKind::all, 0, keyOf(7), 10, false, false});
    EXPECT_EQ(board->rank, 2);
    EXPECT_EQ(board->entries[1].name, "Newcomer");
    EXPECT_FALSE(index.query({"zorbo", BoardKind::all, 0, keyOf(2), 10, false, false})->rank);
}

// Entries found by slot (all-time) and through a table (a day), whose members are reused after
// a removal: every device's rank and the lists around it match a sorted list of what was offered.
TEST(BoardIndexTest, OffersAndRemovalsOnEitherKindOfBoardRankAsASortedList) {
    using service::BoardId;
    using service::BoardKind;
    for (const BoardId& board : {BoardId{"zorbo", BoardKind::all, 0}, BoardId{"zorbo", BoardKind::daily, 86400}}) {
        SCOPED_TRACE(static_cast<int>(board.kind));
        service::BoardIndex index;
        const std::unique_lock lock(index.lock());
        const auto keyOf = [](int device) { return "key-" + std::to_string(device); };
        const auto put = [&](int device) {
            index.putDevice(device, keyOf(device), {"zorbo", "P" + std::to_string(device), "City", "Land", ""});
        };
        std::mt19937 random(7);
        // Few scores and times: ties ordered by time, then by device id.
        const auto someKey = [&](int device) {
            return RankKey{static_cast<double>(1 + random() % 40), static_cast<std::int64_t>(random() % 4), device};
        };
        constexpr int kDevices = 3000;
        std::map<int, RankKey> expected;  // by device
        std::vector<RankKey> loaded;
        for (int device = 1; device <= kDevices; ++device) {
            put(device);
            if (device % 3 != 0) loaded.push_back(expected[device] = someKey(device));
        }
        ASSERT_TRUE(index.install(board, index.prepare(board.kind, loaded)));
        for (int step = 0; step < 6000; ++step) {
            const int device = 1 + static_cast<int>(random() % kDevices);
            if (step % 7 == 0) {
                // Off the board; every other one gone with its slot, then back as a new device.
                const bool forget = step % 2 == 0;
                index.removeEntries(device, forget);
                if (forget) put(device);
                expected.erase(device);
                continue;
            }
            const RankKey offered = someKey(device);
            index.offer(board, offered);
            if (const auto it = expected.find(device); it == expected.end() || offered.score > it->second.score)
                expected[device] = offered;
        }
        std::vector<RankKey> order;
        for (const auto& [device, key] : expected) order.push_back(key);
        std::sort(order.begin(), order.end(), service::isAhead);
        ASSERT_GT(order.size(), 2 * service::RankedList<>::kChunkLimit);
        std::map<int, std::size_t> place;
        for (std::size_t i = 0; i < order.size(); ++i) place[static_cast<int>(order[i].deviceId)] = i;
        const auto names = [&](std::size_t from, std::size_t count) {
            std::vector<std::string> out;
            for (std::size_t i = from; i < std::min(order.size(), from + count); ++i) out.push_back("P" + std::to_string(order[i].deviceId));
            return out;
        };
        const auto shown = [](const service::Board& b) {
            std::vector<std::string> out;
            for (const auto& entry : b.entries) out.push_back(entry.name);
            return out;
        };
        for (int device = 1; device <= kDevices; ++device) {
            const auto at = place.find(device);
            const auto top = index.query({"zorbo", board.kind, board.periodStart, keyOf(device), 3, false, false});
            ASSERT_TRUE(top);
            if (at == place.end()) {
                EXPECT_FALSE(top->rank) << device;
                continue;
            }
            EXPECT_EQ(top->rank, static_cast<std::int64_t>(at->second) + 1) << device;
            if (device % 50 != 0) continue;
            EXPECT_EQ(shown(*top), names(0, 3));
            const auto ahead = index.query({"zorbo", board.kind, board.periodStart, keyOf(device), 4, false, true});
            EXPECT_EQ(shown(*ahead), names(at->second > 4 ? at->second - 4 : 0, std::min<std::size_t>(4, at->second))) << device;
        }
        std::vector<std::string> last = names(order.size() - 5, 5);
        std::reverse(last.begin(), last.end());
        EXPECT_EQ(shown(*index.query({"zorbo", board.kind, board.periodStart, "", 5, true, false})), last);
    }
}

// Batches whose posts are all prepared before the first is filed, with what an earlier change of
// the batch does to a later post's device: the same device again (higher, lower), its profile
// changed and changed back, a device added or removed in the batch, a registration. Every board
// and profile then matches a sorted list of the bests offered.
TEST(BoardIndexTest, PostsPreparedBeforeTheirBatchEndAsIfFiledOneByOne) {
    using service::BoardId;
    using service::BoardKind;
    const std::vector<BoardId> boards{{"zorbo", BoardKind::all, 0}, {"zorbo", BoardKind::daily, 86400}, {"zorbo", BoardKind::weekly, 0}};
    service::BoardIndex index;
    const std::unique_lock lock(index.lock());
    const auto keyOf = [](int device) { return "key-" + std::to_string(device); };
    std::map<int, std::string> names;  // by device: what its entries must show
    const auto put = [&](int device) {
        names[device] = "P" + std::to_string(device);
        index.putDevice(device, keyOf(device), {"zorbo", names[device], "City", "Land", ""});
    };
    constexpr int kDevices = 1500;
    std::mt19937 random(11);
    std::vector<std::map<int, RankKey>> expected(boards.size());  // by board, then device
    std::vector<std::vector<RankKey>> loaded(boards.size());
    for (int device = 1; device <= kDevices; ++device) {
        put(device);
        for (std::size_t b = 0; b < boards.size(); ++b) {
            if (device % (b + 2) == 0) continue;
            const RankKey key{static_cast<double>(1 + random() % 60), 1, device};
            loaded[b].push_back(expected[b][device] = key);
        }
    }
    for (std::size_t b = 0; b < boards.size(); ++b) ASSERT_TRUE(index.install(boards[b], index.prepare(boards[b].kind, loaded[b])));

    struct Step {
        enum { posting, remove, forget, add } what;
        int device;
        service::ScorePost post;
    };
    int nextDevice = kDevices + 1;
    for (int batch = 0; batch < 400; ++batch) {
        std::vector<Step> steps;
        for (int i = 0; i < 12; ++i) {
            // A few devices take most posts, so that batches meet the same one again.
            const int device = random() % 2 ? 1 + static_cast<int>(random() % 8) : 1 + static_cast<int>(random() % kDevices);
            const unsigned roll = random() % 20;
            if (roll == 0) steps.push_back({Step::remove, device, {}});
            else if (roll == 1) steps.push_back({Step::forget, device, {}});
            else if (roll == 2) {
                // A new device, posting in the same batch.
                steps.push_back({Step::add, nextDevice, {}});
                steps.push_back({Step::posting, nextDevice, {"zorbo", {}, "N" + std::to_string(nextDevice), "Town", "Land", {}, 30, 2, 86400, 0}});
                ++nextDevice;
            } else {
                const double score = roll == 3 ? 0 : static_cast<double>(1 + random() % 60);
                const std::string name = (random() % 3 ? "P" : "Q") + std::to_string(device);
                steps.push_back({Step::posting, device, {"zorbo", {}, name, "City", "Land", {}, score, 2 + batch, 86400, 0}});
            }
        }
        std::vector<service::BoardIndex::Filing> filings;
        for (const Step& step : steps) filings.push_back(index.prepare(step.device, step.post));
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& step = steps[i];
            switch (step.what) {
            case Step::posting:
                if (!index.knows(step.device)) break;  // forgotten earlier in the batch
                index.file(step.device, step.post, filings[i]);
                names[step.device] = step.post.name;
                if (!(step.post.score > 0)) break;
                for (auto& board : expected) {
                    const RankKey offered{step.post.score, step.post.at, step.device};
                    if (const auto it = board.find(step.device); it == board.end() || offered.score > it->second.score)
                        board[step.device] = offered;
                }
                break;
            case Step::remove:
            case Step::forget:
                index.removeEntries(step.device, step.what == Step::forget);
                for (auto& board : expected) board.erase(step.device);
                if (step.what == Step::forget) names.erase(step.device);
                break;
            case Step::add: put(step.device); break;
            }
        }
        for (std::size_t b = 0; b < boards.size(); ++b) {
            std::vector<RankKey> order;
            for (const auto& [device, key] : expected[b]) order.push_back(key);
            std::sort(order.begin(), order.end(), service::isAhead);
            const auto all = index.query({"zorbo", boards[b].kind, boards[b].periodStart, "", static_cast<int>(order.size()) + 1, false, false});
            ASSERT_TRUE(all);
            ASSERT_EQ(all->entries.size(), order.size()) << batch << " " << b;
            for (std::size_t i = 0; i < order.size(); ++i) {
                ASSERT_EQ(all->entries[i].name, names[static_cast<int>(order[i].deviceId)]) << batch << " " << b << " " << i;
                ASSERT_EQ(all->entries[i].score, order[i].score) << batch << " " << b << " " << i;
            }
            for (std::size_t i = batch % 97; i < order.size(); i += 97) {
                const auto own = index.query({"zorbo", boards[b].kind, boards[b].periodStart, keyOf(static_cast<int>(order[i].deviceId)), 1, false, false});
                ASSERT_EQ(own->rank, static_cast<std::int64_t>(i) + 1) << batch << " " << b;
            }
        }
    }
}

}  // namespace
}  // namespace servicetest
