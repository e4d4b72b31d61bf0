// Several zorbolt-service processes on one PostgreSQL database, as behind a load balancer:
// clients spread over them get the answers one process gives, unique device keys, no lost
// backup, one login limit; a process killed in the middle of a stream of backups loses none
// that it answered "success", and the other goes on serving.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <tuple>
#include <thread>
#include <vector>

#include <libpq-fe.h>

#include "protocol/AccountCipher.h"
#include "protocol/Endpoints.h"
#include "support/HttpClient.h"
#include "support/RequestJson.h"
#include "support/ServiceFixture.h"
#include "tests/support/PostgresTestCluster.h"
#include "tests/support/ServiceOnDatabase.h"

namespace {

namespace endpoints = protocol::endpoints;
using servicetest::HttpClient;
using servicetest::HttpResult;
using servicetest::RequestJson;

std::string devkeyBody() { return RequestJson().text("game", servicetest::kGame).str(); }

std::string backupBody(const std::string& did, const std::string& name, double score) {
    return RequestJson()
        .text("game", servicetest::kGame)
        .text("did", did)
        .text("name", name)
        .text("city", "Lyon")
        .text("cont", "France")
        .text("data", "ZGF0YQ==")
        .number("scr", score)
        .str();
}

std::string topscoresBody(const std::string& report, const std::string& did, int cat) {
    return RequestJson()
        .text("game", servicetest::kGame)
        .text("report", report)
        .text("did", did)
        .integer("count", 10)
        .integer("asc", 0)
        .integer("cat", cat)
        .str();
}

std::string seal(const std::string& plain) {
    return protocol::AccountCipher::encrypt(plain, servicetest::kModulus, servicetest::kDelement);
}

// What read gives once it equals expected, or its last answer after 10 s: a process learns of
// another's change by notification, a moment after that change was answered.
std::string settledTo(const std::string& expected, const std::function<std::string()>& read) {
    std::string seen = read();
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         seen != expected && std::chrono::steady_clock::now() < deadline; seen = read())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return seen;
}

std::int64_t wholeSeconds(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Now, or just past the next second's edge when that is less than a quarter of a second away.
std::chrono::system_clock::time_point clearOfSecondsEdge() {
    const auto now = std::chrono::system_clock::now();
    const auto next = std::chrono::system_clock::time_point(std::chrono::seconds(wholeSeconds(now) + 1));
    if (next - now > std::chrono::milliseconds(250)) return now;
    std::this_thread::sleep_until(next + std::chrono::milliseconds(2));
    return std::chrono::system_clock::now();
}

// One database and the service processes on it.
class Deployment {
public:
    explicit Deployment(const std::filesystem::path& folder) : folder_(folder) {}

    // Every second process reads its database URL from the environment, the others from --db.
    // The device limit is raised: these tests make hundreds from one address.
    servicetest::ServiceOnDatabase& start() {
        const std::string name = "process" + std::to_string(processes_.size());
        processes_.push_back(std::make_unique<servicetest::ServiceOnDatabase>(servicetest::ServiceSetup{
            ZORBOLT_SERVICE_PROGRAM, database_.url(), folder_ / name, servicetest::kCredential, servicetest::kModulus,
            servicetest::kDelement, folder_ / (name + ".log"), processes_.size() % 2 == 1,
            {{"ZORBOLT_SERVICE_LIMITS_DEVICES_PER_HOUR", "100000"}}}));
        EXPECT_TRUE(processes_.back()->running()) << "see " << (folder_ / (name + ".log"));
        return *processes_.back();
    }
    HttpClient client(std::size_t process) const {
        return HttpClient(static_cast<std::uint16_t>(processes_.at(process)->port()), servicetest::kCredential);
    }
    // The single value of a query of the test's own, with one bound value when given.
    std::string sql(const std::string& query, const std::string& value = {}) const {
        PGconn* conn = PQconnectdb(database_.url().c_str());
        const char* params[] = {value.c_str()};
        PGresult* result = PQexecParams(conn, query.c_str(), value.empty() ? 0 : 1, nullptr, params, nullptr, nullptr, 0);
        const std::string found =
            PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 ? PQgetvalue(result, 0, 0) : "?";
        PQclear(result);
        PQfinish(conn);
        return found;
    }

private:
    std::filesystem::path folder_;
    pgtest::TestDatabase database_;
    std::vector<std::unique_ptr<servicetest::ServiceOnDatabase>> processes_;
};

class MultiProcessTest : public ::testing::Test {
protected:
    servicetest::TempDir temp_;
};

// The boards as the game shows them: rank and (name, score) rows, without the random ids.
std::string boardsSeenBy(HttpClient& client, const std::string& did) {
    std::string seen;
    for (const char* report : {"daily", "weekly", "all"}) {
        for (const int cat : {1, 2}) {
            const HttpResult reply = client.post(endpoints::topscores.path, topscoresBody(report, did, cat));
            rapidjson::Document document;
            document.Parse(reply.body.c_str());
            if (!reply.succeeded() || !document.HasMember("list")) return "failed: " + reply.body;
            seen += std::string(report) + std::to_string(cat) + " rank " + reply.text("rank") + ":";
            for (const auto& entry : document["list"].GetArray())
                seen += std::string(" ") + entry["name"].GetString() + "=" + entry["scr"].GetString();
            seen += "\n";
        }
    }
    return seen;
}

TEST_F(MultiProcessTest, ClientsSpreadOverTwoProcessesGetTheAnswersOfOne) {
    Deployment single(temp_.path() / "single"), pair(temp_.path() / "pair");
    single.start();
    pair.start();
    pair.start();
    HttpClient alone = single.client(0), first = pair.client(0), second = pair.client(1);
    HttpClient* const spread[] = {&first, &second};

    std::vector<std::string> aloneKeys, spreadKeys;
    for (int d = 0; d < 12; ++d) {
        aloneKeys.push_back(alone.post(endpoints::devkey.path, devkeyBody()).text("devid"));
        spreadKeys.push_back(spread[d % 2]->post(endpoints::devkey.path, devkeyBody()).text("devid"));
    }
    // Equal scores rank by the second they were reached, then by device: each step posts to
    // both deployments within one second, or a second's edge between its two posts could order
    // the same ties differently on each.
    int crossed = 0;
    for (int i = 0; i < 60; ++i) {
        const int d = (i * 7) % 12;
        const std::string name = "player" + std::to_string(d);
        const double score = (i * 37) % 25 * 10;  // ties and repeats
        const auto before = clearOfSecondsEdge();
        ASSERT_TRUE(alone.post(endpoints::backup.path, backupBody(aloneKeys[d], name, score)).succeeded());
        ASSERT_TRUE(spread[i % 2]->post(endpoints::backup.path, backupBody(spreadKeys[d], name, score)).succeeded());
        crossed += wholeSeconds(before) != wholeSeconds(std::chrono::system_clock::now());
    }
    for (int d = 0; d < 12; ++d) {
        const std::string expected = boardsSeenBy(alone, aloneKeys[d]);
        EXPECT_EQ(settledTo(expected, [&] { return boardsSeenBy(first, spreadKeys[d]); }), expected)
            << "device " << d << "; steps whose posts fell in two seconds: " << crossed;
        EXPECT_EQ(settledTo(expected, [&] { return boardsSeenBy(second, spreadKeys[d]); }), expected)
            << "device " << d << "; steps whose posts fell in two seconds: " << crossed;
    }
}

// Each process reads the boards from memory: a new best, a name and an account's public id
// posted through one show through the other, also after the other's listening connection was
// cut (it may have missed the news, and loads its boards afresh).
TEST_F(MultiProcessTest, ChangesMadeThroughOneProcessShowThroughTheOther) {
    Deployment pair(temp_.path() / "pair");
    pair.start();
    pair.start();
    HttpClient first = pair.client(0), second = pair.client(1);
    const std::string did = first.post(endpoints::devkey.path, devkeyBody()).text("devid");
    const std::string rival = second.post(endpoints::devkey.path, devkeyBody()).text("devid");
    ASSERT_TRUE(second.post(endpoints::backup.path, backupBody(rival, "rival", 50)).succeeded());
    const auto seenBy = [&](HttpClient& client) { return [&] { return boardsSeenBy(client, did); }; };

    const std::string before = boardsSeenBy(first, did);
    EXPECT_EQ(settledTo(before, seenBy(second)), before);  // both have the boards loaded
    // Each post's name with the device's best so far.
    for (const auto& [name, score, shown] : std::vector<std::tuple<std::string, double, std::string>>{
             {"ann", 10, "ann=10"}, {"anna", 70, "anna=70"}, {"annie", 60, "annie=70"}}) {
        ASSERT_TRUE(first.post(endpoints::backup.path, backupBody(did, name, score)).succeeded());
        const std::string expected = boardsSeenBy(first, did);
        EXPECT_NE(expected.find(shown), std::string::npos) << expected;
        EXPECT_EQ(settledTo(expected, seenBy(second)), expected) << name;
    }

    // Cut both processes' listening connections and post at once: whether the news was missed
    // or not, the other process comes to show it.
    EXPECT_EQ(pair.sql("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                       " WHERE application_name = 'zorbolt-boards-listener' AND datname = current_database()"),
              "2");
    ASSERT_TRUE(second.post(endpoints::backup.path, backupBody(rival, "rival", 90)).succeeded());
    const std::string expected = boardsSeenBy(second, did);
    EXPECT_NE(expected.find("rival=90"), std::string::npos) << expected;
    EXPECT_EQ(settledTo(expected, seenBy(first)), expected);
}

TEST_F(MultiProcessTest, DeviceKeysAreUniqueAcrossProcesses) {
    Deployment deployment(temp_.path());
    deployment.start();
    deployment.start();
    std::mutex lock;
    std::set<std::string> keys;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            HttpClient client = deployment.client(t % 2);
            for (int i = 0; i < 40; ++i) {
                const HttpResult reply = client.post(endpoints::devkey.path, devkeyBody());
                if (!reply.succeeded() || reply.text("devid").size() < 22) ++failures;
                const std::lock_guard guard(lock);
                keys.insert(reply.text("devid"));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(keys.size(), 8u * 40u);
    EXPECT_EQ(deployment.sql("SELECT count(DISTINCT device_key) FROM devices"), "320");
}

TEST_F(MultiProcessTest, ConcurrentBackupsOfOneDeviceThroughBothProcessesLoseNoUpdate) {
    Deployment deployment(temp_.path());
    deployment.start();
    deployment.start();
    const std::string did = deployment.client(0).post(endpoints::devkey.path, devkeyBody()).text("devid");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            HttpClient client = deployment.client(t % 2);
            for (int i = 0; i < 30; ++i) {
                if (!client.post(endpoints::backup.path, backupBody(did, "Ann", t * 100 + i)).succeeded()) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_EQ(failures, 0);
    EXPECT_EQ(deployment.sql("SELECT count(*) FROM scores"), "240");
    EXPECT_EQ(deployment.sql("SELECT count(DISTINCT score) FROM scores"), "240");
    EXPECT_EQ(deployment.sql("SELECT score FROM board_entries WHERE kind = 0"), "729");
    // The summaries agree: one entry on each board, counted once.
    EXPECT_EQ(deployment.sql("SELECT sum(n) FROM board_counts"), "3");
    EXPECT_EQ(deployment.sql("SELECT sum(n) FROM board_bands WHERE level = 1"), "3");
    EXPECT_EQ(deployment.sql("SELECT sum(n) FROM board_bands WHERE level = 2"), "3");
    HttpClient other = deployment.client(1);
    EXPECT_EQ(other.post(endpoints::topscores.path, topscoresBody("all", did, 1)).text("rank"), "1");
}

TEST_F(MultiProcessTest, TheLoginLimitCountsFailuresMadeThroughEitherProcess) {
    Deployment deployment(temp_.path());
    deployment.start();
    deployment.start();
    HttpClient first = deployment.client(0), second = deployment.client(1);
    ASSERT_TRUE(first.post(endpoints::account.path, RequestJson()
                                                        .text("name", "Cy")
                                                        .text("email", seal("cy@example.com"))
                                                        .text("uid", seal("cy"))
                                                        .text("pass", seal("right-password"))
                                                        .integer("type", 1)
                                                        .str())
                    .succeeded());
    const auto login = [](HttpClient& client, const std::string& password) {
        return client.post(endpoints::login.path,
                           RequestJson().text("uid", seal("cy")).text("pass", seal(password)).str());
    };
    // The account's limit is five failures; they alternate between the processes.
    for (int i = 0; i < 5; ++i) {
        HttpClient& client = i % 2 == 0 ? first : second;
        EXPECT_EQ(login(client, "wrong-" + std::to_string(i)).text("valid"), "no") << i;
    }
    for (HttpClient* client : {&first, &second}) {
        const HttpResult refused = login(*client, "right-password");
        EXPECT_EQ(refused.text("status"), "failed") << refused.body;
        EXPECT_NE(refused.text("error").find("Too many failed logins"), std::string::npos) << refused.body;
    }
}

// Many at once through both processes: the count is taken before the slow check, in the database.
TEST_F(MultiProcessTest, LimitsHoldForRequestsSentAllAtOnceThroughBothProcesses) {
    Deployment deployment(temp_.path());
    deployment.start();
    deployment.start();
    ASSERT_TRUE(deployment.client(0).post(endpoints::account.path, RequestJson().text("name", "Di").text("email", seal("di@example.com"))
                                                                        .text("uid", seal("di")).text("pass", seal("right-password"))
                                                                        .integer("type", 1).str())
                    .succeeded());
    struct Race {
        const char* what;
        int requests;
        std::string path, body;
        std::function<bool(const HttpResult&)> counted;
        int limit;
    };
    const Race races[] = {
        {"wrong passwords", 64, endpoints::login.path, RequestJson().text("uid", seal("di")).text("pass", seal("wrong")).str(),
         [](const HttpResult& r) { return r.text("valid") == "no"; }, 5},
        {"reset mails", 40, endpoints::pwdreset.path, RequestJson().text("email", seal("di@example.com")).str(),
         [](const HttpResult& r) { return r.succeeded(); }, 3},
    };
    for (const Race& race : races) {
        std::atomic<int> counted{0};
        std::latch ready(race.requests);
        std::vector<std::thread> threads;
        for (int i = 0; i < race.requests; ++i) {
            threads.emplace_back([&, i] {
                HttpClient client = deployment.client(static_cast<std::size_t>(i % 2));
                ready.arrive_and_wait();
                if (race.counted(client.post(race.path, race.body))) ++counted;
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(counted, race.limit) << race.what;
    }
    std::size_t mails = 0;
    for (const char* process : {"process0", "process1"}) {
        std::error_code ignored;
        for ([[maybe_unused]] const auto& mail : std::filesystem::directory_iterator(temp_.path() / process / "outbox", ignored)) ++mails;
    }
    EXPECT_EQ(mails, 3u);
}

TEST_F(MultiProcessTest, AProcessKilledDuringBackupsLosesNoneItAnsweredAndTheOtherGoesOn) {
    Deployment deployment(temp_.path());
    servicetest::ServiceOnDatabase& doomed = deployment.start();
    deployment.start();
    constexpr int kStreams = 8;
    std::vector<std::string> keys;
    for (int s = 0; s < kStreams; ++s)
        keys.push_back(deployment.client(1).post(endpoints::devkey.path, devkeyBody()).text("devid"));

    // Streams 0..5 go to the doomed process, 6 and 7 to the other; each remembers its successes.
    std::vector<std::vector<int>> answered(kStreams);
    std::atomic<bool> stop{false};
    std::atomic<int> survivorFailures{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < kStreams; ++s) {
        threads.emplace_back([&, s] {
            const bool toDoomed = s < 6;
            HttpClient client = deployment.client(toDoomed ? 0 : 1);
            for (int score = 1; score <= 4000 && !stop; ++score) {
                if (client.post(endpoints::backup.path, backupBody(keys[s], "stream", score)).succeeded()) {
                    answered[s].push_back(score);
                } else if (toDoomed) {
                    break;
                } else {
                    ++survivorFailures;
                }
            }
        });
    }
    while (std::any_of(answered.begin(), answered.begin() + 6, [](const auto& a) { return a.size() < 50; }))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    doomed.kill(SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(survivorFailures, 0);
    for (int s = 0; s < kStreams; ++s) {
        ASSERT_FALSE(answered[s].empty()) << s;
        // Scores rise by one per request, so "every answered one is there" is a count and a maximum.
        const int stored = std::stoi(deployment.sql(
            "SELECT count(*) FROM scores s JOIN devices d ON d.id = s.device_id WHERE d.device_key = $1 AND s.score <= " +
                std::to_string(answered[s].back()),
            keys[s]));
        EXPECT_EQ(stored, static_cast<int>(answered[s].size())) << "stream " << s;
    }
    HttpClient survivor = deployment.client(1);
    EXPECT_TRUE(survivor.post(endpoints::backup.path, backupBody(keys[0], "after", 5000)).succeeded());
    EXPECT_EQ(survivor.post(endpoints::topscores.path, topscoresBody("all", keys[0], 1)).text("rank"), "1");
}

}  // namespace
