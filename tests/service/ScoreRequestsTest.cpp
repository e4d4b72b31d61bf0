// The score requests through HTTP: device keys, backups and the score history behind the
// boards, activate and restore, and the boards with their periods, order, rank and public ids.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <set>

#include "support/ServiceFixture.h"

namespace servicetest {
namespace {

namespace endpoints = protocol::endpoints;

// Drives the service over HTTP, once per store that testStores() gives, and checks what comes back
// in the replies. A device key from newDevice posts scores and backups, activate ties that device
// to an account's pid, restore reads the backup by pid, and topscores reads the boards the posts
// built up. The clock is now_, which tests move between posts to place them in a day or week, so
// the order of posts and clock steps matters. Board replies go through rows, and names reduces
// them to the order of players.
struct Row {
    std::string name;
    std::string pid;
    std::string scr;
};

// Gives an empty list both for an empty board and for a reply without a "list" array, such as a
// failure. A test that expects no rows must check succeeded() as well if the difference matters.
std::vector<Row> rows(const HttpResult& reply) {
    rapidjson::Document document;
    document.Parse(reply.body.c_str());
    std::vector<Row> list;
    if (!document.IsObject() || !document.HasMember("list") || !document["list"].IsArray()) return list;
    for (const auto& element : document["list"].GetArray()) {
        // Every field must be a JSON string, the score too; city and cont are checked here
        // although Row drops them. It is EXPECT because gtest's ASSERT macros need a function
        // returning void.
        EXPECT_TRUE(element["name"].IsString() && element["city"].IsString() && element["cont"].IsString() &&
                    element["pid"].IsString() && element["scr"].IsString());
        list.push_back({element["name"].GetString(), element["pid"].GetString(), element["scr"].GetString()});
    }
    return list;
}

std::vector<std::string> names(const HttpResult& reply) {
    std::vector<std::string> list;
    for (const Row& row : rows(reply)) list.push_back(row.name);
    return list;
}

using ScoreRequestsTest = ServiceFixture;

TEST_P(ScoreRequestsTest, DeviceKeysAreUniqueAndCarryAtLeast128RandomBits) {
    std::set<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        const std::string key = newDevice();
        EXPECT_GE(key.size(), 32u);
        // Only lowercase hex digits, at 4 bits each: the 32 characters asked for above can carry
        // 128 bits.
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
        keys.insert(key);
    }
    // The set drops duplicates, so one repeated key would leave 49 or fewer.
    EXPECT_EQ(keys.size(), 50u);
}

TEST_P(ScoreRequestsTest, AnEmptyBackupKeepsTheStoredOneAndRestoreGivesTheLatestOfTheAccount) {
    const std::string pid = account("ann");
    const std::string phone = newDevice();
    const std::string tablet = newDevice();
    ASSERT_TRUE(backup(phone, "Ann", 100, "cGhvbmU=").succeeded());
    ASSERT_TRUE(call(endpoints::activate, RequestJson().text("game", kGame).text("did", phone).text("pid", pid).str()).succeeded());
    ASSERT_TRUE(backup(phone, "Ann", 150, "").succeeded());  // the start-up's silent backup

    HttpResult restored = call(endpoints::restore, RequestJson().text("game", kGame).text("pid", pid).str());
    EXPECT_TRUE(restored.succeeded());
    EXPECT_EQ(restored.text("backup"), "cGhvbmU=");

    // The tablet's 90 is below the phone's 150, so a restore that picked the backup of the best
    // score would still give the phone's.
    ASSERT_TRUE(backup(tablet, "Ann", 90, "dGFibGV0").succeeded());
    ASSERT_TRUE(call(endpoints::activate, RequestJson().text("game", kGame).text("did", tablet).text("pid", pid).str()).succeeded());
    restored = call(endpoints::restore, RequestJson().text("game", kGame).text("pid", pid).str());
    EXPECT_EQ(restored.text("backup"), "dGFibGV0");
}

TEST_P(ScoreRequestsTest, ActivateAndRestoreRefuseWhatTheyCannotTie) {
    const std::string pid = account("bob");
    const std::string did = newDevice();
    ASSERT_TRUE(backup(did, "Bob", 10, "ZGF0YQ==").succeeded());
    // A real account that never gets a device, for the restore that must fail for want of a backup
    // alone.
    const std::string other = account("carl");
    struct Case {
        const char* what;
        const protocol::Endpoint& endpoint;
        std::string body;
    };
    // The device and both accounts exist, so a refusal comes from the one wrong part each case
    // names. An empty pid is refused by restore, while activate accepts it just below.
    const Case cases[] = {
        {"activate a forged pid", endpoints::activate, RequestJson().text("game", kGame).text("did", did).text("pid", "0123456789abcdef0123456789abcdef").str()},
        {"activate an unknown device", endpoints::activate, RequestJson().text("game", kGame).text("did", "nope").text("pid", pid).str()},
        {"activate for another game", endpoints::activate, RequestJson().text("game", "other").text("did", did).text("pid", pid).str()},
        {"restore while logged out", endpoints::restore, RequestJson().text("game", kGame).text("pid", "").str()},
        {"restore a forged pid", endpoints::restore, RequestJson().text("game", kGame).text("pid", "' OR 1=1 --").str()},
        {"restore an account without a backup", endpoints::restore, RequestJson().text("game", kGame).text("pid", other).str()},
        {"backup from an unknown device", endpoints::backup, RequestJson().text("game", kGame).text("did", "unknown").text("name", "x").text("city", "").text("cont", "").text("data", "").number("scr", 5).str()},
    };
    // Logged out, the game asks to tie the device after every post: nothing to tie is no failure.
    EXPECT_TRUE(call(endpoints::activate, RequestJson().text("game", kGame).text("did", did).text("pid", "").str()).succeeded());
    for (const Case& c : cases) {
        const HttpResult reply = call(c.endpoint, c.body);
        EXPECT_EQ(reply.text("status"), "failed") << c.what;
        EXPECT_FALSE(reply.text("error").empty()) << c.what;
    }
    // Nothing above tied the device: the account still has no backup.
    EXPECT_FALSE(call(endpoints::restore, RequestJson().text("game", kGame).text("pid", pid).str()).succeeded());
}

TEST_P(ScoreRequestsTest, DailyAndWeeklyBoardsStartAtMidnightAndMondayUtc) {
    const std::string a = newDevice();
    const std::string b = newDevice();
    ASSERT_TRUE(backup(a, "A", 500).succeeded());  // Wednesday noon
    // Noon plus 13 hours crosses one midnight but no Monday: A's post leaves the daily board and
    // stays on the weekly one.
    now_ += 13 * 3600;                              // Thursday 01:00
    ASSERT_TRUE(backup(b, "B", 300).succeeded());

    EXPECT_EQ(names(topscores("daily", b, 1)), (std::vector<std::string>{"B"}));
    EXPECT_EQ(names(topscores("weekly", b, 1)), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(names(topscores("all", b, 1)), (std::vector<std::string>{"A", "B"}));
    // A device without an entry in the period gets an empty rank text, not a number, even though
    // it has a score on other boards.
    EXPECT_EQ(topscores("daily", a, 1).text("rank"), "");
    EXPECT_EQ(topscores("weekly", a, 1).text("rank"), "1");

    // Counted from the fixed start, since now_ has already moved: 4 days reach Sunday noon, and
    // 11:59:59 more reach the week's last second.
    now_ = kWednesdayNoon + (4 * 24 + 11) * 3600 + 59 * 60 + 59;  // Sunday 23:59:59
    EXPECT_EQ(names(topscores("weekly", a, 1)).size(), 2u);
    now_ += 1;  // Monday 00:00
    // Asked first because names would also be empty for a failed reply.
    EXPECT_TRUE(topscores("weekly", a, 1).succeeded());
    EXPECT_TRUE(names(topscores("weekly", a, 1)).empty());
    EXPECT_EQ(names(topscores("all", a, 1)), (std::vector<std::string>{"A", "B"}));
}

TEST_P(ScoreRequestsTest, BoardsRankByBestScoreAndShowThePlayersJustAhead) {
    std::vector<std::string> devices;
    for (int i = 0; i < 6; ++i) {
        devices.push_back(newDevice());
        // P0 to P5 start with 100, 200, 300, 400, 500 and 600.
        ASSERT_TRUE(backup(devices[i], "P" + std::to_string(i), 100.0 * (i + 1)).succeeded());
    }
    // A lower score later keeps the best; a higher one raises it.
    ASSERT_TRUE(backup(devices[5], "P5", 1).succeeded());
    // The standing is now P5 600, P4 500, P3 400, P0 350, P2 300, P1 200; the expectations below
    // follow from it.
    ASSERT_TRUE(backup(devices[0], "P0", 350).succeeded());

    const HttpResult top = topscores("all", devices[2], 1, 3);
    EXPECT_EQ(names(top), (std::vector<std::string>{"P5", "P4", "P3"}));
    EXPECT_EQ(rows(top)[0].scr, "600");
    EXPECT_EQ(top.text("rank"), "5");  // 600 500 400 350 300
    // The last argument turns the order round: the lowest three come first, 200, 300, 350.
    EXPECT_EQ(names(topscores("all", devices[2], 1, 3, 1)), (std::vector<std::string>{"P1", "P2", "P0"}));

    // Category 2 lists those directly ahead of the asking device, still best first: P2 has 300, so
    // the two nearest are P3 with 400 and P0 with 350.
    EXPECT_EQ(names(topscores("all", devices[2], 2, 2)), (std::vector<std::string>{"P3", "P0"}));
    // Nobody is ahead of the leader, so the list is empty, yet the rank is still given.
    EXPECT_EQ(names(topscores("all", devices[5], 2, 2)), (std::vector<std::string>{}));
    EXPECT_EQ(topscores("all", devices[5], 2, 2).text("rank"), "1");

    // A device without a score stands behind everyone.
    const std::string newcomer = newDevice();
    const HttpResult behind = topscores("all", newcomer, 2, 2);
    EXPECT_EQ(behind.text("rank"), "");
    // Standing last, the newcomer sees the two lowest scores, 300 and 200.
    EXPECT_EQ(names(behind), (std::vector<std::string>{"P2", "P1"}));
}

TEST_P(ScoreRequestsTest, ListsShowAPublicIdNeverTheAccountsPrivateOneOrTheDeviceKey) {
    const std::string pid = account("dora");
    const std::string phone = newDevice();
    const std::string tablet = newDevice();
    const std::string stranger = newDevice();
    for (const std::string& did : {phone, tablet}) {
        ASSERT_TRUE(backup(did, "Dora", 10).succeeded());
        ASSERT_TRUE(call(endpoints::activate, RequestJson().text("game", kGame).text("did", did).text("pid", pid).str()).succeeded());
    }
    ASSERT_TRUE(backup(stranger, "Eve", 5).succeeded());
    const std::vector<Row> list = rows(topscores("all", phone, 1));
    // An account's devices are not merged: Dora's two each keep an entry. With 10 each against 5,
    // Eve is at index 2 whichever way the tie falls. ASSERT stops the test before the indexing
    // below.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].pid, list[1].pid);  // one account, one public id
    for (const Row& row : list) {
        EXPECT_FALSE(row.pid.empty());
        EXPECT_NE(row.pid, pid);
        for (const std::string& key : {phone, tablet, stranger}) EXPECT_NE(row.pid, key);
    }
    // A device tied to no account also has a public id, and it is its own.
    EXPECT_NE(list[2].pid, list[0].pid);
    // The public id opens nothing.
    EXPECT_FALSE(call(endpoints::restore, RequestJson().text("game", kGame).text("pid", list[0].pid).str()).succeeded());
    EXPECT_FALSE(call(endpoints::profile, RequestJson().text("pid", list[0].pid).str()).succeeded());
}

TEST_P(ScoreRequestsTest, BoardsReadTheSameAfterARestart) {
    std::vector<std::string> devices;
    for (int i = 0; i < 5; ++i) devices.push_back(newDevice());
    for (int day = 0; day < 3; ++day) {  // Wednesday to Friday, a few posts each
        // The formula gives changing orders and a tie: P4 has 148 % 50 = 48 on Wednesday, P1 has
        // (37 + 11) % 50 = 48 on Thursday, and both remain their bests. The restart must therefore
        // also keep how ties are ordered.
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(backup(devices[i], "P" + std::to_string(i), (i * 37 + day * 11) % 50).succeeded());
        now_ += 24 * 3600;
    }
    // The loop ends on Saturday; one day back is Friday, so that the daily board has entries to
    // compare.
    now_ -= 24 * 3600;
    std::vector<std::string> before;
    for (const char* report : {"daily", "weekly", "all"}) {
        // Whole bodies are kept, so rank, public ids and score texts are compared along with the
        // order.
        for (int cat : {1, 2}) before.push_back(topscores(report, devices[2], cat).body);
    }
    restart();
    std::size_t index = 0;
    for (const char* report : {"daily", "weekly", "all"}) {
        // The loops must nest exactly as those that filled before, as index only counts along.
        for (int cat : {1, 2}) EXPECT_EQ(topscores(report, devices[2], cat).body, before[index++]) << report << " " << cat;
    }
}

TEST_P(ScoreRequestsTest, FractionalScoresAreKeptAndShownAsTexts) {
    const std::string did = newDevice();
    ASSERT_TRUE(backup(did, "F", 12.5).succeeded());
    // The half must survive the store and the text form; a whole score such as 600 is shown
    // without decimals.
    EXPECT_EQ(rows(topscores("all", did, 1))[0].scr, "12.5");
}

// Without this the TEST_P bodies above would not run; it makes one instance of each per store.
INSTANTIATE_TEST_SUITE_P(Stores, ScoreRequestsTest, ::testing::ValuesIn(testStores()), StoreName());

}  // namespace
}  // namespace servicetest
