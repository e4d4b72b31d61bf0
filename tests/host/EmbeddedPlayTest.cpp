// The desktop game online out of the box: `zorbolt --headless --bridge desktop` with no service
// configured starts its own service on loopback, and a player signs up, logs in, posts a score
// and finds it on every board, backs up, edits the profile and asks for the password, which
// lands in the service's outbox. A second start finds the account and the board again. Also:
// a service that cannot start leaves the online screens failing as they do offline, and the
// script-answered bridges never start one.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/DumpQuery.h"
#include "support/OnlineScreens.h"
#include "support/PlayerScript.h"
#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

constexpr float kBest = 4321;
const std::string kBoardRow = "1.|4321|Ada|Paris / France";

// Everything a player does online on one device, in one run.
PlayerScript embeddedFlow() {
    PlayerScript s;
    openLeaderboard(s).dump("submit");
    signUp(s, "Ada", "secret1", "Ada@example.org");
    // One character short of the password first, then the rest of it.
    logIn(s, "Ada", "secret").dump("wrong-password");
    s.type(spot::passwordBox, "1").tap(spot::loginButton).wait(kServiceWait).dump("logged-in").store("logged-in-store");

    postAndSeeTheBoards(s);
    s.tap(spot::submitTab).tap(spot::backupScore).wait(kServiceWait).dump("backed-up");

    // The profile editor is reached through a login of its own, from the logged-out screen.
    s.tap(spot::logout).tap(spot::login);
    s.type(spot::userBox, "Ada").type(spot::passwordBox, "secret1").tap(spot::modifyProfile).wait(kServiceWait);
    s.dump("profile-shown");
    s.type(spot::profileName, "line").type(spot::profileCity, "Paris").type(spot::profileCountry, "France");
    s.tap(spot::profileModify).wait(kServiceWait).dump("profile-updated").tap(spot::profileClose).tap(spot::loginClose);
    // The update sent no password: the old one still logs in.
    s.tap(spot::login);
    logIn(s, "Ada", "secret1").dump("logged-in-again");
    s.tap(spot::syncProfile).wait(kServiceWait).dump("synced");

    s.tap(spot::logout).tap(spot::login).tap(spot::forgotPassword);
    s.type(spot::recoverEmail, "Ada@example.org").tap(spot::recoverPassword).wait(kServiceWait).dump("recovered");
    s.tap(spot::recoverClose).tap(spot::loginClose);
    return s.line("journal @/journal.txt");
}

// A second start on the same data directory: the account and the board are still there.
PlayerScript restartFlow() {
    PlayerScript s;
    openLeaderboard(s).tap(spot::login);
    logIn(s, "Ada", "secret1").dump("restart-logged-in");
    return s.tap(spot::allTimeTab).wait(kServiceWait).dump("restart-alltime");
}

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

std::string boxText(const rapidjson::Document& dump, const std::string& placeholder) {
    const dumpq::Node* box = nullptr;
    dumpq::visit(dump["scene"], [&](const dumpq::Node& n, bool shown) {
        if (shown && dumpq::type(n) == "EditBox" && dumpq::field(n, "placeholder") == placeholder) box = &n;
    });
    return box ? dumpq::text(*box) : "(no box \"" + placeholder + "\")";
}

class EmbeddedPlay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = std::make_unique<ProgramRun>();
        seedBestHeight(run_->path("data"), kBest);
        script_ = std::make_unique<PlayerScript>(embeddedFlow());
        status_ = run_->run(script_->text(), "--bridge desktop --seed 5");
        stderr_ = run_->read("stderr");
        secrets_ = run_->read("data/service/secrets.conf");
    }
    static void TearDownTestSuite() {
        run_.reset();
        script_.reset();
    }
    void SetUp() override { ASSERT_EQ(status_, 0) << stderr_; }

    static rapidjson::Document dump(const std::string& name) {
        rapidjson::Document d = run_->json(name + ".json");
        if (!d.IsObject() || !d.HasMember("scene")) {
            ADD_FAILURE() << "no dump " << name;
            d.Parse(R"({"scene":{"type":"Scene","visible":true,"children":[]}})");
        }
        return d;
    }
    static bool shows(const std::string& dumpName, const std::string& text) {
        return dumpq::showsText(dump(dumpName)["scene"], text);
    }

    static std::unique_ptr<ProgramRun> run_;
    static std::unique_ptr<PlayerScript> script_;
    static int status_;
    static std::string stderr_;
    static std::string secrets_;
};

std::unique_ptr<ProgramRun> EmbeddedPlay::run_;
std::unique_ptr<PlayerScript> EmbeddedPlay::script_;
int EmbeddedPlay::status_ = -1;
std::string EmbeddedPlay::stderr_;
std::string EmbeddedPlay::secrets_;

TEST_F(EmbeddedPlay, EveryTapReachesWhatItMeans) {
    for (const std::string& miss : script_->missedTaps(*run_)) ADD_FAILURE() << miss;
}

TEST_F(EmbeddedPlay, SignUpThenLoginWithTheWrongAndTheRightPassword) {
    EXPECT_TRUE(shows("signed-up", "Account created successfully!"));
    EXPECT_TRUE(shows("wrong-password", "User name or Password incorrect!"));

    const rapidjson::Document loggedIn = dump("logged-in");
    EXPECT_EQ(dumpq::ofType(loggedIn["scene"], "LoginDialog"), nullptr) << "a successful login closes the dialog";
    EXPECT_TRUE(dumpq::showsText(loggedIn["scene"], "Logout"));
    const rapidjson::Document store = run_->json("logged-in-store.json");
    ASSERT_TRUE(store.IsObject());
    EXPECT_STREQ(store["uid"].GetString(), "Ada");
    EXPECT_GE(std::string(store["pid"].GetString()).size(), 16u) << "the service's private player id";
    EXPECT_FALSE(std::string(store["devid"].GetString()).empty()) << "the device key fetched at start-up";
}

TEST_F(EmbeddedPlay, APostedScoreIsOnEveryBoardWithItsRank) {
    EXPECT_TRUE(shows("posted", "Score backedup Successfully!"));
    for (const char* board : {"today", "week", "alltime"}) {
        SCOPED_TRACE(board);
        const rapidjson::Document d = dump(board);
        EXPECT_EQ(dumpq::tableRows(d["scene"]), std::vector<std::string>{kBoardRow});
        EXPECT_TRUE(dumpq::showsText(d["scene"], "MY RANK: 1"));
        EXPECT_FALSE(dumpq::showsText(d["scene"], "Error! while retrieving list"));
    }
    // Nobody is ahead of the only player.
    const rapidjson::Document ahead = dump("ahead");
    EXPECT_TRUE(dumpq::tableRows(ahead["scene"]).empty());
    EXPECT_FALSE(dumpq::showsText(ahead["scene"], "Error! while retrieving list"));
}

TEST_F(EmbeddedPlay, BackupAndTheProfileReadAndUpdatedKeepingThePassword) {
    EXPECT_TRUE(shows("backed-up", "Score backedup Successfully!"));

    const rapidjson::Document shown = dump("profile-shown");
    EXPECT_EQ(boxText(shown, "Enter Display Name"), "Ada");
    EXPECT_EQ(boxText(shown, "Enter Emailid"), "Ada@example.org");
    EXPECT_EQ(boxText(shown, "New Password (optional)"), "") << "the service never sends a password back";
    EXPECT_TRUE(shows("profile-updated", "Updated successfully!"));

    EXPECT_TRUE(shows("logged-in-again", "Logout"));
    const rapidjson::Document synced = dump("synced");
    EXPECT_TRUE(dumpq::showsText(synced["scene"], "Successfully fetched profile data!"));
    EXPECT_EQ(boxText(synced, "Enter name"), "Adaline");
    EXPECT_EQ(boxText(synced, "Enter City"), "Paris");
    EXPECT_EQ(boxText(synced, "Enter Country"), "France");
}

TEST_F(EmbeddedPlay, PasswordRecoveryLandsInTheOutbox) {
    // The built-in service sends no mail: the player is told, on screen and on the terminal,
    // which folder it is in.
    const std::string folder = fs::path(run_->path("data/service/outbox")).string();
    EXPECT_TRUE(shows("recovered", "Password has been send to the registered email id\nThe mail is in " + folder));
    EXPECT_NE(stderr_.find("the password mail is in " + folder), std::string::npos) << stderr_;
    std::vector<fs::path> mails;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(run_->path("data/service/outbox"), ec))
        mails.push_back(entry.path());
    ASSERT_EQ(mails.size(), 1u) << "one mail for one request";
    std::ifstream in(mails.front());
    std::stringstream mail;
    mail << in.rdbuf();
    EXPECT_NE(mail.str().find("Ada@example.org"), std::string::npos) << mail.str();
}

TEST_F(EmbeddedPlay, TheServiceKeepsItsFilesPrivateAndNoSecretInTheLog) {
    EXPECT_EQ(modeOf(run_->path("data/service")), 0700u);
    EXPECT_EQ(modeOf(run_->path("data/service/secrets.conf")), 0600u);
    const std::string journal = run_->read("journal.txt");
    ASSERT_FALSE(journal.empty());
    std::istringstream lines(secrets_);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::string value = line.substr(line.find('=') + 2);
        ASSERT_GE(value.size(), 40u) << line;
        EXPECT_EQ(journal.find(value), std::string::npos) << "a secret is in the journal";
        EXPECT_EQ(stderr_.find(value), std::string::npos) << "a secret is on standard error";
    }
    for (const char* secret : {"secret1", "example.org"}) {
        EXPECT_EQ(journal.find(secret), std::string::npos) << secret;
        EXPECT_EQ(stderr_.find(secret), std::string::npos) << secret;
    }
}

TEST_F(EmbeddedPlay, ASecondStartFindsTheAccountTheBoardAndTheSameSecrets) {
    const PlayerScript again = restartFlow();
    ASSERT_EQ(run_->run(again.text(), "--bridge desktop --seed 6"), 0) << run_->read("stderr");
    for (const std::string& miss : again.missedTaps(*run_)) ADD_FAILURE() << miss;
    EXPECT_TRUE(shows("restart-logged-in", "Logout"));
    const rapidjson::Document board = dump("restart-alltime");
    EXPECT_EQ(dumpq::tableRows(board["scene"]), std::vector<std::string>{kBoardRow});
    EXPECT_TRUE(dumpq::showsText(board["scene"], "MY RANK: 1"));
    EXPECT_EQ(run_->read("data/service/secrets.conf"), secrets_);
}

// The desktop bridge with a service that cannot start (its folder is taken by a file): the
// game plays on, says why on standard error, and its online screens fail as they do offline.
TEST(EmbeddedService, ThatCannotStartLeavesTheOnlineScreensFailing) {
    ProgramRun run;
    fs::create_directories(run.path("data"));
    std::ofstream(run.path("data/service")) << "not a folder";
    const PlayerScript s = triedOnline();
    ASSERT_EQ(run.run(s.text(), "--bridge desktop --seed 5"), 0) << run.read("stderr");
    for (const std::string& miss : s.missedTaps(run)) ADD_FAILURE() << miss;
    EXPECT_NE(run.read("stderr").find("the embedded online service did not start"), std::string::npos)
        << run.read("stderr");
    expectOnlineFailures(run, "The online service is not configured");
    // Without the service there are no key texts either: said at start and under the message.
    EXPECT_NE(run.read("stderr").find("key.modulus and key.delement are not configured"), std::string::npos);
    EXPECT_TRUE(dumpq::showsText(run.json("login.json")["scene"],
                                 "Error! while aurhentication, please re-try after some time\n"
                                 "The online service is not configured\nAccount keys are not configured"));
}

// What a player gets from the README's play command: a window, no options, and the board
// already holding the best height that the start-up posted. Skips where xvfb-run is missing;
// leak checks stay off, as for every window run (the display's libraries keep memory to the end).
TEST(EmbeddedService, AGameInAWindowPlaysOnlineWithNoOptions) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    ProgramRun run;
    seedBestHeight(run.path("data"), kBest);
    PlayerScript s;
    openLeaderboard(s).tap(spot::allTimeTab).wait(kServiceWait).dump("alltime");
    ASSERT_EQ(run.runInWindow("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" xvfb-run -a", s.text(),
                              "--seed 5"),
              0)
        << run.read("stderr");
    for (const std::string& miss : s.missedTaps(run)) ADD_FAILURE() << miss;
    const rapidjson::Document board = run.json("alltime.json");
    // No name was given: the service lists the player under its neutral name.
    EXPECT_EQ(dumpq::tableRows(board["scene"]), std::vector<std::string>{"1.|4321|Player| / "});
    EXPECT_TRUE(dumpq::showsText(board["scene"], "MY RANK: 1"));
}

// Scripts that answer the requests themselves never start a service.
TEST(EmbeddedService, IsNotStartedWhenTheScriptOrNobodyAnswers) {
    for (const char* bridge : {"record", "none"}) {
        SCOPED_TRACE(bridge);
        ProgramRun run;
        PlayerScript s;
        openLeaderboard(s);
        ASSERT_EQ(run.run(s.text(), std::string("--bridge ") + bridge + " --seed 5"), 0) << run.read("stderr");
        EXPECT_FALSE(fs::exists(run.path("data/service")));
    }
}

}  // namespace
