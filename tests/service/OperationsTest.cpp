// The running program as an operator watches it: health and readiness without the credential
// (readiness following the database server), the Prometheus metrics after a known mix of
// requests read back with Prometheus' own parser, and the log as JSON lines in a file that
// SIGHUP reopens after it was moved.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <csignal>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "protocol/Endpoints.h"
#include "support/GameRequests.h"
#include "support/OperatedService.h"
#include "support/TestSetup.h"
#include "support/TestStores.h"
#include "tests/support/PostgresTestCluster.h"

namespace servicetest {
namespace {

namespace endpoints = protocol::endpoints;

// Runs a live service for each test and checks it from outside, through HTTP, the metrics port and
// the log file. The fixture's tests run once for each store from testStores(), with start()
// placing the service under the fixture's temporary folder. The readiness and log tests build
// their service themselves, because one needs a database server it can pause and the other its own
// config and log file. parsedScrape() turns the metrics text into a map from sample to value. The
// expected counts are exact, so adding a request before the scrape means changing them too.
class OperationsTest : public ::testing::TestWithParam<TestStore> {
protected:
    // A service that did not come up is reported with its log but still returned: gtest's ASSERT
    // macros cannot be used in a function that returns a value. A test that depends on a port
    // therefore asserts it itself.
    std::unique_ptr<OperatedService> start(std::vector<std::string> extra = {}) {
        auto service = std::make_unique<OperatedService>(temp_.path() / "service", GetParam().makeUrl(temp_.path()), extra);
        EXPECT_TRUE(service->running()) << service->log();
        return service;
    }
    // Belongs to the fixture and so outlives the service, which is a local of the test body and
    // has its files in here.
    TempDir temp_;
};

// A scrape as Prometheus reads it: "name{label=value,...}" (labels sorted) to the sample's value.
std::map<std::string, double> parsedScrape(const std::string& text, const std::filesystem::path& folder) {
    const std::filesystem::path scrape = folder / "scrape.txt";
    const std::filesystem::path parser = folder / "parse.py";
    const std::filesystem::path parsed = folder / "parsed.txt";
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // Python opens it. The script below is written the same way.
    std::ofstream(scrape) << text;
    // Sorting the labels makes the key independent of their order in the scrape:
    // name{outcome="success",command="devkey"} 2 prints as name{command=devkey,outcome=success}
    // 2.0. A sample without labels keeps its empty braces, hence keys that end in "{}".
    std::ofstream(parser) << "import sys\n"
                             "from prometheus_client.parser import text_string_to_metric_families\n"
                             "for family in text_string_to_metric_families(open(sys.argv[1]).read()):\n"
                             "    for s in family.samples:\n"
                             "        labels = ','.join(k + '=' + v for k, v in sorted(s.labels.items()))\n"
                             "        print(s.name + '{' + labels + '} ' + repr(float(s.value)))\n";
    // The single quotes let the paths contain spaces. The exit code is also non-zero when
    // prometheus_client is not installed for this Python, so the test machine needs both.
    const std::string command = "/usr/bin/python3 '" + parser.string() + "' '" + scrape.string() + "' > '" + parsed.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the parser refused the scrape:\n" << text;
    std::map<std::string, double> samples;
    std::ifstream in(parsed);
    for (std::string line; std::getline(in, line);) {
        // Splits at the last space, because a label's value may contain spaces while the printed
        // number cannot: "x{a=b c} 2.0" gives the key "x{a=b c}" and the value 2.
        const std::size_t space = line.rfind(' ');
        samples[line.substr(0, space)] = std::stod(line.substr(space + 1));
    }
    return samples;
}

TEST_P(OperationsTest, HealthAndReadinessAnswerWithoutTheCredentialAndSayNothingElse) {
    const auto service = start();
    // The whole body is compared, not just searched, so any detail added to an answer that needs
    // no credential fails here.
    const HttpResult health = OperatedService::get(service->port(), "/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok\n");
    const HttpResult ready = OperatedService::get(service->port(), "/readyz");
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.body, "ready\n");
    // Every other path keeps its rules: a game request still needs the credential.
    EXPECT_EQ(OperatedService::get(service->port(), endpoints::topscores.path).status, 401);
    // The exemption covers the GET only: a POST to the same path without the credential is refused
    // like any other.
    HttpClient anonymous(service->port());
    EXPECT_EQ(anonymous.post("/healthz", "{}").status, 401);
}

TEST_P(OperationsTest, TheScrapeCountsAKnownMixOfRequests) {
    const auto service = start();
    ASSERT_NE(service->metricsPort(), 0) << service->log();
    HttpClient game = service->client();
    // The first of two devkey successes. This device id is the one the backup and the topscores
    // request use below.
    const std::string did = game.post(endpoints::devkey.path, devkeyBody()).text("devid");
    ASSERT_FALSE(did.empty());
    ASSERT_TRUE(game.post(endpoints::devkey.path, devkeyBody()).succeeded());
    ASSERT_TRUE(game.post(endpoints::backup.path, backupBody(did, "Ann", 10)).succeeded());
    // Two kinds of failure that are counted apart: an unknown device is a well-formed request that
    // ends as "failed", while a body that is not JSON is "rejected" with status 400.
    EXPECT_FALSE(game.post(endpoints::backup.path, backupBody("no-such-device", "Ann", 10)).succeeded());
    EXPECT_EQ(game.post(endpoints::backup.path, "{not json").status, 400);
    // Only one score has been posted so far, so the device must be first. The same single entry is
    // the 1 expected of zorbolt_board_entries.
    ASSERT_EQ(game.post(endpoints::topscores.path, topscoresBody("all", did, 1)).text("rank"), "1");
    ASSERT_TRUE(game.post(endpoints::account.path, signUpBody("ann", "secret-1", "ann@example.com", "Ann")).succeeded());
    // Five wrong passwords, then the account's limit refuses the sixth try.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(game.post(endpoints::login.path, loginBody("ann", "wrong-1")).text("valid"), "no");
    // The password is the right one this time, so only the limit can be what refuses it. It counts
    // as "limited" and leaves "denied" at 5.
    EXPECT_FALSE(game.post(endpoints::login.path, loginBody("ann", "secret-1")).succeeded());
    // A wrong credential is still counted under the command it asked for, as "rejected". The
    // client stays in scope, so its connection can be among the open ones in the scrape.
    HttpClient stranger(service->port(), "d3Jvbmc6d3Jvbmc=");
    EXPECT_EQ(stranger.post(endpoints::devkey.path, devkeyBody()).status, 401);

    const HttpResult scrape = OperatedService::get(service->metricsPort(), "/metrics");
    ASSERT_EQ(scrape.status, 200) << service->metricsPort() << "\n" << service->log();
    auto samples = parsedScrape(scrape.body, temp_.path());
    // The histogram counts take in every outcome: devkey has 2 successes and 1 rejection, so 3;
    // login has 5 denied and 1 limited, so 6 in the +Inf bucket, which is cumulative and holds all
    // observations.
    const std::map<std::string, double> expected = {
        {"zorbolt_requests_total{command=devkey,outcome=success}", 2},
        {"zorbolt_requests_total{command=devkey,outcome=rejected}", 1},
        {"zorbolt_requests_total{command=backup,outcome=success}", 1},
        {"zorbolt_requests_total{command=backup,outcome=failed}", 1},
        {"zorbolt_requests_total{command=backup,outcome=rejected}", 1},
        {"zorbolt_requests_total{command=account,outcome=success}", 1},
        {"zorbolt_requests_total{command=login,outcome=denied}", 5},
        {"zorbolt_requests_total{command=login,outcome=limited}", 1},
        {"zorbolt_request_duration_seconds_count{command=devkey}", 3},
        {"zorbolt_request_duration_seconds_bucket{command=login,le=+Inf}", 6},
        {"zorbolt_limits_hit_total{kind=login-uid}", 1},
        {"zorbolt_limits_hit_total{kind=reset-mail}", 0},
        {"zorbolt_requests_total{command=topscores,outcome=success}", 1},
        {"zorbolt_board_entries{board=all,game=zorbo}", 1},
    };
    // operator[] gives 0 for a sample that is absent, so a missing counter fails against its
    // non-zero expectation under its own name. It also inserts that name, so a check with count()
    // has to come before any such read.
    for (const auto& [sample, value] : expected) EXPECT_EQ(samples[sample], value) << sample;
    // No restore was sent, and a command and outcome that never occurred together must have no
    // sample at all, not a zero.
    EXPECT_EQ(samples.count("zorbolt_requests_total{command=restore,outcome=success}"), 0u);
    // The version is not known here, so the sample is looked up by the start of its key.
    // lower_bound would stop at the next name if there were no build sample, which is why the
    // prefix is then compared; rfind with position 0 matches only at the start.
    const auto build = samples.lower_bound("zorbolt_build_info{version=");
    ASSERT_NE(build, samples.end());
    EXPECT_EQ(build->first.rfind("zorbolt_build_info{version=", 0), 0u);
    EXPECT_EQ(build->second, 1);
    EXPECT_GE(samples["zorbolt_http_open_connections{}"], 2);  // the game's and the stranger's
    EXPECT_EQ(samples.count("zorbolt_password_hash_queue{}"), 1u);  // nothing waits once the answers are in
    EXPECT_EQ(samples["zorbolt_password_hash_queue{}"], 0);
    // An absent sample would read as 0 and fail the lower bound. The window runs from ten minutes
    // back to one second ahead, which leaves room for a slow run and for time(), which drops
    // fractions of a second.
    const double started = samples["zorbolt_process_start_time_seconds{}"];
    const double now = static_cast<double>(std::time(nullptr));
    EXPECT_TRUE(started > now - 600 && started <= now + 1) << started;
    // SQLite's writer batches writes: devkey twice, the backup, the sign-up, five failed logins
    // counted twice (account and address) at least.
    if (GetParam().name == "sqlite") {
        // 2 devkeys + 1 backup + 1 sign-up + 5 failed logins x 2 = 14. It is a lower bound, so
        // other writes of the service may add to the sum.
        EXPECT_GE(samples["zorbolt_store_commit_batch_writes_sum{}"], 14);
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, OperationsTest, ::testing::ValuesIn(testStores()), StoreName());

// One service lives through the whole pause and resume, so the return to ready has to come from
// the running process and not from a restart.
TEST(ReadinessTest, FollowsTheDatabaseServerGoingAndComingBack) {
    TempDir temp;
    const std::string state = (temp.path() / "cluster").string();
    const std::string script = ZORBOLT_POSTGRES_CLUSTER;
    ASSERT_EQ(std::system((script + " start '" + state + "' " + std::to_string(::getpid())).c_str()), 0);
    std::string url;
    // Once the script's start has returned, the first line of the state file is the server's URL.
    std::getline(std::ifstream(state), url);
    {
        // The inner scope ends the service before the script stops the cluster it is connected to.
        OperatedService service(temp.path() / "service", url);
        ASSERT_TRUE(service.running()) << service.log();
        EXPECT_EQ(OperatedService::get(service.port(), "/readyz").status, 200);
        ASSERT_EQ(std::system((script + " pause '" + state + "'").c_str()), 0);
        // There is no wait after the pause or the resume: the very next probe must already show
        // the server's state, so an answer remembered from before would fail.
        const HttpResult down = OperatedService::get(service.port(), "/readyz");
        EXPECT_EQ(down.status, 503);
        EXPECT_EQ(down.body, "not ready\n");
        EXPECT_EQ(OperatedService::get(service.port(), "/healthz").status, 200);  // the process itself serves
        ASSERT_EQ(std::system((script + " resume '" + state + "'").c_str()), 0);
        EXPECT_EQ(OperatedService::get(service.port(), "/readyz").status, 200);
    }
    std::system((script + " stop '" + state + "'").c_str());
}

TEST(LogTest, JsonLinesGoToAFileThatSighupReopensAfterItWasMoved) {
    TempDir temp;
    const std::filesystem::path config = temp.path() / "service.conf";
    const std::filesystem::path logFile = temp.path() / "requests.log";
    std::ofstream(config) << "log.format = json\nlog.file = " << logFile.string() << "\n";
    OperatedService service(temp.path() / "service", "sqlite:" + (temp.path() / "service.db").string(),
                            {"--config", config.string()}, logFile);
    ASSERT_NE(service.port(), 0);
    HttpClient game = service.client();
    ASSERT_TRUE(game.post(endpoints::devkey.path, devkeyBody()).succeeded());
    // A rename does not touch a file that is already open: the service goes on writing to
    // requests.log.1 until SIGHUP makes it open the configured path again.
    std::filesystem::rename(logFile, temp.path() / "requests.log.1");
    service.signal(SIGHUP);
    // The move is seen once SIGHUP has been handled: the next request's line lands in a new file.
    for (int i = 0; i < 200 && !std::filesystem::exists(logFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Sent only after waiting up to 200 x 20 ms = 4 s for the new file, so that its line cannot
    // land in the moved one. The unknown device is still answered with HTTP 200.
    ASSERT_TRUE(game.post(endpoints::backup.path, backupBody("no-such-device", "Ann", 1)).status == 200);

    // A file that does not exist yet gives an empty list, so the polling below needs no check of
    // its own.
    const auto lines = [](const std::filesystem::path& path) {
        std::vector<std::string> found;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) found.push_back(line);
        return found;
    };
    const auto before = lines(temp.path() / "requests.log.1");
    // A request's line is written within 100 ms of its answer.
    auto after = lines(logFile);
    // Allows 250 x 20 ms = 5 s, far beyond the usual delay, and stops at the first line found.
    for (int i = 0; i < 250 && after.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = lines(logFile);
    }
    ASSERT_FALSE(before.empty());
    // Exactly one line: the devkey request must have stayed in the moved file, and reopening must
    // not write a line of its own.
    ASSERT_EQ(after.size(), 1u);
    rapidjson::Document request;
    request.Parse(after[0].c_str());
    ASSERT_TRUE(request.IsObject()) << after[0];
    EXPECT_EQ(std::string(request["command"].GetString()), "backup");
    // Status and outcome are separate: the HTTP exchange went well although the backup itself
    // failed.
    EXPECT_EQ(request["status"].GetInt(), 200);
    EXPECT_EQ(std::string(request["outcome"].GetString()), "failed");
    EXPECT_EQ(std::string(request["client"].GetString()), "127.0.0.1");
    EXPECT_TRUE(request["time"].IsString());
    // The moved file may hold more than request lines, so only what each line must have is
    // checked: a JSON object with a time.
    for (const std::string& line : before) {
        rapidjson::Document any;
        any.Parse(line.c_str());
        EXPECT_TRUE(any.IsObject() && any.HasMember("time")) << line;
    }
}

}  // namespace
}  // namespace servicetest
