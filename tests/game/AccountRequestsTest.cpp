// The five account requests on the wire (command, path, body, ciphered members and the order
// of the cipher's arguments) and the login dialog's handling of login replies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/AccountFixture.h"
#include "game/scores/LeaderboardScene.h"

namespace {

// Exercises the account requests from two sides: by calling the dialog's static functions
// directly, and by typing into the dialog and tapping its captions. Outgoing text passes through
// Encrypt into ExecuteRequest, and the tests read both calls back from the journal. For the
// answer, reply() feeds a body in under a tag, and the tests then check the dialog, the player
// record, the posted events and the observer count. A login reply has an effect while a dialog is
// subscribed, so the tests press a button before they reply.
class AccountRequestsTest : public AccountFixture {};

struct RequestCase {
    // Printed when a comparison fails, to tell which request broke.
    const char* name;
    // Held as a callable so that the request goes out inside the loop, after the journal has been
    // cleared.
    std::function<void()> send;
    // Compared with the journal line as text, so quotes are escaped once per level: the password
    // pw"1 has \" in the JSON body, and that becomes \\\" once the body is itself a string in the
    // journal's array.
    std::string expected;  // [path, body, command]
};

// Comparing whole lines pins the member order as well as the values, and shows which members stay
// plain: name, pid, city, cont and type carry no "enc:" prefix.
TEST_F(AccountRequestsTest, EveryRequestCarriesItsPathBodyAndTag) {
    const std::vector<RequestCase> cases = {
        {"login", [] { LoginDialog::isValid("Zed42", "pw\"1"); },
         R"(["/users.svc/Rest/valid1","{\"uid\":\"enc:Zed42\",\"pass\":\"enc:pw\\\"1\"}","login"])"},
        {"account", [] { LoginDialog::createAccount("Zed Z", "Zed42", "z@x.org", "pw", 1); },
         R"(["/users.svc/Rest/account1","{\"name\":\"Zed Z\",\"email\":\"enc:z@x.org\",\"uid\":\"enc:Zed42\",)"
         R"(\"pass\":\"enc:pw\",\"type\":1}","account"])"},
        {"pwdreset", [] { LoginDialog::recoverPwd("z@x.org"); },
         R"(["/users.svc/Rest/password1","{\"email\":\"enc:z@x.org\"}","pwdreset"])"},
        {"profile", [] { LoginDialog::getProfile("42"); },
         R"(["/users.svc/Rest/profile1","{\"pid\":\"42\"}","profile"])"},
        {"updateprofile", [] { LoginDialog::updateProfile("42", "Zed", "z@x.org", "pw", "Oslo", "Norway"); },
         R"(["/users.svc/Rest/updateprofile1","{\"name\":\"Zed\",\"email\":\"enc:z@x.org\",\"pid\":\"42\",)"
         R"(\"pass\":\"enc:pw\",\"city\":\"Oslo\",\"cont\":\"Norway\"}","updateprofile"])"},
    };
    for (const RequestCase& c : cases) {
        // Without this the second case would also find the first case's request, and the
        // one-element comparison would fail.
        clearJournal();
        c.send();
        EXPECT_EQ(requests(), std::vector<std::string>{c.expected}) << c.name;
    }
}

TEST_F(AccountRequestsTest, TheCipherGetsTheTextThenModulusThenDelementInMemberOrder) {
    std::vector<std::vector<std::string>> encrypted;
    // Replaces the fixture's Encrypt for this test. The handler keeps a reference to the local
    // vector, so it must not be called once the test body has returned.
    ASSERT_TRUE(part_->define("Encrypt", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                              [&encrypted](std::span<const host::JavaValue> args) {
                                  encrypted.push_back({host::textOf(args[0]), host::textOf(args[1]), host::textOf(args[2])});
                                  return host::JavaValue(std::string());  // the cipher failed
                              }));
    LoginDialog::createAccount("Zed", "Zed42", "z@x.org", "pw", 1);
    LoginDialog::updateProfile("42", "Zed", "y@x.org", "pw2", "", "");
    LoginDialog::isValid("Zed42", "pw3");

    // Three texts come from createAccount, two from updateProfile and two from isValid. The email
    // is ciphered before the uid, and the empty city and country never reach the cipher.
    const std::vector<std::string> plains = {"z@x.org", "Zed42", "pw", "y@x.org", "pw2", "Zed42", "pw3"};
    // Must stop the test on a mismatch, because the loop below indexes encrypted by the length of
    // plains.
    ASSERT_EQ(encrypted.size(), plains.size());
    for (std::size_t i = 0; i < plains.size(); ++i) {
        EXPECT_EQ(encrypted[i][0], plains[i]) << i;
        // The two keys are filled with different letters, so swapped arguments would show up here
        // and in the next check.
        EXPECT_EQ(encrypted[i][1], std::string(88, 'M')) << i;
        EXPECT_EQ(encrypted[i][2], std::string(88, 'D')) << i;
    }
    // A failed cipher sends empty members.
    EXPECT_NE(requests().back().find(R"({\"uid\":\"\",\"pass\":\"\"})"), std::string::npos);
}

TEST_F(AccountRequestsTest, NoKeyTextReachesTheJournal) {
    LoginDialog::isValid("Zed42", "pw");
    for (const std::string& line : engine::Journal::instance().lines())
        EXPECT_EQ(line.find(std::string(88, 'M')), std::string::npos) << line;
    // The first Encrypt call is the one for the uid. Its text is journaled as it is, while both
    // key arguments appear as a placeholder.
    EXPECT_EQ(javaCalls("Encrypt").front(), R"(["Zed42","<key>","<key>"])");
}

// ---- login replies

class LoginReplyTest : public AccountFixture {
protected:
    // Returns with the request sent and no reply given yet. A successful reply closes the dialog,
    // so the returned pointer must not be used after one.
    LoginDialog* loginWith(const std::string& user, const std::string& password) {
        LoginDialog* dialog = openLogin();
        type(dialog->userBox, user);
        type(dialog->passwordBox, password);
        press(dialog, "Login");
        return dialog;
    }
};

TEST_F(LoginReplyTest, LoginButtonSendsTheTypedTextsCipheredAsTyped) {
    // The boxes' sentence capitalisation must not turn "alice" into "Alice" on a desktop keyboard.
    LoginDialog* dialog = loginWith("alice", "secret1");
    // Login leaves the mode at 1; Modify Profile sets 4, and the editor it leads to has 5.
    EXPECT_EQ(dialog->nMode, 1);
    EXPECT_TRUE(dialog->bObserving);
    EXPECT_EQ(requests(), std::vector<std::string>{
                              R"(["/users.svc/Rest/valid1","{\"uid\":\"enc:alice\",\"pass\":\"enc:secret1\"}","login"])"});
}

TEST_F(LoginReplyTest, SuccessStoresTheRecordPostsTheLoginAndCloses) {
    loginWith("Zed42", "secret1");
    reply("login", R"({"status":"success","valid":"yes","pid":"P-77"})");

    EXPECT_EQ(data->uid, "Zed42");  // as typed, not as ciphered
    // The typed password is not kept in the record, even after a successful login.
    EXPECT_EQ(data->pwd, "");
    EXPECT_EQ(data->pid, "P-77");
    // The checks on data come first; from here the test reads the record that restart() returns,
    // to show that uid and pid were saved and not merely set in memory.
    gameData* reloaded = record_.restart();
    EXPECT_EQ(reloaded->uid, "Zed42");
    EXPECT_EQ(reloaded->pid, "P-77");

    EXPECT_EQ(posts("userloggedin"), std::vector<std::string>{"1"});
    EXPECT_EQ(posts("enabledisbalelead"), std::vector<std::string>{"1"});
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(screen->bDialogShown);
    // The base count was taken in SetUp before a dialog existed, so equality means the dialog took
    // back its own subscriptions.
    EXPECT_EQ(engine::NotificationHub::instance().observerCount(), baseObservers);
}

struct FailedLogin {
    std::string body;
    const char* message;
};

// A status of exactly "success" without a valid of "yes" blames the name or password, even when
// valid is absent. A status in other case or of another type, an unreadable body, or a refused
// player id, such as one of 65 characters, gives the general error.
TEST_F(LoginReplyTest, FailuresShowTheirMessageInRedAndStoreNothing) {
    const FailedLogin cases[] = {
        {R"({"status":"success","valid":"no","pid":"P-1"})", "User name or Password incorrect!"},
        {R"({"status":"success","pid":"P-1"})", "User name or Password incorrect!"},
        {R"({"status":"error","valid":"yes","pid":"P-1"})", "Error! while aurhentication, please re-try after some time"},
        {R"({"status":"Success","valid":"yes","pid":"P-1"})", "Error! while aurhentication, please re-try after some time"},
        {R"({})", "Error! while aurhentication, please re-try after some time"},
        {"not json at all", "Error! while aurhentication, please re-try after some time"},
        {R"({"status":7,"valid":["yes"]})", "Error! while aurhentication, please re-try after some time"},
        // A player id the record could not keep whole and harmless fails the login.
        {R"({"status":"success","valid":"yes","pid":"P\u0000-1"})", "Error! while aurhentication, please re-try after some time"},
        {R"({"status":"success","valid":"yes","pid":"P\n1"})", "Error! while aurhentication, please re-try after some time"},
        {"{\"status\":\"success\",\"valid\":\"yes\",\"pid\":\"" + std::string(65, 'p') + "\"}",
         "Error! while aurhentication, please re-try after some time"},
    };
    LoginDialog* dialog = openLogin();
    type(dialog->userBox, "Zed42");
    type(dialog->passwordBox, "secret1");
    for (const FailedLogin& c : cases) {
        press(dialog, "Login");  // each reply answers a request of its own
        // Red left over from the previous case would satisfy the colour check, so the label is
        // turned green before each reply.
        dialog->messageLabel->setColor(engine::kGreen);
        reply("login", c.body);
        EXPECT_EQ(dialog->messageLabel->string(), c.message) << c.body;
        EXPECT_EQ(dialog->messageLabel->color(), engine::kRed) << c.body;
    }
    EXPECT_EQ(data->pid, "");
    EXPECT_EQ(data->uid, "");
    EXPECT_TRUE(posts("userloggedin").empty());
    EXPECT_EQ(dialogs().size(), 1u);
    EXPECT_TRUE(dialog->bObserving);  // stays subscribed until Close
}

TEST_F(LoginReplyTest, NoReplyOrAnotherDialogsReplyChangesNothing) {
    LoginDialog* dialog = loginWith("Zed42", "secret1");
    // A marker text set after the request went out, so that a change can come only from the
    // replies below.
    dialog->messageLabel->setString("before");
    reply("login", "");  // an empty body posts nothing
    // These bodies also say "success"; it is the tag that keeps them away from the login handling.
    reply("account", R"({"status":"success"})");
    reply("profile", R"({"status":"success","name":"N"})");
    reply("devkey", R"({"status":"success"})");
    EXPECT_EQ(dialog->messageLabel->string(), "before");
    EXPECT_EQ(dialogs().size(), 1u);
}

TEST_F(LoginReplyTest, CloseUnsubscribesAndFreesTheScreen) {
    LoginDialog* dialog = loginWith("Zed42", "secret1");
    ASSERT_TRUE(screen->bDialogShown);
    press(dialog, "Close");
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(screen->bDialogShown);
    EXPECT_EQ(posts("enabledisbalelead"), std::vector<std::string>{"1"});
    // Close posts "1" here, the opposite of the "0" posted when the profile editor opens.
    EXPECT_EQ(posts("enableDisableControls"), std::vector<std::string>{"1"});
    EXPECT_EQ(engine::NotificationHub::instance().observerCount(), baseObservers);
    reply("login", R"({"status":"success","valid":"yes","pid":"P-1"})");  // too late: nobody listens
    EXPECT_EQ(data->pid, "");
}

TEST_F(LoginReplyTest, ADialogThatGoesWithItsSceneLeavesNoObserver) {
    loginWith("Zed42", "secret1");
    engine::Director::instance().replaceScene(engine::Scene::create());
    // Lets the scene change finish before observers are counted. The old dialog and screen are not
    // touched after this point.
    frames(2);
    EXPECT_EQ(engine::NotificationHub::instance().observerCount(), baseObservers);
    reply("login", R"({"status":"success","valid":"yes","pid":"P-1"})");
    EXPECT_EQ(data->pid, "");
}

// ---- login on the way to the profile editor

class ProfileLoginTest : public AccountFixture {
protected:
    // The dialog hangs under the leaderboard and not under the screen, so the base class's
    // dialogs() and top() do not find it; tests use login and editor() instead. The journal is
    // cleared last, which leaves the tests with just the events they cause.
    void SetUp() override {
        AccountFixture::SetUp();
        LeaderboardScene::UIType = 3;  // an empty leaderboard screen, as parent
        leaderboard = LeaderboardScene::create();
        screen->addChild(leaderboard);
        login = LoginDialog::create()->getLoginLayer(true);
        login->showOver(leaderboard);
        frames(1);
        clearJournal();
    }
    void TearDown() override {
        // UIType is static and would carry over into later tests.
        LeaderboardScene::UIType = 0;
        AccountFixture::TearDown();
    }
    // Finds the dialog under the leaderboard that is not the login one; null until a profile login
    // has succeeded.
    LoginDialog* editor() const {
        for (engine::Node* child : leaderboard->children())
            if (auto* dialog = dynamic_cast<LoginDialog*>(child); dialog && dialog != login) return dialog;
        return nullptr;
    }
    void modifyProfileAs(const std::string& user, const std::string& password) {
        type(login->userBox, user);
        type(login->passwordBox, password);
        press(login, "Modify Profile");
    }

    LeaderboardScene* leaderboard = nullptr;
    LoginDialog* login = nullptr;
};

TEST_F(ProfileLoginTest, ModifyProfileSubscribesItselfAndSilencesTheLeaderboard) {
    // With the flag off, the subscription seen below must come from the Modify Profile press
    // itself.
    login->bObserveReplies = false;
    modifyProfileAs("Zed42", "secret1");
    EXPECT_EQ(login->nMode, 4);
    EXPECT_TRUE(login->bObserving);
    EXPECT_TRUE(leaderboard->bSilent);
    // Just the login request; the profile is asked for after the login succeeds.
    EXPECT_EQ(requests().size(), 1u);
}

TEST_F(ProfileLoginTest, SuccessOpensTheEditorWhichAsksForTheProfile) {
    modifyProfileAs("Zed42", "secret1");
    reply("login", R"({"status":"success","valid":"yes","pid":"P-9"})");

    EXPECT_FALSE(leaderboard->bSilent);
    EXPECT_FALSE(login->bObserving);
    EXPECT_EQ(posts("enableDisableControls"), std::vector<std::string>{"0"});
    EXPECT_FALSE(login->userBox->isVisible());
    EXPECT_FALSE(login->passwordBox->isVisible());
    LoginDialog* profile = editor();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->nMode, 5);
    // The player id travels to the editor in this field, because a profile login does not write it
    // to the record.
    EXPECT_EQ(profile->strPid, "P-9");
    EXPECT_EQ(profile->parentScreen, leaderboard);
    EXPECT_EQ(profile->position(), engine::Vec2(113, 280));
    // The login request is still in the journal, so the profile request is the last entry.
    EXPECT_EQ(requests().back(), R"(["/users.svc/Rest/profile1","{\"pid\":\"P-9\"}","profile"])");
    EXPECT_EQ(data->pid, "");  // the record is untouched
    EXPECT_TRUE(posts("userloggedin").empty());
    EXPECT_EQ(login->parent(), leaderboard);  // stays open underneath
}

TEST_F(ProfileLoginTest, AFailedOrAbandonedProfileLoginGivesTheLeaderboardItsVoiceBack) {
    modifyProfileAs("Zed42", "secret1");
    reply("login", R"({"status":"success","valid":"no"})");
    EXPECT_FALSE(leaderboard->bSilent);
    EXPECT_EQ(login->messageLabel->string(), "User name or Password incorrect!");
    EXPECT_EQ(editor(), nullptr);

    // The boxes still hold the typed texts after the refusal, so a second press gets past the
    // empty-field check and silences the leaderboard again.
    press(login, "Modify Profile");
    EXPECT_TRUE(leaderboard->bSilent);
    press(login, "Close");
    EXPECT_FALSE(leaderboard->bSilent);
    EXPECT_EQ(posts("enabledisbalelead"), std::vector<std::string>{"1"});
}

TEST_F(ProfileLoginTest, ModifyProfileWithEmptyFieldsSendsNothing) {
    // The password stays empty, so one missing field is enough to stop the request, and it does so
    // before the dialog subscribes or silences the leaderboard.
    type(login->userBox, "Zed42");
    login->messageLabel->setColor(engine::kGreen);
    press(login, "Modify Profile");
    EXPECT_EQ(login->messageLabel->string(), "Enter valid username and password");
    EXPECT_EQ(login->messageLabel->color(), engine::kRed);
    EXPECT_FALSE(login->bObserving);
    EXPECT_FALSE(leaderboard->bSilent);
    EXPECT_TRUE(requests().empty());
}

}  // namespace
