// The PostgreSQL store against the SQLite one as the reference: the same posts give the same
// boards, ranks and lists, including ties, scores that cross the rank summary's bands and
// devices with no entry; posts from many threads at once leave the summaries exact; a newer
// schema is refused and an up-to-date one is opened as it is; a taken value gives the same code.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include <libpq-fe.h>

#include "service/store/PostgresStore.h"
#include "service/store/SqliteStore.h"
#include "tests/support/PostgresTestCluster.h"

namespace {

using namespace service;

constexpr UnixTime kDay = 86400;
constexpr const char* kGame = "zorbo";

std::string keyOf(int device) { return "device-" + std::to_string(device); }

// The last two values are the starts of the day and of the week that hold the post, counted from
// the epoch. For at = 1798000000 they are 1797984000 (16000 seconds earlier) and 1797465600
// (534400 earlier). The first test cuts its board periods the same way, and the two must stay in
// step for its queries to find these posts.
ScorePost postOf(int device, double score, UnixTime at) {
    return ScorePost{kGame, keyOf(device), "Name " + std::to_string(device), "City", "Land", "", score, at,
                     at - at % kDay, at - at % (7 * kDay)};
}

// Holds one store of each kind; the helpers feed both the same input and take the SQLite answer as
// the expected one. That shows agreement, not that either answer is right, which is why the
// concurrent test counts the rows itself instead of asking the reference.
class StoreAgreementTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        postgres_ = PostgresStore::open(database_.url(), error);
        ASSERT_TRUE(postgres_) << error;
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = std::filesystem::temp_directory_path() / ("zorbolt-agree-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder_);
        sqlite_ = SqliteStore::open(folder_ / "reference.db", error);
        ASSERT_TRUE(sqlite_) << error;
    }
    void TearDown() override {
        // The store is destroyed before the folder that holds its file is deleted.
        sqlite_.reset();
        std::filesystem::remove_all(folder_);
    }

    void addDevices(int count) {
        for (int d = 0; d < count; ++d) {
            const NewDevice device{kGame, keyOf(d), "public-" + std::to_string(d), 1};
            ASSERT_TRUE(postgres_->addDevice(device).ok());
            ASSERT_TRUE(sqlite_->addDevice(device).ok());
        }
    }

    void expectSameBoard(const BoardQuery& query, const std::string& what) {
        const Result<Board> expected = sqlite_->board(query), actual = postgres_->board(query);
        ASSERT_TRUE(expected.ok() && actual.ok()) << what << ": " << actual.detail;
        EXPECT_EQ(actual.value.rank, expected.value.rank) << what;
        // The sizes must be equal before the loop indexes both lists with the same i. A failed
        // ASSERT leaves only this helper, so the calling test still goes on to its other boards.
        ASSERT_EQ(actual.value.entries.size(), expected.value.entries.size()) << what;
        for (std::size_t i = 0; i < expected.value.entries.size(); ++i) {
            const BoardEntry &e = expected.value.entries[i], &a = actual.value.entries[i];
            EXPECT_EQ(a.publicId, e.publicId) << what << " entry " << i;
            EXPECT_EQ(a.score, e.score) << what << " entry " << i;
            EXPECT_EQ(a.name, e.name) << what << " entry " << i;
        }
    }

    // Declared before the stores and so destroyed after them, since members go in reverse order:
    // postgres_ is gone before its database.
    pgtest::TestDatabase database_;
    std::unique_ptr<PostgresStore> postgres_;
    std::unique_ptr<SqliteStore> sqlite_;
    std::filesystem::path folder_;
};

TEST_F(StoreAgreementTest, SamePostsGiveTheSameRanksAndListsOnEveryBoard) {
    constexpr int kDevices = 120;
    addDevices(kDevices);
    // Few distinct scores, so that ties are common, on both sides of the rank summary's band
    // edges (64, 4096 and 262144 apart).
    const double scores[] = {0, 7, 63, 64, 65, 127, 3000, 3000.5, 4095, 4096, 8200, 262143, 262144, 1e9};
    const UnixTime start = 1'798'000'000;
    std::mt19937 random(42);
    // 900 posts over 120 devices are 7.5 each on average, so the stores must also agree on what a
    // repeated post, higher, equal or lower, does to a device's entries. Times are whole minutes
    // after start, which lets equal scores share a time as well. Each post is built once and
    // handed to both stores.
    for (int i = 0; i < 900; ++i) {
        const int device = static_cast<int>(random() % kDevices);
        const ScorePost post = postOf(device, scores[random() % std::size(scores)], start + (random() % (9 * kDay)) / 60 * 60);
        ASSERT_TRUE(postgres_->postScore(post).ok());
        ASSERT_TRUE(sqlite_->postScore(post).ok());
    }
    // No post is later than this second, 1798777599. Its day starts at 1798761600 and its week at
    // 1798675200, both after start, so posts from earlier days and weeks exist that the daily and
    // weekly boards must leave out.
    const UnixTime last = start + 9 * kDay - 1;
    const std::pair<BoardKind, UnixTime> boards[] = {
        {BoardKind::all, 0}, {BoardKind::daily, last - last % kDay}, {BoardKind::weekly, last - last % (7 * kDay)}};
    for (const auto& [kind, period] : boards) {
        // One device more than there are: a device without any entry.
        for (int device = 0; device <= kDevices; ++device) {
            for (const bool ahead : {false, true}) {
                const BoardQuery query{kGame, kind, period, keyOf(device), 7, false, ahead};
                expectSameBoard(query, "board " + std::to_string(static_cast<int>(kind)) + " device " +
                                           std::to_string(device) + (ahead ? " ahead" : " top"));
            }
        }
        expectSameBoard({kGame, kind, period, keyOf(0), 25, true, false}, "ascending");
    }
    // Only devices 0 to 119 were added, so a post for device 125 has to be refused rather than
    // create the device.
    EXPECT_EQ(postgres_->postScore(postOf(kDevices + 5, 1, start)).code, StoreCode::notFound);
}

// Eight threads send 1200 posts for the same 40 devices through one store, so updates of one
// device can overlap. A summary update that was lost or made twice would show afterwards as a rank
// that differs from the count over the rows.
TEST_F(StoreAgreementTest, ConcurrentPostsLeaveEveryRankExact) {
    constexpr int kDevices = 40;
    addDevices(kDevices);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    const UnixTime at = 1'798'000'000;
    for (int t = 0; t < 8; ++t) {
        // t is copied because the loop changes it while the threads run; the rest is captured by
        // reference and outlives the join below. Each thread has its own generator, as
        // std::mt19937 must not be shared without a lock.
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 150; ++i) {
                const int device = static_cast<int>(random() % kDevices);
                if (!postgres_->postScore(postOf(device, static_cast<double>(random() % 4000), at + i)).ok()) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(failures, 0);
    // Each rank from the summaries against a plain count of the entries ahead.
    PGconn* conn = PQconnectdb(database_.url().c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK);
    for (int device = 0; device < kDevices; ++device) {
        const Result<Board> board = postgres_->board({kGame, BoardKind::all, 0, keyOf(device), 1, false, false});
        ASSERT_TRUE(board.ok() && board.value.rank);
        const std::string key = keyOf(device);
        const char* params[] = {key.c_str()};
        // Counts the entries e ahead of the device's own entry o: a higher score, or the same
        // score reached earlier, or both the same and a lower device id. With scores 50, 50 and
        // 40, the later 50 has one entry ahead and gets rank 2, and the 40 gets rank 3. The
        // comparisons are strict, so o never counts itself, and kind 0 on both sides keeps other
        // boards out.
        PGresult* counted = PQexecParams(
            conn,
            "SELECT 1 + count(*) FROM board_entries e, board_entries o JOIN devices d ON d.id = o.device_id"
            " WHERE d.device_key = $1 AND o.kind = 0 AND e.kind = 0 AND (e.score > o.score OR (e.score = o.score AND"
            " (e.reached_at < o.reached_at OR (e.reached_at = o.reached_at AND e.device_id < o.device_id))))",
            1, nullptr, params, nullptr, nullptr, 0);
        ASSERT_EQ(PQresultStatus(counted), PGRES_TUPLES_OK);
        // PQgetvalue points into the result, so the text is parsed before PQclear frees it.
        EXPECT_EQ(*board.value.rank, std::stoll(PQgetvalue(counted, 0, 0))) << key;
        PQclear(counted);
    }
    PQfinish(conn);
}

TEST_F(StoreAgreementTest, OpeningAgainKeepsTheDataAndANewerSchemaIsRefused) {
    addDevices(1);
    ASSERT_TRUE(postgres_->postScore(postOf(0, 12, 1'798'000'000)).ok());
    std::string error;
    const auto again = PostgresStore::open(database_.url(), error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(again->schemaVersion(), postgres_->schemaVersion());
    EXPECT_EQ(again->board({kGame, BoardKind::all, 0, keyOf(0), 10, false, false}).value.rank, 1);

    // Adding one to the stored version makes it newer than the code whatever the current number
    // is, so this test needs no change when the schema moves on.
    database_.execute("UPDATE schema_version SET version = version + 1");
    EXPECT_FALSE(PostgresStore::open(database_.url(), error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    // libpq reads a host that begins with a slash as a socket directory, so this attempt fails
    // locally, without any network.
    EXPECT_FALSE(PostgresStore::open("postgresql:///no_such_database?host=/nonexistent", error));
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
}

// Each unique value a caller may clash with maps to the same code in both stores: the user id
// as typed and as folded, the folded e-mail address, and every other key as a taken key.
TEST_F(StoreAgreementTest, ATakenValueGivesTheSameCodeFromEitherStore) {
    const NewAccount first{"Ann", "Ann", "ann@example.org", "hash", 1, "private-1", "public-1", 1};
    const auto changed = [&first](auto edit) {
        // Differs from the first account in user id, e-mail address, private id and public id.
        // Each case then changes one of them, so the code returned can come only from that clash.
        NewAccount account{"Bob", "Bob", "bob@example.org", "hash", 1, "private-2", "public-2", 2};
        edit(account, first);
        return account;
    };
    const struct {
        const char* what;
        NewAccount account;
        StoreCode code;
    } cases[] = {
        {"same user id", changed([](NewAccount& a, const NewAccount& f) { a.uid = f.uid; }), StoreCode::duplicateUid},
        {"user id folding the same", changed([](NewAccount& a, const NewAccount&) { a.uid = "ANN"; }), StoreCode::duplicateUid},
        {"e-mail folding the same", changed([](NewAccount& a, const NewAccount&) { a.email = "ANN@example.org"; }),
         StoreCode::duplicateEmail},
        {"private id", changed([](NewAccount& a, const NewAccount& f) { a.privateId = f.privateId; }), StoreCode::duplicateKey},
        {"public id", changed([](NewAccount& a, const NewAccount& f) { a.publicId = f.publicId; }), StoreCode::duplicateKey},
    };
    for (Store* store : {static_cast<Store*>(sqlite_.get()), static_cast<Store*>(postgres_.get())}) {
        const char* name = store == sqlite_.get() ? "sqlite" : "postgres";
        ASSERT_TRUE(store->addAccount(first).ok()) << name;
        for (const auto& c : cases) EXPECT_EQ(store->addAccount(c.account).code, c.code) << name << ": " << c.what;
        ASSERT_TRUE(store->addDevice({kGame, "key-1", "device-public-1", 1}).ok()) << name;
        EXPECT_EQ(store->addDevice({kGame, "key-1", "device-public-2", 1}).code, StoreCode::duplicateKey) << name;
        EXPECT_EQ(store->addDevice({kGame, "key-2", "device-public-1", 1}).code, StoreCode::duplicateKey) << name;
        // The unedited second account still goes in. Had any refused attempt above left its row
        // behind, its values would clash here.
        EXPECT_TRUE(store->addAccount(changed([](NewAccount&, const NewAccount&) {})).ok()) << name;
    }
}

}  // namespace
