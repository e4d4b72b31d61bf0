// Games that share one `zorbolt-service`, as friends do: the service runs on its own on loopback,
// three players are already on its boards, and a game pointed at it by service.url signs up,
// posts a score that takes its place among theirs on every board, and backs up; a second device
// logs in to the same account and restores that score. Over TLS, a game that trusts the
// service's certificate plays and one that does not refuses it. A game with the wrong
// credential, or with no service where its address points, shows the screens' failure messages.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "host/desktop/EmbeddedSecrets.h"
#include "support/DumpQuery.h"
#include "support/OnlineScreens.h"
#include "support/PlayerScript.h"
#include "support/ProgramRun.h"
#include "support/RunningService.h"

namespace {

namespace fs = std::filesystem;

// Fresh secrets, made as the desktop game makes its own.
ServiceSecrets freshSecrets() {
    // The name must be a writable array, because mkdtemp replaces the X's in place with the folder
    // it made.
    char pattern[] = "/tmp/zorbolt-shared-secrets-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return {};
    host::EmbeddedSecrets made;
    std::string error;
    // The folder is new, so there is nothing to load and the secrets are made afresh. Two calls
    // therefore give different credentials, which the wrong-credential case relies on.
    host::EmbeddedSecrets::loadOrMake(fs::path(pattern) / "service", made, error);
    // The files can go at once, since the returned strings are what the callers use.
    fs::remove_all(pattern);
    return {made.credential, made.keyModulus, made.keyDelement};
}

// The device's own settings file, pointing the game at a service (and trusting caFile).
void pointGameAt(const ProgramRun& run, const std::string& url, const ServiceSecrets& secrets,
                 const fs::path& caFile = {}) {
    // Opening a file for writing does not create its folder, so the folder comes first.
    fs::create_directories(run.path("data"));
    // The stream is a temporary that closes at the end of this statement, so the settings are on
    // disk before the caller starts the game. Without a caFile the last setting is written with an
    // empty value.
    std::ofstream(run.path("data/zorbolt.conf")) << "service.url = " << url << "\nservice.credential = "
                                                 << secrets.credential << "\nkey.modulus = " << secrets.keyModulus
                                                 << "\nkey.delement = " << secrets.keyDelement
                                                 << "\nservice.ca_file = " << caFile.string() << "\n";
}

// Another player's game, registered and posted straight over HTTP.
bool postPlayer(const RunningService& service, const char* name, const char* city, const char* country, int best) {
    // Posting takes two requests: the first obtains a device id, and the second sends the score
    // under that id.
    const std::string did = service.post("/Score.svc/Rest/devid", R"({"game":"zorbo"})").text("devid");
    // The values are pasted in unescaped, so a name or place must not contain a quote or a
    // backslash.
    const std::string body = std::string(R"({"game":"zorbo","did":")") + did + R"(","name":")" + name +
                             R"(","city":")" + city + R"(","cont":")" + country + R"(","data":"","scr":)" +
                             std::to_string(best) + "}";
    // An empty id means the first request failed, and then no score is sent.
    return !did.empty() && service.post("/Score.svc/Rest/backup", body).succeeded();
}

// Rows read "rank|score|name|city / country". The first device's 4321 falls between 5000 and 3000,
// hence rank 3. The same rows are expected on the today and week boards, as the scores are all
// posted during this suite.
const std::vector<std::string> kAllTime = {"1.|6000|Bo|Rome / Italy", "2.|5000|Cy|Oslo / Norway",
                                           "3.|4321|Ada|Paris / France", "4.|3000|Di|Lima / Peru"};

// The account is made before the login, and the score is posted before the backup. Dumps that the
// tests read but that are not taken here, such as "signed-up" and "ahead", come from the helper
// steps.
PlayerScript firstDevice() {
    PlayerScript s;
    openLeaderboard(s);
    signUp(s, "Ada", "secret1", "Ada@example.org");
    logIn(s, "Ada", "secret1").dump("logged-in");
    postAndSeeTheBoards(s);
    // The wait gives the service time to answer, so the dump shows the outcome of the backup.
    return s.tap(spot::submitTab).tap(spot::backupScore).wait(kServiceWait).dump("backed-up");
}

// This device goes straight to the login because the first device has already made the account.
// The "before" dump is taken ahead of that, to record the score it starts with.
PlayerScript secondDevice() {
    PlayerScript s;
    openLeaderboard(s).dump("before").tap(spot::login);
    logIn(s, "Ada", "secret1").dump("logged-in");
    // The dump captures what the screen shows and the store what the game has saved; the restore
    // is checked in both.
    return s.tap(spot::restoreScore).wait(kServiceWait).dump("restored").store("restored-store");
}

// Starts one service and plays both devices once for the whole suite; the tests then only read the
// recorded dumps, stores and exit statuses, so they do not depend on each other's order.
class SharedService : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service_ = std::make_unique<RunningService>(freshSecrets());
        // Leaves the runs and scripts null. SetUp then fails on the service check before it
        // touches them.
        if (!service_->running()) return;
        others_ = postPlayer(*service_, "Bo", "Rome", "Italy", 6000) &&
                  postPlayer(*service_, "Cy", "Oslo", "Norway", 5000) &&
                  postPlayer(*service_, "Di", "Lima", "Peru", 3000);
        first_ = std::make_unique<ProgramRun>();
        second_ = std::make_unique<ProgramRun>();
        for (ProgramRun* device : {first_.get(), second_.get()})
            pointGameAt(*device, service_->url(), service_->secrets());
        // Only the first device is given a best height. The second starts without one, so a 4321
        // seen there must have come through the service.
        seedBestHeight(first_->path("data"), 4321);
        firstScript_ = std::make_unique<PlayerScript>(firstDevice());
        secondScript_ = std::make_unique<PlayerScript>(secondDevice());
        // The order matters: the second device logs in to the account and restores the backup that
        // this first run creates.
        firstStatus_ = first_->run(firstScript_->text(), "--bridge desktop --seed 5");
        secondStatus_ = second_->run(secondScript_->text(), "--bridge desktop --seed 5");
    }
    // The statics would otherwise live until the program exits. The runs are released before the
    // service they were pointed at.
    static void TearDownTestSuite() {
        first_.reset();
        second_.reset();
        firstScript_.reset();
        secondScript_.reset();
        service_.reset();
    }
    // A fatal failure here skips the test body. The checks follow the order of the setup, so the
    // earliest cause is reported, with the log or error output that explains it.
    void SetUp() override {
        ASSERT_TRUE(service_->running()) << service_->log();
        ASSERT_TRUE(others_) << service_->log();
        ASSERT_EQ(firstStatus_, 0) << first_->read("stderr");
        ASSERT_EQ(secondStatus_, 0) << second_->read("stderr");
    }

    static bool shows(const ProgramRun& run, const std::string& dumpName, const std::string& text) {
        // The parsed dump is a temporary that lives until the end of this full expression, long
        // enough for the search through its scene.
        return dumpq::showsText(run.json(dumpName + ".json")["scene"], text);
    }
    static std::vector<std::string> rows(const ProgramRun& run, const std::string& dumpName) {
        return dumpq::tableRows(run.json(dumpName + ".json")["scene"]);
    }

    static std::unique_ptr<RunningService> service_;
    static bool others_;
    static std::unique_ptr<ProgramRun> first_, second_;
    static std::unique_ptr<PlayerScript> firstScript_, secondScript_;
    static int firstStatus_, secondStatus_;
};

std::unique_ptr<RunningService> SharedService::service_;
bool SharedService::others_ = false;
std::unique_ptr<ProgramRun> SharedService::first_, SharedService::second_;
std::unique_ptr<PlayerScript> SharedService::firstScript_, SharedService::secondScript_;
// The statuses start at -1 so that a run that never happened cannot pass for a success, which is
// 0.
int SharedService::firstStatus_ = -1, SharedService::secondStatus_ = -1;

TEST_F(SharedService, EveryTapReachesWhatItMeans) {
    // These failures are not fatal, so one run of the test lists the missed taps of both devices.
    for (const std::string& miss : firstScript_->missedTaps(*first_)) ADD_FAILURE() << "first device " << miss;
    for (const std::string& miss : secondScript_->missedTaps(*second_)) ADD_FAILURE() << "second device " << miss;
}

TEST_F(SharedService, APostedScoreTakesItsPlaceOnEveryBoard) {
    EXPECT_TRUE(shows(*first_, "signed-up", "Account created successfully!"));
    EXPECT_TRUE(shows(*first_, "logged-in", "Logout"));
    EXPECT_TRUE(shows(*first_, "posted", "Score backedup Successfully!"));
    for (const char* board : {"today", "week", "alltime"}) {
        SCOPED_TRACE(board);
        EXPECT_EQ(rows(*first_, board), kAllTime);
        EXPECT_TRUE(shows(*first_, board, "MY RANK: 3"));
    }
}

TEST_F(SharedService, AheadPlayersAreThoseJustAboveTheDevice) {
    // For "1.|6000|Bo|Rome / Italy" the inner find gives the bar at 2, the outer one the bar at 7,
    // and the text from 8 is "Bo|Rome / Italy".
    std::vector<std::string> names;
    // A row is "rank|score|name|city / country": the name and the place tell the players apart.
    for (const std::string& row : rows(*first_, "ahead"))
        names.push_back(row.substr(row.find('|', row.find('|') + 1) + 1));
    // Sorting makes the check independent of the order in which the board lists the two players.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Bo|Rome / Italy", "Cy|Oslo / Norway"}));
    EXPECT_TRUE(shows(*first_, "ahead", "MY RANK: 3"));
}

TEST_F(SharedService, ASecondDeviceRestoresTheBackupOfTheSameAccount) {
    EXPECT_TRUE(shows(*first_, "backed-up", "Score backedup Successfully!"));
    // The zero here is what makes the 4321 below proof of a restore.
    EXPECT_TRUE(shows(*second_, "before", "My Score:     0"));
    EXPECT_TRUE(shows(*second_, "logged-in", "Logout"));
    EXPECT_TRUE(shows(*second_, "restored", "Score restored Successfully!"));
    EXPECT_TRUE(shows(*second_, "restored", "My Score:     4321"));
    const rapidjson::Document store = second_->json("restored-store.json");
    // Fatal, because reading a missing member from the document is not allowed.
    ASSERT_TRUE(store.IsObject() && store.HasMember("nBestScore"));
    EXPECT_EQ(store["nBestScore"].GetDouble(), 4321);
}

// A service for friends over TLS, from a certificate of its own: a game that trusts it
// (service.ca_file) plays on it; one that does not refuses to talk to it.
TEST(SharedServiceOverTls, AGameThatTrustsItsCertificatePlaysAndOneThatDoesNotFails) {
    // This service has its own empty boards, separate from the suite's, so the player below is
    // alone on them at rank 1.
    RunningService service(freshSecrets(), RunningService::Transport::tls);
    // If the service came up without TLS, the rest would prove nothing about certificates.
    ASSERT_TRUE(service.running() && service.tls()) << service.log();

    ProgramRun trusting;
    pointGameAt(trusting, service.url(), service.secrets(), service.certificate());
    seedBestHeight(trusting.path("data"), 4321);
    PlayerScript s;
    openLeaderboard(s);
    signUp(s, "Ada", "secret1", "Ada@example.org");
    logIn(s, "Ada", "secret1").dump("logged-in");
    s.tap(spot::allTimeTab).wait(kServiceWait).dump("alltime");
    ASSERT_EQ(trusting.run(s.text(), "--bridge desktop --seed 5"), 0) << trusting.read("stderr");
    for (const std::string& miss : s.missedTaps(trusting)) ADD_FAILURE() << miss;
    EXPECT_TRUE(dumpq::showsText(trusting.json("signed-up.json")["scene"], "Account created successfully!"));
    EXPECT_TRUE(dumpq::showsText(trusting.json("logged-in.json")["scene"], "Logout"));
    // The row carries the name "Player" rather than the account's "Ada", and an empty city and
    // country leave just the " / " between them.
    EXPECT_EQ(dumpq::tableRows(trusting.json("alltime.json")["scene"]), std::vector<std::string>{"1.|4321|Player| / "});

    // A separate run with its own data folder, so nothing the trusting game saved carries over.
    // Its settings differ in leaving the certificate out.
    ProgramRun doubting;
    pointGameAt(doubting, service.url(), service.secrets());
    const PlayerScript tried = triedOnline();
    // The game must still exit with 0: a refused connection is shown on its screens and does not
    // end the program.
    ASSERT_EQ(doubting.run(tried.text(), "--bridge desktop --seed 5"), 0) << doubting.read("stderr");
    expectOnlineFailures(doubting, "The online service's certificate could not be verified");
    EXPECT_NE(doubting.read("stderr").find("certificate"), std::string::npos) << doubting.read("stderr");
}

// A port where nothing listens: taken from the system and given back at once.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0, which asks the system to choose a free one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // After a successful bind, getsockname overwrites the address with the port actually chosen.
    // The socket never listens, so it accepts no connections even while open.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    ::close(fd);
    // The port is stored in network byte order and must be converted; a fixed port stands in when
    // none could be bound.
    return bound ? ntohs(address.sin_port) : 9;
}

TEST(SharedServiceFailures, AWrongCredentialOrNoServiceShowsTheFailureMessages) {
    RunningService service(freshSecrets());
    ASSERT_TRUE(service.running()) << service.log();
    // A copy that differs from the service's own secrets in the credential alone, so a 401 can be
    // put down to that and not to the keys.
    ServiceSecrets wrong = service.secrets();
    wrong.credential = freshSecrets().credential;
    const struct {
        const char* what;
        std::string url;
        ServiceSecrets secrets;
        const char* reason;
    } cases[] = {
        {"wrong credential", service.url(), wrong, "The service answered with HTTP status 401"},
        {"service down", "http://127.0.0.1:" + std::to_string(closedPort()), service.secrets(),
         "Could not reach the online service"},
    };
    const PlayerScript s = triedOnline();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new run for each case gives it a data folder of its own, with its own settings file.
        ProgramRun run;
        pointGameAt(run, c.url, c.secrets);
        ASSERT_EQ(run.run(s.text(), "--bridge desktop --seed 5"), 0) << run.read("stderr");
        for (const std::string& miss : s.missedTaps(run)) ADD_FAILURE() << miss;
        expectOnlineFailures(run, c.reason);
        EXPECT_FALSE(fs::exists(run.path("data/service"))) << "a configured service is used, none started";
    }
    // The 401 must also appear in the service's own log, which shows that the request reached it
    // and was turned down there.
    EXPECT_NE(service.log().find("401"), std::string::npos) << "the service refused the wrong credential";
}

}  // namespace
