// A PostgreSQL board is loaded into memory a page at a time: whatever the page's size, the board
// in memory must hold every entry once, in the database's order, with ties on score and on time
// falling on the pages' edges, scores that print with many digits, and devices without an entry.
// The boards every process reads most load without being asked for, at the start and again
// whenever the boards in memory were forgotten.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>
#include <tuple>

#include "service/store/BoardPeriods.h"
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

// Polls, with a bound generous for a loaded machine; true once held.
bool eventually(const std::function<bool()>& held) {
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
        if (held()) return true;
    }
    return held();
}

TEST_F(PostgresBoardLoadTest, TheCurrentBoardsLoadUnaskedAtTheStartAndAgainOnceForgotten) {
    std::string error;
    auto store = PostgresStore::open(database_.url(), error);
    ASSERT_TRUE(store) << error;
    // Posted now: on each game's day and week of now as well as its all-time board.
    const UnixTime now = std::time(nullptr);
    for (const std::string game : {"zorbo", "rival"}) {
        for (int d = 0; d < 3; ++d) {
            const std::string key = game + "-now-" + std::to_string(d);
            ASSERT_TRUE(store->addDevice({game, key, "public-" + key, now}).ok());
            ASSERT_TRUE(store->postScore({game, key, "Now " + std::to_string(d), "", "", "", 1000.0 - d, now,
                                          dayStart(now), weekStart(now)})
                            .ok());
        }
    }
    std::vector<BoardQuery> current;
    for (const std::string game : {"zorbo", "rival"}) {
        for (const BoardKind kind : {BoardKind::all, BoardKind::daily, BoardKind::weekly})
            current.push_back(BoardQuery{game, kind, periodStart(kind, now), game + "-now-0", 3, false, false});
    }
    pg::Pool pool(database_.url(), 2);
    PostgresBoards boards(database_.url(), pool);
    // Never asked through board(): held() only looks. Every current board shows its top three.
    const auto allShow = [&](const std::string& suffix) {
        return std::all_of(current.begin(), current.end(), [&](const BoardQuery& query) {
            const std::optional<Board> board = boards.held(query);
            if (!board || board->entries.size() != 3 || board->rank != 1) return false;
            for (int d = 0; d < 3; ++d) {
                if (board->entries[d].name != "Now " + std::to_string(d) + suffix) return false;
            }
            return true;
        });
    };
    EXPECT_TRUE(eventually([&] { return allShow(""); })) << "the current boards did not load unasked";
    // A board of another day is not among them.
    EXPECT_FALSE(boards.held(BoardQuery{"zorbo", BoardKind::daily, dayStart(kAt), keyOf(0), 3, false, false}));

    // Renamed behind every process's back: only a board loaded afresh shows it. Scores taken off
    // by the operator make every board load again.
    pg::Connection behind(database_.url());
    behind.execute("UPDATE devices SET name = name || ' renamed' WHERE device_key LIKE '%-now-%'");
    ASSERT_TRUE(store->removeScores("public-0").ok());
    EXPECT_TRUE(eventually([&] { return allShow(" renamed"); })) << "the boards did not load again after a removal";

    // So does the listening connection's loss, after which announcements may have been missed.
    behind.execute("UPDATE devices SET name = name || ' again' WHERE device_key LIKE '%-now-%'");
    behind.execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                   " WHERE application_name = 'zorbolt-boards-listener' AND datname = current_database()");
    EXPECT_TRUE(eventually([&] { return allShow(" renamed again"); }))
        << "the boards did not load again after the listener reconnected";
}

}  // namespace
