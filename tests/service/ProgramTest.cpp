// The zorbolt-service program: bad settings exit 2 with the reason (and no secret), SIGTERM
// lets it finish and exit 0, and a SIGKILL in the middle of a stream of backups loses none
// that were answered "success".
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "support/ServiceProcess.h"
#include "support/RequestJson.h"
#include "support/HttpClient.h"
#include "support/TestSetup.h"
#include "protocol/Endpoints.h"

namespace servicetest {
namespace {

namespace endpoints = protocol::endpoints;

// Runs the service program as a child process and judges it by its exit code, its log and its
// answers over HTTP. Each test takes a working environment from environment(), picks the
// arguments, and starts a ServiceProcess that writes to a log file of its own. Tests that need a
// serving program call waitForPort() first, since they listen on port 0 and learn the real port
// only then. The data folder, config files and databases lie under the fixture's temporary folder,
// which is how a second process can find what a killed one left behind.
class ProgramTest : public ::testing::Test {
protected:
    // Returns a new map on each call, so a test can remove or replace variables without affecting
    // another process's settings.
    std::map<std::string, std::string> environment() const { return programEnvironment(temp_.path() / "data"); }
    std::filesystem::path logFile(const std::string& name) const { return temp_.path() / (name + ".log"); }

    TempDir temp_;
};

TEST_F(ProgramTest, BadSettingsExitWithTwoAndTheReason) {
    const std::filesystem::path config = temp_.path() / "service.conf";
    std::ofstream(config) << "# comment\nlisten = 127.0.0.1:0\nnonsense = 1\n";
    const std::filesystem::path logConfig = temp_.path() / "log.conf";
    std::ofstream(logConfig) << "log.format = xml\n";
    // Each case starts from the working environment and spoils one thing, so the reason in the log
    // can be tied to it. As an empty value means removal, a variable that is set but empty cannot
    // be expressed here.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> changes;  // "" removes the variable
        std::string reason;
    };
    // Port 0 avoids clashes should a case get as far as listening. The /33 is refused because an
    // IPv4 prefix has at most 32 bits. The database URL and the --credential case carry secret
    // values on purpose, for the search of the log below.
    const Case cases[] = {
        {"no credential", {"--listen", "127.0.0.1:0"}, {{"ZORBOLT_SERVICE_CREDENTIAL", ""}}, "no service credential"},
        {"no key texts", {"--listen", "127.0.0.1:0"}, {{"ZORBOLT_SERVICE_KEY_MODULUS", ""}}, "key texts are not configured"},
        {"unusable key text", {"--listen", "127.0.0.1:0"}, {{"ZORBOLT_SERVICE_KEY_DELEMENT", "c2hvcnQ="}}, "key texts are unusable"},
        {"not ADDR:PORT", {"--listen", "localhost"}, {}, "is not ADDR:PORT"},
        {"plain HTTP off loopback", {"--listen", "0.0.0.0:0"}, {}, "plain HTTP is only served on a loopback address"},
        {"half a TLS pair", {"--listen", "127.0.0.1:0", "--tls-cert", "cert.pem"}, {}, "both a certificate and a key"},
        {"unknown option", {"--verbose"}, {}, "unknown option \"--verbose\""},
        {"credential on the command line", {"--credential", "c2VjcmV0"}, {}, "unknown option \"--credential\""},
        {"option without its value", {"--listen"}, {}, "--listen needs a value"},
        {"unknown key in the file", {"--config", config.string()}, {}, "service.conf:3: unknown setting \"nonsense\""},
        {"missing config file", {"--config", (temp_.path() / "none.conf").string()}, {}, "cannot read the config file"},
        {"bad thread count", {"--threads", "0"}, {}, "the value of \"threads\" is not usable"},
        {"unknown database", {"--db", "mysql://root:hunter2@db/x"}, {}, "unknown kind of database \"mysql\""},
        {"metrics address not ADDR:PORT", {"--metrics-listen", "nowhere"}, {}, "the metrics listen address \"nowhere\" is not ADDR:PORT"},
        {"bad log format", {"--config", logConfig.string()}, {}, "the value of \"log.format\" is not usable"},
        {"a trusted proxy that is no address", {"--trusted-proxies", "10.0.0.1,proxy.local"}, {},
         "the trusted proxy \"proxy.local\" is not an address or a network"},
        {"a network too wide", {"--trusted-proxies", "10.0.0.0/33"}, {}, "the trusted proxy \"10.0.0.0/33\""},
    };
    int index = 0;
    for (const Case& c : cases) {
        auto environment = this->environment();
        for (const auto& [name, value] : c.changes) {
            if (value.empty()) environment.erase(name);
            else environment[name] = value;
        }
        // The running index gives each case a fresh log, so a reason printed by an earlier case
        // cannot satisfy a later one.
        ServiceProcess process(c.arguments, environment, logFile("bad" + std::to_string(index++)));
        EXPECT_EQ(process.waitForExit(), 2) << c.what;
        // Read after the exit, when the process can add nothing more.
        const std::string log = process.log();
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.what << ": " << log;
        // The first two come from the environment, the others from the arguments. For the refused
        // --credential option this means that the log names the option but not the value given
        // with it.
        for (const std::string& secret : {kCredential, kModulus, std::string("hunter2"), std::string("c2VjcmV0")})
            EXPECT_EQ(log.find(secret), std::string::npos) << c.what;
    }
}

TEST_F(ProgramTest, PlainHttpOffLoopbackStartsWhenAProxyIsSaidToBeInFront) {
    // The same address is refused in the table above; the extra option alone makes the difference.
    // A port other than 0 shows that the program got as far as listening.
    ServiceProcess process({"--listen", "0.0.0.0:0", "--plain-http-behind-proxy"}, environment(), logFile("proxy"));
    ASSERT_NE(process.waitForPort(), 0) << process.log();
    process.signal(SIGTERM);
    EXPECT_EQ(process.waitForExit(), 0);
}

TEST_F(ProgramTest, SigtermClosesIdleConnectionsAndExitsZero) {
    const std::filesystem::path config = temp_.path() / "service.conf";
    std::ofstream(config) << "listen = 127.0.0.1:0\nthreads = 2\n";
    // Leaves the file readable by its owner alone, whatever the umask. The last check of this test
    // relies on it: the log must then hold no warning that others can read the file.
    std::filesystem::permissions(config, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ServiceProcess process({"--config", config.string()}, environment(), logFile("term"));
    const std::uint16_t port = process.waitForPort();
    ASSERT_NE(port, 0) << process.log();
    // Stays in scope until the process has exited, so its connection is not closed from this side.
    // A shutdown that waited for clients to leave would run past the five seconds allowed below.
    HttpClient client(port, kCredential);
    ASSERT_TRUE(client.post(endpoints::devkey.path, RequestJson().text("game", kGame).str()).succeeded());
    process.signal(SIGTERM);
    EXPECT_EQ(process.waitForExit(std::chrono::seconds(5)), 0) << process.log();
    const std::string log = process.log();
    EXPECT_NE(log.find("devkey 200 success"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("can be read by others"), std::string::npos);
}

// Each client posts the scores 1, 2, 3 and so on, one at a time, so the last one answered tells
// what the database must at least hold for that device after the restart.
TEST_F(ProgramTest, ASigkillDuringBackupsLosesNoneThatWereAnswered) {
    constexpr int kClients = 4;
    // Both processes get these same arguments and so open the same database file. The port is 0
    // each time and has to be asked for again after the restart.
    const std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--db", "sqlite:" + (temp_.path() / "kill.db").string()};
    std::vector<std::string> devices(kClients);
    // -1 stands for no backup answered. Each thread writes only its own element here and in
    // devices, so no lock is needed; the main thread reads them after the join.
    std::vector<int> acknowledged(kClients, -1);
    {
        ServiceProcess process(arguments, environment(), logFile("before"));
        const std::uint16_t port = process.waitForPort();
        ASSERT_NE(port, 0) << process.log();
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            // c is captured by value because the loop changes it while the threads run. The rest
            // is captured by reference, which holds because the threads are joined before the
            // block ends.
            threads.emplace_back([&, c] {
                HttpClient client(port, kCredential);
                devices[c] = client.post(endpoints::devkey.path, RequestJson().text("game", kGame).str()).text("devid");
                // The bound only keeps the loop finite; the expected end is the first request that
                // fails once the process is killed.
                for (int score = 1; score < 1'000'000; ++score) {
                    const HttpResult reply = client.post(
                        endpoints::backup.path, RequestJson().text("game", kGame).text("did", devices[c]).text("name", "dev" + std::to_string(c))
                                                    .text("city", "").text("cont", "").text("data", "ZGF0YQ==").number("scr", score).str());
                    if (!reply.succeeded()) return;  // the service is gone
                    // Recorded only after a success was read, so the number never runs ahead of
                    // what the service has confirmed.
                    acknowledged[c] = score;
                }
            });
        }
        // Gives the clients half a second to build up a stream of backups, so that the kill falls
        // while they are still sending.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        process.signal(SIGKILL);
        // Death by a signal is reported as the negative signal number, which tells it from an
        // ordinary exit code. The join comes after the kill, since the clients stop only when
        // their requests fail.
        EXPECT_EQ(process.waitForExit(), -SIGKILL);
        for (std::thread& thread : threads) thread.join();
    }
    // SIGKILL leaves no chance to close the database, so this start also shows that the file can
    // be opened as it was left.
    ServiceProcess again(arguments, environment(), logFile("after"));
    const std::uint16_t port = again.waitForPort();
    ASSERT_NE(port, 0) << again.log();
    HttpClient client(port, kCredential);
    for (int c = 0; c < kClients; ++c) {
        // Guards against an empty success: with hardly any backups answered, the comparisons below
        // would prove nothing.
        ASSERT_GT(acknowledged[c], 10) << "too few backups before the kill to tell anything";
        const HttpResult board = client.post(endpoints::topscores.path, RequestJson().text("game", kGame).text("report", "all")
                                                                           .text("did", devices[c]).integer("count", 1)
                                                                           .integer("asc", 0).integer("cat", 2).str());
        // The device's own best is what counts: the players ahead of it prove it is on the board.
        EXPECT_FALSE(board.text("rank").empty()) << board.body;
        // Asks for as many entries as there are clients, the only devices in this database, so
        // each one fits in the list whatever its place.
        const HttpResult top = client.post(endpoints::topscores.path, RequestJson().text("game", kGame).text("report", "all")
                                                                         .text("did", devices[c]).integer("count", kClients)
                                                                         .integer("asc", 0).integer("cat", 1).str());
        rapidjson::Document document;
        document.Parse(top.body.c_str());
        ASSERT_TRUE(document.IsObject() && document["list"].IsArray()) << top.body;
        // Stays -1 if the device is not listed, which fails the comparison below because more than
        // 10 backups were acknowledged.
        double best = -1;
        for (const auto& entry : document["list"].GetArray()) {
            // Matches the name the client sent with its backups, "dev0" to "dev3". The score
            // arrives as text and is converted for the comparison.
            if (std::string(entry["name"].GetString()) == "dev" + std::to_string(c)) best = std::stod(entry["scr"].GetString());
        }
        EXPECT_GE(best, acknowledged[c]) << "device " << c;
        // If 120 was the last score answered, 121 may have been stored without its answer
        // arriving, but 122 was never sent. The board must therefore show 120 or 121.
        EXPECT_LE(best, acknowledged[c] + 1) << "device " << c;  // at most the one in flight at the kill
    }
}

}  // namespace
}  // namespace servicetest
