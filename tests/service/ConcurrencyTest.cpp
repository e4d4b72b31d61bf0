// Many clients at once on keep-alive connections: 64 threads each send 1,000 mixed requests.
// Nothing may fail, be lost or be counted twice, and every device key must be unique.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "support/ServiceFixture.h"

namespace servicetest {
namespace {

namespace endpoints = protocol::endpoints;

using ConcurrencyTest = ServiceFixture;

// What one client thread remembers for the checks after the run. Each thread writes only its own
// element of a vector sized beforehand, and the test reads them only after joining, so no lock is
// needed.
struct ThreadOutcome {
    std::string did;
    std::string pid;
    std::vector<std::string> keys;  // device keys handed out to this thread
    int failures = 0;
    double best = 0;                // the highest score posted
    std::string lastData;           // the last backup text posted
};

TEST_P(ConcurrencyTest, SixtyFourClientsOfAThousandMixedRequestsLoseAndDoubleNothing) {
    constexpr int kThreads = 64;
    constexpr int kRequests = 1000;
    std::vector<ThreadOutcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // The vector never grows while threads run, so this reference stays valid; t is
            // captured by value because the loop goes on changing it.
            ThreadOutcome& out = outcomes[t];
            const auto client = newClient();
            // Tallies a failed reply instead of asserting in the worker, and hands the reply back
            // so that a field can be read from it in the same expression.
            const auto count = [&](const HttpResult& reply) {
                if (!reply.succeeded()) ++out.failures;
                return reply;
            };
            const std::string uid = "player" + std::to_string(t);
            count(client->post(endpoints::account.path, RequestJson().text("name", uid).text("email", seal(uid + "@example.com"))
                                                             .text("uid", seal(uid)).text("pass", seal("secret-1")).integer("type", 1).str()));
            out.pid = count(client->post(endpoints::login.path, RequestJson().text("uid", seal(uid)).text("pass", seal("secret-1")).str())).text("pid");
            out.did = count(client->post(endpoints::devkey.path, RequestJson().text("game", kGame).str())).text("devid");
            // The thread's own device key takes part in the uniqueness check too.
            out.keys.push_back(out.did);
            // As in play: the boards are read far more often than scores are posted.
            for (int i = 0; i < kRequests - 3; ++i) {
                // Over i = 0 to 996 this gives 125 backups (the last at 992), 125 new device keys
                // (the last at 993) and 747 board reads.
                switch (i % 8) {
                case 0: {
                    out.lastData = "t" + std::to_string(t) + "-" + std::to_string(i);
                    // i only rises, so the latest score is also the highest: 992 at the end, with
                    // "t5-992" as thread 5's last text.
                    out.best = i;
                    count(client->post(endpoints::backup.path, RequestJson().text("game", kGame).text("did", out.did).text("name", uid)
                                                                   .text("city", "").text("cont", "").text("data", out.lastData)
                                                                   .number("scr", i).str()));
                    // Sent once, after the first backup. It names both device and account, whereas
                    // the restore at the end gives only the game and the pid.
                    if (i == 0)
                        count(client->post(endpoints::activate.path, RequestJson().text("game", kGame).text("did", out.did).text("pid", out.pid).str()));
                    break;
                }
                case 1:
                    out.keys.push_back(count(client->post(endpoints::devkey.path, RequestJson().text("game", kGame).str())).text("devid"));
                    break;
                default: {
                    const char* const reports[] = {"all", "daily", "weekly"};
                    count(client->post(endpoints::topscores.path, RequestJson().text("game", kGame).text("report", reports[i % 3])
                                                                      .text("did", out.did).integer("count", 10).integer("asc", 0)
                                                                      .integer("cat", 1 + i % 2).str()));
                }
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::set<std::string> keys;
    std::size_t handedOut = 0;
    for (const ThreadOutcome& out : outcomes) {
        EXPECT_EQ(out.failures, 0);
        keys.insert(out.keys.begin(), out.keys.end());
        handedOut += out.keys.size();
    }
    // A key handed out twice shrinks the set but not the sum: 64 threads with 126 keys each must
    // give 8064 of both.
    EXPECT_EQ(keys.size(), handedOut);
    // A single empty key would pass the size comparison, so it is ruled out separately.
    EXPECT_EQ(keys.count(""), 0u);

    // Each device is on the board once, with its best score; each account restores its last backup.
    rapidjson::Document board;
    board.Parse(topscores("all", outcomes[0].did, 1, 100).body.c_str());
    ASSERT_TRUE(board.IsObject() && board["list"].IsArray());
    std::map<std::string, std::string> shown;
    for (const auto& entry : board["list"].GetArray()) {
        // emplace refuses a name already present, so a device listed twice fails here.
        EXPECT_TRUE(shown.emplace(entry["name"].GetString(), entry["scr"].GetString()).second) << entry["name"].GetString();
    }
    EXPECT_EQ(shown.size(), static_cast<std::size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t) {
        // The cast makes 992.0 read "992" rather than "992.000000". A player absent from the board
        // yields an empty string and fails the comparison.
        EXPECT_EQ(shown["player" + std::to_string(t)], std::to_string(static_cast<int>(outcomes[t].best)));
        const HttpResult restored = call(endpoints::restore, RequestJson().text("game", kGame).text("pid", outcomes[t].pid).str());
        EXPECT_EQ(restored.text("backup"), outcomes[t].lastData);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, ConcurrencyTest, ::testing::ValuesIn(testStores()), StoreName());

}  // namespace
}  // namespace servicetest
