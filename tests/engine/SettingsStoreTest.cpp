// The settings store: defaults, typed values across a restart, the conversion rules, a frame
// saved wholly or not at all when the process is killed, damaged and unwritable files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "engine/platform/Journal.h"
#include "engine/platform/SettingsStore.h"

namespace engine {
namespace {
namespace fs = std::filesystem;
using Value = SettingsStore::Value;
using Entries = std::vector<std::pair<std::string, Value>>;

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) / ("store-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        path = (dir / "data" / "settings.db").string();  // the data folder does not exist yet
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write(const fs::path& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Runs SQL on the file behind the store's back, the way a damaged or edited file would look.
    void tamper(const char* sql) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    fs::path dir;
    std::string path;
};

TEST_F(SettingsStoreTest, MissingKeysGiveTheDefault) {
    SettingsStore store;
    ASSERT_TRUE(store.open(path));
    EXPECT_TRUE(store.getBool("sound", true));
    EXPECT_EQ(store.getInt("avatar", 1), 1);
    EXPECT_EQ(store.getFloat("musicvol", 0.5f), 0.5f);
    EXPECT_EQ(store.getDouble("d", -2.5), -2.5);
    EXPECT_EQ(store.getString("pid", "none"), "none");
    EXPECT_TRUE(store.entries().empty());
}

TEST_F(SettingsStoreTest, ValuesSurviveARestartWithTheirTypes) {
    const std::string oddKey = "'); DROP TABLE settings; --";
    using namespace std::string_literals;
    const std::string oddText = "caf\xc3\xa9 \0 \"quoted\""s;
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(path));
        store.setBool("music", false);
        store.setInt("avatar", 3);
        store.setInt("avatar", 4);  // the last write of a frame wins
        store.setFloat("nBestScore", 1234.5f);
        store.setDouble("precise", 0.1);
        store.setString(oddKey, oddText);
        store.setString("", "empty key");
        store.setString("retyped", "text first");
        store.endFrame();
        store.setInt("retyped", 7);
        store.setString("unflushed", "closing saves it");
    }
    SettingsStore store;
    ASSERT_TRUE(store.open(path));
    const Entries expected = {{"", Value(std::string("empty key"))},   {oddKey, Value(oddText)},
                              {"avatar", Value(4)},                   {"music", Value(false)},
                              {"nBestScore", Value(1234.5f)},         {"precise", Value(0.1)},
                              {"retyped", Value(7)},                  {"unflushed", Value(std::string("closing saves it"))}};
    EXPECT_EQ(store.entries(), expected);
}

TEST_F(SettingsStoreTest, ReadingAsAnotherTypeConvertsOnlyWithoutLoss) {
    // Per stored value, what each getter gives; nullopt means the default.
    const struct {
        Value stored;
        std::optional<bool> asBool;
        std::optional<int> asInt;
        std::optional<float> asFloat;
        std::optional<double> asDouble;
        std::optional<std::string> asString;
    } cases[] = {
        {Value(true), true, 1, {}, {}, {}},
        {Value(0), false, 0, 0.0f, 0.0, {}},
        {Value(-5), true, -5, -5.0f, -5.0, {}},
        {Value(2.5f), {}, {}, 2.5f, 2.5, {}},
        {Value(3.0f), {}, 3, 3.0f, 3.0, {}},
        {Value(1e10), {}, {}, 1e10f, 1e10, {}},
        {Value(1e300), {}, {}, {}, 1e300, {}},
        {Value(std::string("12")), {}, {}, {}, {}, "12"},
    };
    SettingsStore store;  // never opened: memory only
    for (const auto& c : cases) {
        std::visit([&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) store.setBool("k", v);
            else if constexpr (std::is_same_v<T, int>) store.setInt("k", v);
            else if constexpr (std::is_same_v<T, float>) store.setFloat("k", v);
            else if constexpr (std::is_same_v<T, double>) store.setDouble("k", v);
            else store.setString("k", v);
        }, c.stored);
        const std::string what = std::to_string(c.stored.index());
        // Two different fallbacks tell a converted value from the default.
        EXPECT_EQ(store.getBool("k", false), c.asBool.value_or(false)) << what;
        EXPECT_EQ(store.getBool("k", true), c.asBool.value_or(true)) << what;
        EXPECT_EQ(store.getInt("k", -777), c.asInt.value_or(-777)) << what;
        EXPECT_EQ(store.getFloat("k", -777.0f), c.asFloat.value_or(-777.0f)) << what;
        EXPECT_EQ(store.getDouble("k", -777.0), c.asDouble.value_or(-777.0)) << what;
        EXPECT_EQ(store.getString("k", "-"), c.asString.value_or("-")) << what;
    }
}

TEST_F(SettingsStoreTest, AFrameIsSavedWhollyOrNotAtAllWhenTheProcessIsKilled) {
    constexpr int kKeys = 50;
    constexpr int kKills = 20;
    std::mt19937 random(20240611);
    int lastGeneration = 0;
    for (int round = 0; round < kKills; ++round) {
        // The writer says when its first frame is saved, so that on a loaded machine the kill
        // still lands among frames being written rather than before the first one.
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(10);  // never outlive a parent that failed to kill
            ::close(started[0]);
            SettingsStore store;
            if (!store.open(path)) ::_exit(3);
            for (int generation = store.getInt("key0", 0) + 1;; ++generation) {
                for (int k = 0; k < kKeys; ++k) store.setInt("key" + std::to_string(k), generation);
                store.endFrame();
                if (started[1] >= 0) {
                    const char ready = 1;
                    if (::write(started[1], &ready, 1) != 1) ::_exit(4);
                    ::close(started[1]);
                    started[1] = -1;
                }
            }
        }
        ::close(started[1]);
        char ready = 0;
        ASSERT_EQ(::read(started[0], &ready, 1), 1) << "the writer saved no frame";
        ::close(started[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

        SettingsStore store;
        ASSERT_TRUE(store.open(path));
        const auto entries = store.entries();
        ASSERT_TRUE(entries.empty() || entries.size() == kKeys) << entries.size() << " keys after kill " << round;
        const int generation = store.getInt("key0", 0);
        for (int k = 0; k < kKeys; ++k)
            ASSERT_EQ(store.getInt("key" + std::to_string(k), -1), entries.empty() ? -1 : generation)
                << "key" << k << " after kill " << round;
        EXPECT_GE(generation, lastGeneration);
        lastGeneration = generation;
    }
    EXPECT_GT(lastGeneration, 0);
}

TEST_F(SettingsStoreTest, ADamagedFileIsKeptAsideAndAFreshStoreStarts) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(path));
        for (int k = 0; k < 300; ++k) store.setString("key" + std::to_string(k), std::string(100, 'v'));
    }
    // First the table's pages are overwritten, then the whole file is not a database at all.
    std::string damaged = bytesOf(path);
    ASSERT_GT(damaged.size(), 3 * 4096u);
    damaged.replace(4096, 2 * 4096, 2 * 4096, '\xA5');
    const std::string garbage(5000, 'Z');
    const std::string versions[] = {damaged, garbage};
    const std::string keptAs[] = {path + ".corrupt", path + ".corrupt.1"};
    for (int i = 0; i < 2; ++i) {
        write(path, versions[i]);
        SettingsStore store;
        EXPECT_TRUE(store.open(path));
        EXPECT_TRUE(store.entries().empty());
        EXPECT_EQ(bytesOf(keptAs[i]), versions[i]);
        store.setInt("fresh", i);
        store.close();
        ASSERT_TRUE(store.open(path));
        EXPECT_EQ(store.getInt("fresh", -1), i);
    }
}

// A file that is a database but not a store of ours would keep nothing, run after run.
TEST_F(SettingsStoreTest, AFileOfAnotherLayoutIsKeptAsideLikeADamagedOne) {
    const char* layouts[] = {
        "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value, extra NOT NULL)",
        "CREATE TABLE settings(name TEXT, data)",
        "CREATE TABLE settings(key TEXT, type TEXT, value)",  // no key is unique: nothing could be replaced
        "CREATE TABLE other(a); CREATE VIEW settings AS SELECT 1 AS key, 2 AS type, 3 AS value",
    };
    int kept = 0;
    for (const char* layout : layouts) {
        SCOPED_TRACE(layout);
        fs::create_directories(fs::path(path).parent_path());
        fs::remove(path);
        tamper(layout);
        const std::string before = bytesOf(path);
        SettingsStore store;
        EXPECT_TRUE(store.open(path));
        EXPECT_TRUE(store.persists());
        EXPECT_EQ(bytesOf(path + ".corrupt" + (kept ? "." + std::to_string(kept) : "")), before);
        ++kept;
        store.setInt("fresh", kept);
        store.close();
        ASSERT_TRUE(store.open(path));
        EXPECT_EQ(store.getInt("fresh", -1), kept);
    }
}

TEST_F(SettingsStoreTest, PersistsOnlyWhileWritesReachTheFile) {
    SettingsStore store;
    EXPECT_FALSE(store.persists());  // nothing open: memory only
    ASSERT_TRUE(store.open(path));
    EXPECT_TRUE(store.persists());
    store.setInt("n", 1);
    store.endFrame();
    EXPECT_TRUE(store.persists());
    // Another connection holds the file's write lock: this frame's writes cannot commit.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    store.setInt("n", 2);
    store.endFrame();
    EXPECT_FALSE(store.persists());
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    store.endFrame();
    EXPECT_TRUE(store.persists());
    EXPECT_FALSE(store.open((dir / "data" / "settings.db" / "x.db").string()));
    EXPECT_FALSE(store.persists());
}

TEST_F(SettingsStoreTest, RowsThatDoNotHoldTheirTypeReadAsDefaults) {
    {
        SettingsStore store;
        ASSERT_TRUE(store.open(path));
        store.setInt("good", 1);
    }
    tamper("INSERT INTO settings VALUES('text-int','int','abc'), ('big-int','int',5000000000),"
           "('odd-type','colour',1), ('blob-text','text',x'41'), ('null-bool','bool',NULL)");
    SettingsStore store;
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.entries(), (Entries{{"good", Value(1)}}));
    EXPECT_EQ(store.getInt("big-int", 9), 9);
    // Rewriting a bad row makes it good again.
    store.setInt("text-int", 2);
    store.close();
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.getInt("text-int", 9), 2);
}

TEST_F(SettingsStoreTest, AnUnwritablePathKeepsValuesInMemory) {
    fs::create_directories(dir);
    write(dir / "plainfile", "");  // a file cannot hold a folder
    Journal::instance().clear();
    Journal::instance().setEnabled(true);
    SettingsStore store;
    EXPECT_FALSE(store.open((dir / "plainfile" / "settings.db").string()));
    Journal::instance().setEnabled(false);
    store.setString("pid", "42");
    store.endFrame();
    EXPECT_EQ(store.getString("pid", ""), "42");
    EXPECT_EQ(store.entries().size(), 1u);
    bool logged = false;
    for (const auto& line : Journal::instance().lines())
        logged |= line.find(R"("kind":"log","prio":6,"tag":"SettingsStore")") != std::string::npos;
    EXPECT_TRUE(logged);
    Journal::instance().clear();
    EXPECT_FALSE(store.open(""));  // not a temporary file that silently keeps nothing
    store.setInt("n", 1);
    EXPECT_EQ(store.getInt("n", 0), 1);
}

}  // namespace
}  // namespace engine
