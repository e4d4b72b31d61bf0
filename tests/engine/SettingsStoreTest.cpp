// The settings store in both its file formats (SQLite, the desktop's; checksummed lines, the
// browser's): defaults, typed values across a restart, the conversion rules, a frame saved
// wholly or not at all when the process is killed, damaged and unwritable files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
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

// What holds for a store whatever its file's format.
class StoreFormatTest : public SettingsStoreTest, public ::testing::WithParamInterface<SettingsStore::Format> {};

std::string formatName(const ::testing::TestParamInfo<SettingsStore::Format>& info) {
    return info.param == SettingsStore::Format::sqlite ? "sqlite" : "lines";
}

INSTANTIATE_TEST_SUITE_P(Formats, StoreFormatTest,
                         ::testing::Values(SettingsStore::Format::sqlite, SettingsStore::Format::lines), formatName);

bool loggedError() {
    for (const auto& line : Journal::instance().lines())
        if (line.find(R"("kind":"log","prio":6,"tag":"SettingsStore")") != std::string::npos) return true;
    return false;
}

TEST_P(StoreFormatTest, MissingKeysGiveTheDefault) {
    SettingsStore store(GetParam());
    ASSERT_TRUE(store.open(path));
    EXPECT_TRUE(store.getBool("sound", true));
    EXPECT_EQ(store.getInt("avatar", 1), 1);
    EXPECT_EQ(store.getFloat("musicvol", 0.5f), 0.5f);
    EXPECT_EQ(store.getDouble("d", -2.5), -2.5);
    EXPECT_EQ(store.getString("pid", "none"), "none");
    EXPECT_TRUE(store.entries().empty());
}

TEST_P(StoreFormatTest, ValuesSurviveARestartWithTheirTypes) {
    const std::string oddKey = "'); DROP TABLE settings; --";
    using namespace std::string_literals;
    const std::string oddText = "caf\xc3\xa9 \0 \"quoted\""s;
    {
        SettingsStore store(GetParam());
        ASSERT_TRUE(store.open(path));
        store.setBool("music", false);
        store.setInt("avatar", 3);
        store.setInt("avatar", 4);  // the last write of a frame wins
        store.setFloat("nBestScore", 1234.5f);
        store.setDouble("precise", 0.1);
        store.setDouble("tiny", 5e-324);
        store.setFloat("cold", -std::numeric_limits<float>::infinity());
        store.setString(oddKey, oddText);
        store.setString("", "empty key");
        store.setString("retyped", "text first");
        store.endFrame();
        store.setInt("retyped", 7);
        store.setString("unflushed", "closing saves it");
    }
    SettingsStore store(GetParam());
    ASSERT_TRUE(store.open(path));
    const Entries expected = {{"", Value(std::string("empty key"))},
                              {oddKey, Value(oddText)},
                              {"avatar", Value(4)},
                              {"cold", Value(-std::numeric_limits<float>::infinity())},
                              {"music", Value(false)},
                              {"nBestScore", Value(1234.5f)},
                              {"precise", Value(0.1)},
                              {"retyped", Value(7)},
                              {"tiny", Value(5e-324)},
                              {"unflushed", Value(std::string("closing saves it"))}};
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

TEST_P(StoreFormatTest, AFrameIsSavedWhollyOrNotAtAllWhenTheProcessIsKilled) {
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
            SettingsStore store(GetParam());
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

        SettingsStore store(GetParam());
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

TEST_P(StoreFormatTest, AnUnwritablePathKeepsValuesInMemory) {
    fs::create_directories(dir);
    write(dir / "plainfile", "");  // a file cannot hold a folder
    Journal::instance().clear();
    Journal::instance().setEnabled(true);
    SettingsStore store(GetParam());
    EXPECT_FALSE(store.open((dir / "plainfile" / "settings.db").string()));
    Journal::instance().setEnabled(false);
    store.setString("pid", "42");
    store.endFrame();
    EXPECT_EQ(store.getString("pid", ""), "42");
    EXPECT_EQ(store.entries().size(), 1u);
    EXPECT_TRUE(loggedError());
    Journal::instance().clear();
    EXPECT_FALSE(store.open(""));  // not a temporary file that silently keeps nothing
    store.setInt("n", 1);
    EXPECT_EQ(store.getInt("n", 0), 1);
}

// The browser's file of lines: damage costs only the damaged lines, and the file as it was is
// kept beside the store; a file that is no store of ours is kept aside whole.
TEST_F(SettingsStoreTest, DamagedLinesAreLoggedAndKeptAsideWhileTheOtherKeysStay) {
    const auto lineOf = [](const std::string& bytes, const std::string& key) {
        const std::size_t at = bytes.find(" int " + key + " ");
        return std::pair{bytes.rfind('\n', at) + 1, bytes.find('\n', at) + 1};
    };
    const struct {
        const char* what;
        std::function<std::string(const std::string&)> damage;
        Entries left;
    } cases[] = {
        {"a value byte changed",
         [&](std::string bytes) {
             bytes[lineOf(bytes, "b").second - 2] = '7';
             return bytes;
         },
         {{"a", Value(1)}, {"c", Value(3)}}},
        {"cut short in the last line", [&](const std::string& bytes) { return bytes.substr(0, bytes.size() - 3); },
         {{"a", Value(1)}, {"b", Value(2)}}},
        {"a line lost its checksum",
         [&](std::string bytes) { return bytes.erase(lineOf(bytes, "a").first, 9); },
         {{"b", Value(2)}, {"c", Value(3)}}},
        {"a stray line", [](const std::string& bytes) { return bytes + "garbage\n"; },
         {{"a", Value(1)}, {"b", Value(2)}, {"c", Value(3)}}},
        {"not a settings file", [](const std::string&) { return std::string(5000, 'Z'); }, {}},
        {"an SQLite store",
         [](const std::string&) { return std::string("SQLite format 3\0", 16) + std::string(4080, '\0'); }, {}},
        {"another header", [](const std::string& bytes) { return "zorbolt settings 2" + bytes.substr(18); }, {}},
    };
    int kept = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        {
            SettingsStore store(SettingsStore::Format::lines);
            ASSERT_TRUE(store.open(path));
            store.setInt("a", 1);
            store.setInt("b", 2);
            store.setInt("c", 3);
        }
        const std::string damaged = c.damage(bytesOf(path));
        write(path, damaged);
        Journal::instance().clear();
        Journal::instance().setEnabled(true);
        SettingsStore store(SettingsStore::Format::lines);
        EXPECT_TRUE(store.open(path));
        Journal::instance().setEnabled(false);
        EXPECT_TRUE(loggedError());
        EXPECT_EQ(store.entries(), c.left);
        EXPECT_EQ(bytesOf(path + ".corrupt"), damaged);
        store.setInt("fresh", ++kept);
        store.close();
        ASSERT_TRUE(store.open(path));
        Entries expected = c.left;
        expected.emplace_back("fresh", Value(kept));
        EXPECT_EQ(store.entries(), expected);
        EXPECT_FALSE(fs::exists(path + ".corrupt.1"));  // the file written anew is sound
    }
}

// A sound line this store cannot read (a newer type, a value out of range) stays in the file
// until its key is written, as SQLite keeps such rows.
TEST_F(SettingsStoreTest, SoundLinesItCannotReadStayUntilTheirKeyIsWritten) {
    {
        SettingsStore store(SettingsStore::Format::lines);
        ASSERT_TRUE(store.open(path));
        store.setInt("good", 1);
    }
    // Lines as a newer store would write them, checksums and all.
    const std::string odd[] = {"colour theme 1", "int big-int 5000000000", "bool yes 2", "float huge 0x1p+200"};
    std::string bytes = bytesOf(path);
    for (const std::string& rest : odd) {
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08lx", crc32(0L, reinterpret_cast<const Bytef*>(rest.data()), rest.size()));
        bytes += std::string(crc) + " " + rest + "\n";
    }
    write(path, bytes);
    {
        SettingsStore store(SettingsStore::Format::lines);
        ASSERT_TRUE(store.open(path));
        EXPECT_EQ(store.entries(), (Entries{{"good", Value(1)}}));
        EXPECT_EQ(store.getInt("big-int", 9), 9);
        store.setInt("good", 2);
        store.setInt("big-int", 3);
    }
    const std::string after = bytesOf(path);
    EXPECT_FALSE(fs::exists(path + ".corrupt"));
    EXPECT_NE(after.find(" colour theme 1\n"), std::string::npos);
    EXPECT_NE(after.find(" float huge 0x1p+200\n"), std::string::npos);
    EXPECT_EQ(after.find("5000000000"), std::string::npos);
    SettingsStore store(SettingsStore::Format::lines);
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.entries(), (Entries{{"big-int", Value(3)}, {"good", Value(2)}}));
}

TEST_F(SettingsStoreTest, LinesPersistOnlyWhileTheFileCanBeReplaced) {
    SettingsStore store(SettingsStore::Format::lines);
    ASSERT_TRUE(store.open(path));
    store.setInt("n", 1);
    store.endFrame();
    EXPECT_TRUE(store.persists());
    // A folder has taken the file's name: no new file can be renamed over it.
    fs::remove(path);
    fs::create_directories(fs::path(path) / "in-the-way");
    store.setInt("n", 2);
    store.endFrame();
    EXPECT_FALSE(store.persists());
    fs::remove_all(path);
    store.endFrame();  // the frame's writes are tried again
    EXPECT_TRUE(store.persists());
    store.close();
    ASSERT_TRUE(store.open(path));
    EXPECT_EQ(store.getInt("n", 0), 2);
    // Nothing of the failed tries is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace engine
