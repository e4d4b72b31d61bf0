// The SQLite store serves while its boards load: a board not in memory yet is read from the
// file, and must read as the memory answers it once loaded (ties, several posts a day, devices
// without an entry); posts, new devices and names committed while the devices load are all in
// the boards once they are. Posts queued together, the same device more than once among them,
// are on every board in memory when each is answered.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <future>
#include <random>
#include <thread>

#include "service/store/SqliteBoards.h"
#include "service/store/SqliteStore.h"
#include "support/TestSetup.h"

namespace servicetest {
namespace {

using namespace service;

constexpr UnixTime kDay = 86400;

std::string keyOf(int device) { return "device-" + std::to_string(device); }

ScorePost postOf(int device, double score, UnixTime at) {
    return ScorePost{"zorbo", keyOf(device), "Name " + std::to_string(device), "City", "Land", "", score, at,
                     at - at % kDay, at - at % (7 * kDay)};
}

// Waits (a bounded while) until the store holds the board in memory.
bool inMemory(SqliteStore& store, const BoardQuery& query, UnixTime day, UnixTime week) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
        store.board(query);  // asks for it
        const auto sizes = store.boardSizes(day, week);
        for (const BoardSize& size : sizes.value)
            if (size.kind == query.kind) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void expectSame(const Board& file, const Board& memory, const std::string& what) {
    EXPECT_EQ(file.rank, memory.rank) << what;
    ASSERT_EQ(file.entries.size(), memory.entries.size()) << what;
    for (std::size_t i = 0; i < file.entries.size(); ++i) {
        const BoardEntry &f = file.entries[i], &m = memory.entries[i];
        EXPECT_EQ(std::tie(f.name, f.city, f.country, f.publicId, f.score), std::tie(m.name, m.city, m.country, m.publicId, m.score))
            << what << " entry " << i;
    }
}

TEST(SqliteBoardLoadTest, TheFileAnswersAsTheBoardsInMemoryDo) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    constexpr int kDevices = 60;
    const UnixTime start = 1'798'000'000;
    std::string error;
    {
        auto store = SqliteStore::open(file, error);
        ASSERT_TRUE(store) << error;
        for (int d = 0; d < kDevices; ++d) ASSERT_TRUE(store->addDevice({"zorbo", keyOf(d), "public-" + std::to_string(d), 1}).ok());
        // Few scores and times: ties on score and on time, and later lower posts of a day.
        const double scores[] = {0, 7, 63, 64, 3000, 3000.5, 1e9};
        std::mt19937 random(7);
        for (int i = 0; i < 600; ++i) {
            const int device = static_cast<int>(random() % kDevices);
            const UnixTime at = start + (random() % (9 * kDay)) / 3600 * 3600;
            ASSERT_TRUE(store->postScore(postOf(device, scores[random() % std::size(scores)], at)).ok());
        }
    }
    auto store = SqliteStore::open(file, error);
    ASSERT_TRUE(store) << error;
    auto reading = sqlite::connect(file);
    ASSERT_TRUE(reading.ok()) << reading.detail;
    const UnixTime last = start + 9 * kDay - 1, day = last - last % kDay, week = last - last % (7 * kDay);
    for (const auto& [kind, period] : {std::pair{BoardKind::all, UnixTime{0}}, {BoardKind::daily, day}, {BoardKind::weekly, week}}) {
        ASSERT_TRUE(inMemory(*store, BoardQuery{"zorbo", kind, period, "", 1, false, false}, day, week));
        for (int device = 0; device <= kDevices; ++device) {  // the last one has no entry anywhere
            for (const auto& [ahead, ascending] : {std::pair{false, false}, {true, false}, {false, true}}) {
                const BoardQuery query{"zorbo", kind, period, keyOf(device), ascending ? 25 : 7, ascending, ahead};
                const auto fromFile = sqlite::boardFromFile(*reading.value, query);
                const auto fromMemory = store->board(query);
                ASSERT_TRUE(fromFile.ok() && fromMemory.ok()) << fromFile.detail;
                expectSame(fromFile.value, fromMemory.value,
                           "kind " + std::to_string(static_cast<int>(kind)) + " device " + std::to_string(device) +
                               (ahead ? " ahead" : ascending ? " ascending" : " top"));
            }
        }
    }
}

TEST(SqliteBoardLoadTest, WritesWhileTheDevicesLoadAreInTheBoardsOnceLoaded) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    std::string error;
    ASSERT_TRUE(SqliteStore::open(file, error)) << error;
    // Enough devices that their load takes a while, written straight into the file.
    constexpr int kDevices = 200'000;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kDevices - 1) +
        ") INSERT INTO devices(game, device_key, public_id, name, best, best_at, created_at)"
        " SELECT 'zorbo', 'device-' || i, 'public-' || i, 'Name ' || i, 1000 + i, 5, 1 FROM n";
    ASSERT_EQ(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    auto store = SqliteStore::open(file, error);
    ASSERT_TRUE(store) << error;
    // At once, most likely while the devices load: new bests, a lower score, a new device.
    const UnixTime at = 1'798'000'000;
    ASSERT_TRUE(store->postScore(postOf(3, 1e6, at)).ok());
    ASSERT_TRUE(store->postScore(postOf(4, 1e6 + 1, at)).ok());
    ASSERT_TRUE(store->postScore(postOf(5, 1, at)).ok());
    ASSERT_TRUE(store->addDevice({"zorbo", keyOf(kDevices), "public-new", 2}).ok());
    ScorePost renamed = postOf(kDevices, 5e5, at);
    renamed.name = "Newcomer";
    ASSERT_TRUE(store->postScore(renamed).ok());

    const BoardQuery top{"zorbo", BoardKind::all, 0, keyOf(kDevices), 3, false, false};
    ASSERT_TRUE(inMemory(*store, top, 0, 0));
    const auto board = store->board(top);
    ASSERT_TRUE(board.ok()) << board.detail;
    ASSERT_EQ(board.value.entries.size(), 3u);
    EXPECT_EQ(board.value.entries[0].publicId, "public-4");
    EXPECT_EQ(board.value.entries[1].publicId, "public-3");
    EXPECT_EQ(board.value.entries[2].name, "Newcomer");
    EXPECT_EQ(board.value.rank, 3);
    const auto lower = store->board({"zorbo", BoardKind::all, 0, keyOf(5), 1, false, false});
    EXPECT_EQ(lower.value.rank, 3 + (kDevices - 1 - 5) + 1) << "a lower score leaves the best where it was";
    EXPECT_EQ(store->boardSizes(0, 0).value.at(0).entries, kDevices + 1);
}

TEST(SqliteBoardLoadTest, PostsQueuedTogetherAreOnEveryBoardWhenAnswered) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    std::string error;
    auto store = SqliteStore::open(file, error);
    ASSERT_TRUE(store) << error;
    const UnixTime at = 1'798'000'000, day = at - at % kDay, week = at - at % (7 * kDay);
    for (int d = 1; d <= 4; ++d) {
        ASSERT_TRUE(store->addDevice({"zorbo", keyOf(d), "public-" + std::to_string(d), 1}).ok());
        ASSERT_TRUE(store->postScore(postOf(d, 1, at)).ok());
    }
    const std::vector<std::pair<BoardKind, UnixTime>> boards{{BoardKind::all, 0}, {BoardKind::daily, day}, {BoardKind::weekly, week}};
    for (const auto& [kind, period] : boards) ASSERT_TRUE(inMemory(*store, BoardQuery{"zorbo", kind, period, "", 1, false, false}, day, week));

    const auto named = [&](int device, double score, const std::string& name) {
        ScorePost post = postOf(device, score, at + 60);
        post.name = name;
        return post;
    };
    // A best, then a lower score under a new name; a score, then a better one; a name changed
    // and changed back; a registration's new name.
    const std::vector<ScorePost> posts{named(1, 50, "Ann"),     named(1, 40, "Ann B"),  named(2, 30, "Bob"), named(2, 60, "Bo"),
                                       named(3, 20, "Other"),   named(3, 10, "Name 3"), named(4, 0, "Dee")};
    // Another connection holds the file's write lock while they queue.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<std::promise<Result<Done>>> answered(posts.size());
    for (std::size_t i = 0; i < posts.size(); ++i)
        store->postScoreThen(posts[i], [&answered, i](Result<Done> r) { answered[i].set_value(std::move(r)); });
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    for (std::size_t i = 0; i < posts.size(); ++i) {
        auto answer = answered[i].get_future();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << i;
        ASSERT_TRUE(answer.get().ok()) << i;
        for (const auto& [kind, period] : boards) {
            const auto own = store->board({"zorbo", kind, period, posts[i].deviceKey, 4, false, false});
            ASSERT_TRUE(own.ok() && own.value.rank) << i;
            EXPECT_GE(own.value.entries.at(static_cast<std::size_t>(*own.value.rank - 1)).score, posts[i].score) << i;
        }
    }
    for (const auto& [kind, period] : boards) {
        const auto top = store->board({"zorbo", kind, period, "", 10, false, false});
        ASSERT_TRUE(top.ok()) << top.detail;
        std::vector<std::pair<std::string, double>> shown;
        for (const BoardEntry& entry : top.value.entries) shown.emplace_back(entry.name, entry.score);
        EXPECT_EQ(shown, (std::vector<std::pair<std::string, double>>{{"Bo", 60}, {"Ann B", 50}, {"Name 3", 20}, {"Dee", 1}}))
            << static_cast<int>(kind);
    }
}

}  // namespace
}  // namespace servicetest
