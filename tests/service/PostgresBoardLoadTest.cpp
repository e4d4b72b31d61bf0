// A PostgreSQL board is loaded into memory a page at a time: whatever the page's size, the board
// in memory must hold every entry once, in the database's order, with ties on score and on time
// falling on the pages' edges, scores that print with many digits, and devices without an entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <tuple>

#include "service/store/PgConnection.h"
#include "service/store/PostgresBoards.h"
#include "service/store/PostgresStore.h"
#include "tests/support/PostgresTestCluster.h"

namespace {

using namespace service;

constexpr int kDevices = 23;
constexpr UnixTime kAt = 1'798'000'000;

std::string keyOf(int device) { return "device-" + std::to_string(device); }
std::string nameOf(int device) { return "Name " + std::to_string(device); }

// Runs of equal scores (some reached at the same second, so only the device tells them apart),
// one score with a long decimal form, and every fifth device with no score on the board.
double scoreOf(int device) {
    if (device % 5 == 4) return 0;
    return device < 8 ? 0.1 + 0.2 : 100.0 - 10 * (device / 6);
}
UnixTime reachedAtOf(int device) { return kAt + device % 3; }

class PostgresBoardLoadTest : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto store = PostgresStore::open(database_.url(), error);
        ASSERT_TRUE(store) << error;
        // One at a time: device ids rise with the device's number, the last tie-break.
        for (int d = 0; d < kDevices; ++d) {
            ASSERT_TRUE(store->addDevice({"zorbo", keyOf(d), "public-" + std::to_string(d), 1}).ok());
            const UnixTime at = reachedAtOf(d);
            ASSERT_TRUE(store->postScore({"zorbo", keyOf(d), nameOf(d), "City", "Land", "", scoreOf(d), at,
                                          at - at % 86400, at - at % (7 * 86400)})
                            .ok());
            if (scoreOf(d) > 0) expected_.push_back(d);
        }
        std::stable_sort(expected_.begin(), expected_.end(), [](int a, int b) {
            return std::make_tuple(-scoreOf(a), reachedAtOf(a)) < std::make_tuple(-scoreOf(b), reachedAtOf(b));
        });
    }

    pgtest::TestDatabase database_;
    std::vector<int> expected_;  // the board's devices, best first
};

TEST_F(PostgresBoardLoadTest, EveryPageSizeLoadsTheWholeBoardInOrder) {
    // One entry a page, pages ending inside runs of ties, exactly the board, and one page.
    for (const int page : {1, 2, 5, 6, 17, 18, 19, PostgresBoards::kLoadPage}) {
        SCOPED_TRACE("page of " + std::to_string(page));
        pg::Pool pool(database_.url(), 2);
        PostgresBoards boards(database_.url(), pool, page);
        BoardQuery query{"zorbo", BoardKind::all, 0, keyOf(expected_.back()), kDevices, false, false};
        std::optional<Board> board = boards.board(query);
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             !board && std::chrono::steady_clock::now() < deadline; board = boards.board(query))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(board) << "the board did not load";
        ASSERT_EQ(board->entries.size(), expected_.size());
        for (std::size_t i = 0; i < expected_.size(); ++i) {
            EXPECT_EQ(board->entries[i].name, nameOf(expected_[i])) << "place " << i + 1;
            EXPECT_EQ(board->entries[i].score, scoreOf(expected_[i])) << "place " << i + 1;
        }
        EXPECT_EQ(board->rank, static_cast<std::int64_t>(expected_.size()));
        query.deviceKey = keyOf(4);  // no score: no rank
        EXPECT_FALSE(boards.board(query)->rank);
    }
}

}  // namespace
