// Accounts and boards as an attacker tries them, on every store: many requests at once against
// one limit, a limit spelled another way, floods of sign-ups and of new devices, look-alike user
// ids, telling known e-mail addresses from unknown ones, and scores too small for a double's range.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <latch>
#include <regex>
#include <sstream>
#include <thread>

#include "support/ServiceFixture.h"
#include "tests/support/PostgresTestCluster.h"

namespace servicetest {
namespace {

namespace endpoints = protocol::endpoints;

// Drives a running service through ServiceFixture and judges it by its replies, its log and the
// files in its outbox. Limits are tried with many client threads let go together, so a check made
// apart from its count would let extra requests through. Time passes by moving the fixture's now_
// forward instead of waiting, and restart changes settings while stored accounts and devices stay.
// A missing outbox counts as 0 mails, because the error code turns the failure into an end
// iterator.
std::size_t mailsIn(const std::filesystem::path& dataDir) {
    std::error_code ignored;
    const auto files = std::filesystem::directory_iterator(dataDir / "outbox", ignored);
    return static_cast<std::size_t>(std::distance(begin(files), end(files)));
}

// The text must begin with "Too many", so a request that failed for another reason is not counted
// as limited.
bool isLimited(const HttpResult& reply) { return !reply.succeeded() && reply.text("error").find("Too many") == 0; }

// SQL of the test's own on the store's database, for what no request can do (an older schema).
void runSql(const std::string& storeUrl, const std::string& sql) {
    // The prefix "sqlite:" is 7 characters long, so substr(7) leaves the file's path:
    // "sqlite:/tmp/a.db" gives "/tmp/a.db". Other URLs go to PostgreSQL.
    if (storeUrl.rfind("sqlite:", 0) == 0) {
        sqlite3* db = nullptr;
        // A failed ASSERT leaves only this function; the calling test carries on.
        ASSERT_EQ(sqlite3_open(storeUrl.substr(7).c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        const int status = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(status, SQLITE_OK) << (error ? error : "");
        // SQLite allocates the message, so it has to be released with SQLite's own free, which
        // accepts null.
        sqlite3_free(error);
        sqlite3_close(db);
    } else {
        pgtest::detail::execute(storeUrl, sql);
    }
}

class AccountAttackTest : public ServiceFixture {
protected:
    // Runs request on count threads of their own connections, all let go at once.
    template <typename Request>
    std::vector<HttpResult> atOnce(int count, Request request) {
        // Each thread writes only the slot of its own index, so no lock is needed and replies[i]
        // belongs to request i. The vector has its full size beforehand because growing it would
        // move slots under running threads.
        std::vector<HttpResult> replies(static_cast<std::size_t>(count));
        // The latch opens when the last of count threads arrives; one arrival fewer would leave
        // the others waiting for good.
        std::latch ready(count);
        std::vector<std::thread> threads;
        for (int i = 0; i < count; ++i) {
            // The client is made on the test's own thread, before the new one starts, so setting
            // it up does not blur the common start. The request is shared by reference and runs on
            // all threads at once, so it must not change shared state without care.
            threads.emplace_back([&, i, client = newClient()] {
                ready.arrive_and_wait();
                replies[static_cast<std::size_t>(i)] = request(*client, i);
            });
        }
        // The threads hold references to replies, ready and request, so they must all end before
        // this function returns.
        for (std::thread& thread : threads) thread.join();
        return replies;
    }
    // Gives the body alone, because the threads of atOnce post it through their own clients. The
    // address is built from the uid, so different uids do not collide by e-mail.
    std::string signUpBody(const std::string& uid) {
        return RequestJson().text("name", uid).text("email", seal(uid + "@example.com")).text("uid", seal(uid))
            .text("pass", seal("secret-1")).integer("type", 1).str();
    }
};

TEST_P(AccountAttackTest, SixtyFourWrongPasswordsAtOnceGetNoMoreChecksThanTheLimit) {
    ASSERT_TRUE(signUp("alice", "secret-1", "alice@example.com").succeeded());
    struct Race {
        const char* what;
        bool oneAccount;  // else a made-up id each, from the one address
        long checks;
    };
    // In the first race all requests name one account, which allows 5 checks. In the second each
    // id is used once, so no account's count fills up and only the address's limit of 20 stops
    // them.
    const Race races[] = {{"the account's limit", true, 5}, {"the address's limit", false, 20}};
    for (const Race& race : races) {
        const auto replies = atOnce(64, [&](HttpClient& client, int i) {
            const std::string uid = race.oneAccount ? "alice" : "nobody" + std::to_string(i);
            return client.post(endpoints::login.path, RequestJson().text("uid", seal(uid)).text("pass", seal("wrong-one")).str());
        });
        // A reply with "valid" set to "no" means that the password was really compared. With the
        // limited ones it must make up all 64: 5 and 59, then 20 and 44.
        const auto checked = std::count_if(replies.begin(), replies.end(), [](const HttpResult& r) { return r.text("valid") == "no"; });
        EXPECT_EQ(checked, race.checks) << race.what;
        EXPECT_EQ(checked + std::count_if(replies.begin(), replies.end(), isLimited), 64) << race.what;
        // Even the right password is refused while a limit holds, be it the account's or the
        // address's.
        EXPECT_TRUE(isLimited(login("alice", "secret-1"))) << "locked until the window passes";
        // Sixteen minutes outlast the window, so the next race starts with fresh counts and the
        // login after the loop goes through.
        now_ += 16 * 60;
    }
    EXPECT_EQ(login("alice", "secret-1").text("valid"), "yes");
}

TEST_P(AccountAttackTest, FortyResetsAtOnceSendNoMoreMailsThanTheLimit) {
    ASSERT_TRUE(signUp("bea", "secret-1", "bea@example.com").succeeded());
    const std::string body = RequestJson().text("email", seal("bea@example.com")).str();
    const auto replies = atOnce(40, [&](HttpClient& client, int) { return client.post(endpoints::pwdreset.path, body); });
    // Counted as soon as the last reply is in, so the test relies on mails being in the outbox by
    // then. Three sent and 37 limited account for all 40 requests.
    EXPECT_EQ(mailsIn(dataDir()), 3u);
    EXPECT_EQ(std::count_if(replies.begin(), replies.end(), isLimited), 37);
}

TEST_P(AccountAttackTest, LimitsAndLookupsGoByTheFoldedAddress) {
    ASSERT_TRUE(signUp("carol", "secret-1", "carol@example.com").succeeded());
    // The a after the fullwidth letter is written \x61 because a plain a is a hex digit and would
    // be read as part of the escape before it.
    const char* const spellings[] = {"carol@example.com", "Carol@example.com", "cArol@Example.COM",
                                     "\xEF\xBD\x83\x61rol@example.com" /* fullwidth c */, "CAROL@EXAMPLE.COM"};
    for (const char* spelling : spellings) call(endpoints::pwdreset, RequestJson().text("email", seal(spelling)).str());
    // Five requests give three mails. A limit kept per spelling would let all five through, and a
    // lookup by exact spelling would send just one.
    EXPECT_EQ(mailsIn(dataDir()), 3u) << "one account, one limit, however the address is typed";
    EXPECT_FALSE(signUp("carol2", "secret-1", "CAROL@example.com").succeeded()) << "the address has an account";
}

TEST_P(AccountAttackTest, AResetAnswersTheSameForAnAddressWithoutAnAccount) {
    ASSERT_TRUE(signUp("dora", "secret-1", "dora@example.com").succeeded());
    const HttpResult known = call(endpoints::pwdreset, RequestJson().text("email", seal("dora@example.com")).str());
    const HttpResult unknown = call(endpoints::pwdreset, RequestJson().text("email", seal("nobody@example.com")).str());
    EXPECT_EQ(known.status, unknown.status);
    EXPECT_EQ(known.body, unknown.body);
    // One mail shows that the known address was really served, so the equal answers do not come
    // from both requests failing.
    EXPECT_EQ(mailsIn(dataDir()), 1u);
}

TEST_P(AccountAttackTest, LookAlikeUserIdsAreOneAccountOrRefused) {
    ASSERT_TRUE(signUp("alice", "secret-1", "alice@example.com").succeeded());
    struct Case {
        const char* what;
        std::string uid;
    };
    // Some literals are cut in two because a hex escape takes in every hex digit that follows:
    // without the cut, \x8B would swallow the "ce" of "alice".
    const Case refused[] = {
        {"capitals", "Alice"},
        {"fullwidth letters", "\xEF\xBC\xA1\xEF\xBD\x8C\xEF\xBD\x89\xEF\xBD\x83\xEF\xBD\x85"},
        {"a zero-width space", "ali\xE2\x80\x8B" "ce"},
        {"a trailing blank", "alice "},
        {"a leading no-break space", "\xC2\xA0" "alice"},
        {"a Cyrillic a", "\xD0\xB0lice"},
        {"a right-to-left override", "al\xE2\x80\xAE" "ice"},
        {"a Hangul filler", "alice\xE3\x85\xA4"},
        {"a ligature", "\xEF\xAC\x81le"},  // "ﬁle" is "file"
    };
    // Gives the ligature row a stored id to collide with.
    ASSERT_TRUE(signUp("file", "secret-1", "file@example.com").succeeded());
    int n = 0;
    for (const Case& c : refused) {
        // Each try has an address of its own, other0, other1 and so on, so a refusal cannot come
        // from an e-mail already in use.
        const HttpResult reply = signUp(c.uid, "secret-1", "other" + std::to_string(n++) + "@example.com");
        EXPECT_EQ(reply.text("status"), "failed") << c.what;
    }
    // The folded id logs in to the one account.
    const std::string pid = login("alice", "secret-1").text("pid");
    // Without this check, logins that all fail would compare equal with empty pids.
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(login("ALICE", "secret-1").text("pid"), pid);
    // Row 1 is the fullwidth spelling; reordering the table changes which id is tried here.
    EXPECT_EQ(login(refused[1].uid, "secret-1").text("pid"), pid);
    // Names in a script of their own are ids like any other.
    EXPECT_TRUE(signUp("\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD", "secret-1", "ivan@example.com").succeeded());
}

TEST_P(AccountAttackTest, LookAlikesAlreadyStoredAreKeptReportedAndLogInExactly) {
    const std::string bob = account("bob", "secret-b", "bob@example.com");
    const std::string carl = account("carl", "secret-c", "carl@example.com");
    // The tables are changed while no service is using them; the restart below then finds the old
    // schema and upgrades it.
    service_->stop();
    // The file as an older service left it: no folded user ids, and two that fold alike.
    const bool sqlite = storeUrl_.rfind("sqlite:", 0) == 0;
    runSql(storeUrl_, sqlite ? "DROP INDEX accounts_uid_key; ALTER TABLE accounts DROP COLUMN uid_key;"
                               "DROP INDEX devices_board; DROP TABLE bans; PRAGMA user_version = 1;"
                             : "ALTER TABLE accounts DROP COLUMN uid_key; DROP TABLE bans;"
                               "DROP FUNCTION remove_board_entries(bigint); UPDATE schema_version SET version = 1;");
    runSql(storeUrl_, "UPDATE accounts SET uid = 'BOB', email = 'Bob@example.com', email_key = 'bob@example.com ' WHERE uid = 'carl'");
    restart();
    const auto lines = logLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("store: the account \"BOB\"") == 0; }), 1);
    EXPECT_EQ(login("bob", "secret-b").text("pid"), bob);
    EXPECT_EQ(login("Bob", "secret-b").text("pid"), bob) << "the older account holds the folded id";
    // An exact match comes before a folded one: "BOB" reaches the younger account although the
    // folded id belongs to the older.
    EXPECT_EQ(login("BOB", "secret-c").text("pid"), carl) << "the younger logs in as stored";
    // "bOb" equals neither stored spelling, yet it folds to a taken id and is refused.
    EXPECT_FALSE(signUp("bOb", "secret-1", "new@example.com").succeeded());
}

TEST_P(AccountAttackTest, SignUpsPerAddressAreLimitedAndOnlyMadeAccountsCount) {
    restart([](service::ServiceSettings& s) { s.signUpsPerHour = 3; });
    ASSERT_TRUE(signUp("u1", "secret-1", "u1@example.com").succeeded());
    EXPECT_FALSE(signUp("u1", "secret-1", "u1b@example.com").succeeded());  // taken: not counted
    ASSERT_TRUE(signUp("u2", "secret-1", "u2@example.com").succeeded());
    // This is the third account made. Had the refused second try of u1 been counted, the limit of
    // 3 would already stop it.
    ASSERT_TRUE(signUp("u3", "secret-1", "u3@example.com").succeeded());
    const auto flood = atOnce(16, [&](HttpClient& client, int i) {
        return client.post(endpoints::account.path, signUpBody("flood" + std::to_string(i)));
    });
    EXPECT_TRUE(std::all_of(flood.begin(), flood.end(), isLimited));
    // One second more than an hour, so the three sign-ups no longer count.
    now_ += 3601;
    EXPECT_TRUE(signUp("u4", "secret-1", "u4@example.com").succeeded());
}

TEST_P(AccountAttackTest, AFullHashQueueAnswersTryAgainAndHoldsNoOne) {
    // One hash can run and one can wait, so among 24 sign-ups at once some find the queue full.
    restart([](service::ServiceSettings& s) {
        s.hashThreads = 1;
        s.hashQueue = 1;
    });
    const auto replies = atOnce(24, [&](HttpClient& client, int i) {
        return client.post(endpoints::account.path, signUpBody("busy" + std::to_string(i)));
    });
    const auto busy = std::count_if(replies.begin(), replies.end(),
                                    [](const HttpResult& r) { return r.text("error").find("busy") != std::string::npos; });
    const auto made = std::count_if(replies.begin(), replies.end(), [](const HttpResult& r) { return r.succeeded(); });
    // How many get through depends on timing, so the test asks only for some of each kind. The sum
    // of 24 then rules out any third kind of answer.
    EXPECT_GT(busy, 0);
    EXPECT_GT(made, 0);
    EXPECT_EQ(busy + made, 24) << "every request answered";
}

// A board read keeps its pace while sign-ups flood in: the hashing waits on threads of its own.
TEST_P(AccountAttackTest, BoardReadsStayQuickDuringASignUpFlood) {
    const std::string did = newDevice();
    ASSERT_TRUE(backup(did, "Reader", 10).succeeded());
    // One sign-up alone: the time of a password hash on this machine, now.
    const auto hashStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(signUp("alone", "secret-1", "alone@example.com").succeeded());
    // The measure is a whole sign-up, request and storage included, taken before the flood. It
    // makes the bar below follow the speed of the machine.
    const auto oneHash = std::chrono::steady_clock::now() - hashStart;

    std::atomic<bool> flooding{true};
    std::vector<std::thread> flood;
    for (int t = 0; t < 32; ++t) {
        flood.emplace_back([&, t, client = newClient()] {
            // At most 32 times 40 sign-ups are sent; the flag ends the flood as soon as the reads
            // are done.
            for (int i = 0; i < 40 && flooding; ++i) {
                client->post(endpoints::account.path, signUpBody("f" + std::to_string(t) + "x" + std::to_string(i)));
            }
        });
    }
    // Leaves the flood time to pile up hashing work before the first read is timed.
    std::this_thread::sleep_for(oneHash * 2);
    std::vector<std::chrono::steady_clock::duration> reads;
    for (int i = 0; i < 40; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // A fatal assertion here would leave the test with threads still joinable, and destroying
        // those ends the whole process.
        EXPECT_TRUE(topscores("all", did, 1).succeeded());
        reads.push_back(std::chrono::steady_clock::now() - start);
    }
    // Has to be cleared before the joins, or each thread would first work through all its
    // sign-ups.
    flooding = false;
    for (std::thread& thread : flood) thread.join();
    // The median is used so that a few slow reads do not decide the result. With a hash of 200 ms,
    // it has to stay under 50 ms.
    std::sort(reads.begin(), reads.end());
    // Held behind the hashes, a read would wait about a hash or more.
    EXPECT_LT(reads[reads.size() / 2] * 4, oneHash) << "median board read against one password hash";
}

TEST_P(AccountAttackTest, NewDevicesPerAddressAreLimitedSoAFloodMovesNoOneElse) {
    const std::string player = newDevice();
    ASSERT_TRUE(backup(player, "Real", 100).succeeded());
    // The player's device was registered before this restart but still counts, which leaves room
    // for 4 of the 5.
    restart([](service::ServiceSettings& s) { s.devicesPerHour = 5; });
    std::vector<std::string> flood;
    int refused = 0;
    for (int i = 0; i < 30; ++i) {
        const HttpResult reply = call(endpoints::devkey, RequestJson().text("game", kGame).str());
        if (reply.succeeded()) flood.push_back(reply.text("devid"));
        else refused += isLimited(reply) ? 1 : 0;
    }
    EXPECT_EQ(flood.size(), 4u) << "the player's own device counted too";
    // The other 26 of the 30 requests must fail by the limit; a failure of another kind would
    // leave this count short.
    EXPECT_EQ(refused, 26);
    for (const std::string& did : flood) ASSERT_TRUE(backup(did, "Flood", 1e9).succeeded());
    // Four devices with 1e9 stand ahead of the player's 100, hence place 5. With all 30 let in it
    // would be 31.
    EXPECT_EQ(topscores("all", player, 1).text("rank"), "5");
}

TEST_P(AccountAttackTest, OnlyTheConfiguredGamesAreServed) {
    const std::string did = newDevice();
    const std::string pid = account("gia");
    // Names are compared exactly: a capital letter is enough to be refused, and so is an empty
    // name.
    for (const char* game : {"zorbo2", "Zorbo", "", "' OR 1=1 --"}) {
        // One body carries the fields of all five endpoints, so the same text can be sent to each.
        const std::string body = RequestJson().text("game", game).text("did", did).text("pid", pid).text("report", "all")
                                     .integer("count", 10).integer("asc", 0).integer("cat", 1).text("name", "x")
                                     .text("city", "").text("cont", "").text("data", "").number("scr", 5).str();
        for (const protocol::Endpoint* endpoint : {&endpoints::devkey, &endpoints::backup, &endpoints::activate,
                                                   &endpoints::restore, &endpoints::topscores}) {
            EXPECT_EQ(call(*endpoint, body).status, 400) << endpoint->command << " for \"" << game << "\"";
        }
    }
    // The name refused above is served once it is listed, so the refusal came from the settings
    // and not from the form of the name.
    restart([](service::ServiceSettings& s) { s.games = {"zorbo", "zorbo2"}; });
    EXPECT_TRUE(call(endpoints::devkey, RequestJson().text("game", "zorbo2").str()).succeeded());
}

TEST_P(AccountAttackTest, TinyScoresCountAsNoneOnEveryStore) {
    const std::string did = newDevice();
    // The first two values are subnormal doubles, the third is the smallest normal one and the
    // last lies above it, so the cut-off is not merely where normal doubles end.
    for (const double tiny : {5e-324, 1e-320, 2.2250738585072014e-308, 1e-305}) {
        EXPECT_TRUE(backup(did, "Tiny", tiny).succeeded()) << tiny;
    }
    const HttpResult board = topscores("all", did, 1);
    EXPECT_TRUE(board.succeeded());
    // The backups were accepted, yet the device has no place and its name appears nowhere on the
    // board.
    EXPECT_EQ(board.text("rank"), "");
    EXPECT_EQ(board.body.find("Tiny"), std::string::npos);
}

TEST_P(AccountAttackTest, BoardsListOnlyScoresAboveZeroAndNamelessOnesUnderANeutralName) {
    const std::string registered = newDevice();
    ASSERT_TRUE(backup(registered, "", 0).succeeded());  // as the game registers a new install
    const std::string nameless = newDevice();
    // An empty name does not keep a score off the board: this one is listed as "Player", while the
    // 0 above is not listed at all.
    ASSERT_TRUE(backup(nameless, "", 7).succeeded());
    for (const char* report : {"all", "daily", "weekly"}) {
        rapidjson::Document board;
        // Parse copies the strings into the document, so the reply it reads from may end with this
        // statement.
        board.Parse(topscores(report, registered, 1).body.c_str());
        ASSERT_TRUE(board.IsObject() && board["list"].IsArray()) << report;
        // Fatal, because the lines below read the first entry, which an empty list does not have.
        ASSERT_EQ(board["list"].Size(), 1u) << report;
        EXPECT_STREQ(board["list"][0]["name"].GetString(), "Player");
        EXPECT_STREQ(board["list"][0]["scr"].GetString(), "7");
        EXPECT_STREQ(board["rank"].GetString(), "") << "a registration has no place";
    }
}

// Runs every TEST_P above once for each store that testStores() returns.
INSTANTIATE_TEST_SUITE_P(Stores, AccountAttackTest, ::testing::ValuesIn(testStores()), StoreName());

}  // namespace
}  // namespace servicetest
