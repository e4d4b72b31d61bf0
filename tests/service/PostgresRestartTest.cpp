// PostgreSQL restarted while the service's pooled connections sit idle (an upgrade, a crash):
// the next requests find their connections gone and must get new ones, not fail. The cluster
// is the test's own, since the shared one serves other tests meanwhile.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "protocol/Endpoints.h"
#include "service/Service.h"
#include "support/HttpClient.h"
#include "support/RequestJson.h"
#include "support/TestSetup.h"
#include "tests/support/PostgresTestCluster.h"

namespace servicetest {
namespace {

namespace endpoints = protocol::endpoints;

TEST(PostgresRestartTest, NoRequestFailsForAConnectionTheRestartClosedWhileIdle) {
    TempDir temp;
    pgtest::PrivateCluster cluster((temp.path() / "cluster").string());
    service::ServiceSettings settings;
    settings.listen = "127.0.0.1:0";
    settings.database = cluster.url();
    settings.dataDir = temp.path() / "data";
    settings.credential = kCredential;
    settings.keyModulus = kModulus;
    settings.keyDelement = kDelement;
    settings.threads = 8;
    settings.log = [](const std::string&) {};
    service::Service service(settings);
    std::string error;
    ASSERT_TRUE(service.start(error)) << error;
    const std::string did = HttpClient(service.port(), kCredential)
                                .post(endpoints::devkey.path, RequestJson().text("game", kGame).str())
                                .text("devid");
    ASSERT_FALSE(did.empty());
    const std::string board = RequestJson().text("game", kGame).text("report", "all").text("did", did).integer("count", 10)
                                  .integer("asc", 0).integer("cat", 1).str();
    // Sixteen at once, so that the pool holds many connections, every one of them then idle.
    const auto burst = [&] {
        int failed = 0;
        std::mutex lock;
        std::latch ready(16);
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i) {
            threads.emplace_back([&] {
                HttpClient client(service.port(), kCredential);
                ready.arrive_and_wait();
                for (int r = 0; r < 4; ++r) {
                    if (!client.post(endpoints::topscores.path, board).succeeded()) {
                        const std::lock_guard guard(lock);
                        ++failed;
                    }
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        return failed;
    };
    ASSERT_EQ(burst(), 0);
    for (const char* mode : {"fast", "immediate"}) {
        ASSERT_TRUE(cluster.restart(mode)) << mode;
        EXPECT_EQ(burst(), 0) << "after a restart, mode " << mode;
    }
}

}  // namespace
}  // namespace servicetest
