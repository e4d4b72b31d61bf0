// The SQLite store's file: its schema version is kept and checked, one process uses it at a
// time (the boards it keeps in memory must see every write), and it is its owner's alone.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "service/store/SqliteStore.h"
#include "support/TestSetup.h"

namespace servicetest {
namespace {

// A second connection on the store's file, as another process would have; closed however the
// test ends, so that a failed assertion never leaves the store's writer waiting on its lock.
class OtherConnection {
public:
    explicit OtherConnection(const std::filesystem::path& file) { opened_ = sqlite3_open(file.c_str(), &db_) == SQLITE_OK; }
    ~OtherConnection() { sqlite3_close(db_); }
    OtherConnection(const OtherConnection&) = delete;
    OtherConnection& operator=(const OtherConnection&) = delete;
    bool opened() const { return opened_; }
    bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The single integer a query gives, or -1.
    long long integer(const char* sql) {
        sqlite3_stmt* rows = nullptr;
        long long value = -1;
        if (sqlite3_prepare_v2(db_, sql, -1, &rows, nullptr) == SQLITE_OK && sqlite3_step(rows) == SQLITE_ROW)
            value = sqlite3_column_int64(rows, 0);
        sqlite3_finalize(rows);
        return value;
    }

private:
    sqlite3* db_ = nullptr;
    bool opened_ = false;
};

TEST(SqliteStoreTest, KeepsItsSchemaVersionAndRefusesANewerFile) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    std::string error;
    {
        auto store = service::SqliteStore::open(file, error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(store->schemaVersion(), service::SqliteStore::kSchemaVersion);
        ASSERT_TRUE(store->addDevice({"zorbo", "key-1", "public-1", 1}).ok());
    }
    {
        auto again = service::SqliteStore::open(file, error);
        ASSERT_TRUE(again) << error;
        EXPECT_EQ(again->addDevice({"zorbo", "key-1", "public-2", 2}).code, service::StoreCode::duplicateKey);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(service::SqliteStore::open(file, error));
    EXPECT_NE(error.find("schema version 99, newer than this service's"), std::string::npos) << error;
}

TEST(SqliteStoreTest, OneProcessUsesAFileAtATime) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    std::string error;
    auto first = service::SqliteStore::open(file, error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(service::SqliteStore::open(file, error));
    EXPECT_NE(error.find("another service process is using"), std::string::npos) << error;
    first.reset();
    EXPECT_TRUE(service::SqliteStore::open(file, error)) << error;
}

TEST(SqliteStoreTest, TheLockHoldsWhateverNameReachesTheFile) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    std::string error;
    auto first = service::SqliteStore::open(file, error);
    ASSERT_TRUE(first) << error;
    std::filesystem::create_symlink(file, temp.path() / "symbolic.db");
    std::filesystem::create_hard_link(file, temp.path() / "hard.db");
    for (const char* name : {"symbolic.db", "hard.db"}) {
        EXPECT_FALSE(service::SqliteStore::open(temp.path() / name, error)) << name;
        EXPECT_NE(error.find("another service process is using"), std::string::npos) << error;
    }
}

TEST(SqliteStoreTest, AnEmptyFileIsRefusedNotTakenForANewStore) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    { std::ofstream truncated(file); }
    std::string error;
    EXPECT_FALSE(service::SqliteStore::open(file, error));
    EXPECT_NE(error.find("is empty (0 bytes)"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::file_size(file), 0u) << "left as found";
}

TEST(SqliteStoreTest, AFileOthersMayReadIsNamedInANotice) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    std::string error;
    ASSERT_TRUE(service::SqliteStore::open(file, error)) << error;
    EXPECT_TRUE(service::SqliteStore::open(file, error)->notices().empty());
    std::filesystem::permissions(file, std::filesystem::perms::group_read | std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    const auto notices = service::SqliteStore::open(file, error)->notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("can be read by others"), std::string::npos) << notices[0];
}

TEST(SqliteStoreTest, ANewFileAndItsLogAreReadableByTheOwnerOnly) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    std::string error;
    auto store = service::SqliteStore::open(file, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->addDevice({"zorbo", "key-1", "public-1", 1}).ok());
    using std::filesystem::perms;
    for (const auto& name : {"service.db", "service.db-wal"})
        EXPECT_EQ(std::filesystem::status(temp.path() / name).permissions() & perms::all,
                  perms::owner_read | perms::owner_write)
            << name;
}

// A post is handed to the store's writer: while another connection holds the file's write lock
// the caller goes on and the boards still answer; the post is answered, and shown, once the
// lock is gone and its commit is in.
TEST(SqliteStoreTest, APostWaitingForItsCommitHoldsNoCallerAndNoBoard) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    std::string error;
    auto store = service::SqliteStore::open(file, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->addDevice({"zorbo", "key-1", "public-1", 1}).ok());
    const service::BoardQuery query{"zorbo", service::BoardKind::all, 0, "key-1", 10, false, false};
    ASSERT_TRUE(store->board(query).ok());

    OtherConnection other(file);
    ASSERT_TRUE(other.opened());
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    std::promise<service::Result<service::Done>> answered;
    auto answer = answered.get_future();
    const service::ScorePost post{"zorbo", "key-1", "ann", "Lyon", "France", "data", 42, 10, 0, 0};
    store->postScoreThen(post, [&](service::Result<service::Done> result) { answered.set_value(std::move(result)); });
    // Here while the writer waits for the lock.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    const auto waiting = store->board(query);
    ASSERT_TRUE(waiting.ok()) << waiting.detail;
    EXPECT_TRUE(waiting.value.entries.empty());

    ASSERT_TRUE(other.exec("COMMIT"));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(answer.get().ok());
    const auto shown = store->board(query);
    ASSERT_EQ(shown.value.entries.size(), 1u);
    EXPECT_EQ(shown.value.entries[0].name, "ann");
    EXPECT_EQ(shown.value.rank, 1);
}

// Writes that queued together commit together: one failing before it changed anything (an
// unknown device) or after (here a trigger refuses the profile's update once the score row is
// in) is answered with its failure and leaves nothing behind, and the others of its batch stay.
TEST(SqliteStoreTest, AWriteFailingInABatchLeavesNothingAndTheOthersStay) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    std::string error;
    auto store = service::SqliteStore::open(file, error);
    ASSERT_TRUE(store) << error;
    for (const char* key : {"key-1", "key-2", "key-3"})
        ASSERT_TRUE(store->addDevice({"zorbo", key, std::string("public-") + key, 1}).ok());
    OtherConnection other(file);
    ASSERT_TRUE(other.opened());
    ASSERT_TRUE(other.exec("CREATE TRIGGER refuse BEFORE UPDATE ON devices WHEN NEW.name = 'refused'"
                           " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));
    // Held while the posts queue, so that they go in one batch.
    ASSERT_TRUE(other.exec("BEGIN IMMEDIATE"));
    struct Case {
        service::ScorePost post;
        service::StoreCode code;
    };
    const Case cases[] = {
        {{"zorbo", "key-1", "ann", "", "", "", 42, 10, 0, 0}, service::StoreCode::ok},
        {{"zorbo", "key-2", "refused", "", "", "", 99, 10, 0, 0}, service::StoreCode::failed},
        {{"zorbo", "no-such-key", "bob", "", "", "", 77, 10, 0, 0}, service::StoreCode::notFound},
        {{"zorbo", "key-3", "cyd", "", "", "", 7, 10, 0, 0}, service::StoreCode::ok},
    };
    std::vector<std::promise<service::Result<service::Done>>> answered(std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        store->postScoreThen(cases[i].post, [&answered, i](service::Result<service::Done> r) { answered[i].set_value(std::move(r)); });
    ASSERT_TRUE(other.exec("COMMIT"));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto answer = answered[i].get_future();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready) << cases[i].post.name;
        EXPECT_EQ(answer.get().code, cases[i].code) << cases[i].post.name;
    }

    const auto board = store->board({"zorbo", service::BoardKind::all, 0, "key-2", 10, false, false});
    ASSERT_TRUE(board.ok()) << board.detail;
    std::vector<std::string> names;
    for (const auto& entry : board.value.entries) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ann", "cyd"}));
    EXPECT_FALSE(board.value.rank.has_value());
    // The refused post's score row went with it.
    EXPECT_EQ(other.integer("SELECT count(*) FROM scores s JOIN devices d ON d.id = s.device_id WHERE d.device_key = 'key-2'"), 0);
}

// How many times the log has started over, from its header (a big-endian count at byte 12).
long logGeneration(const std::filesystem::path& log) {
    std::ifstream in(log, std::ios::binary);
    unsigned char header[16] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return -1;
    return (long{header[12]} << 24) | (long{header[13]} << 16) | (long{header[14]} << 8) | long{header[15]};
}

// Writes that never pause leave the checkpoints no moment in which all of the log is copied;
// the log must start over all the same, long before it reaches its last-resort length. Small
// pages make the log long in few posts: it starts over past 32,768 pages (17 MiB of 512-byte
// pages), and its last resort would be at eight times that.
TEST(SqliteStoreTest, TheLogStartsOverUnderWritesThatNeverPause) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.db";
    {
        OtherConnection made(file);
        ASSERT_TRUE(made.opened());
        ASSERT_TRUE(made.exec("PRAGMA page_size=512; PRAGMA journal_mode=WAL"));
    }
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string error;
    auto store = service::SqliteStore::open(file, error);
    ASSERT_TRUE(store) << error;
    constexpr int kDevices = 2000;
    for (int d = 0; d < kDevices; ++d) {
        const std::string n = std::to_string(d);
        ASSERT_TRUE(store->addDevice({"zorbo", "key-" + n, "public-" + n, 1}).ok());
    }
    const std::filesystem::path log = file.string() + "-wal";
    const long first = logGeneration(log);
    ASSERT_GE(first, 0);
    std::atomic<bool> done{false};
    std::atomic<long> posted{0}, failed{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 16; ++t) {
        posters.emplace_back([&, t] {
            for (long k = t; !done; k += 16) {
                const std::string key = "key-" + std::to_string((k * 7919) % kDevices);
                const service::ScorePost post{"zorbo", key, "name", "City", "Country", "c2NvcmU9MTIz", double(k % 5000), 10, 0, 0};
                if (store->postScore(post).ok()) ++posted;
                else ++failed;
            }
        });
    }
    const std::uintmax_t limit = 4 * 32768 * (512 + 24);
    std::uintmax_t longest = 0;
    long generation = first;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (generation < first + 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::error_code failedToRead;
        const std::uintmax_t size = std::filesystem::file_size(log, failedToRead);
        if (!failedToRead) longest = std::max(longest, size);
        generation = std::max(generation, logGeneration(log));
    }
    done = true;
    for (std::thread& poster : posters) poster.join();
    EXPECT_GE(generation, first + 2) << posted << " posts";
    EXPECT_LT(longest, limit);
    EXPECT_EQ(failed, 0);
}

}  // namespace
}  // namespace servicetest
