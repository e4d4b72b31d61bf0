// The leaderboard's submit screen: layout, the device-key wait, Post Score, Login/Logout,
// Backup, Restore and Sync Profile with the login that may come first, the replies' messages,
// the backup document and how a restored one is applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Driver.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/SettingsStore.h"
#include "engine/widgets/EditBox.h"
#include "game/LeaderboardFixture.h"
#include "game/account/LoginDialog.h"
#include "game/bridge/EventNames.h"

namespace {

using engine::Vec2;

// The failure's reason, "no", is what the tests expect on a second line under the screen's own
// message, as in "Error!\nno".
constexpr const char* kSuccess = R"({"status":"success"})";
constexpr const char* kFailure = R"({"status":"error","error":"no"})";

// Opens the real submit screen for a named player, works it by taps, typed text and keys, and
// answers its requests through the native callback. A typical test calls open, taps a caption,
// checks the request body in the journal, replies, and then looks at the status line, the boxes
// and the record as reloaded by a restart. Record fields are set before open, since the screen
// fills its boxes and captions from them. Tests that touch only the backup document use a client
// with UIType 3 instead.
class LeaderboardSubmitTest : public LeaderboardFixture {
protected:
    void SetUp() override {
        // The base makes the record and gives it device key D-1 and best score 1234, so it must
        // run first. No pid is set, so a test starts logged out unless it fills one in.
        LeaderboardFixture::SetUp();
        data->name = "Ann";
        data->city = "Oslo";
        data->country = "NO";
        data->nGamesPlayed = 3;
    }

    // Caption and button image are separate nodes, so the button is found by position: the image
    // whose box contains the caption's centre. Returns null when the caption is missing or no
    // image lies under it.
    engine::MenuItemImage* bottomButton(const char* caption) const {
        const engine::Label* found = label(board, caption);
        // The null check comes before centre(found) in the condition, so a missing caption is
        // never dereferenced.
        for (engine::MenuItemImage* button : all<engine::MenuItemImage>(board))
            if (found != nullptr && button->worldBoundingBox().contains(centre(found))) return button;
        return nullptr;
    }
    void tapCaption(const char* caption) { tapOn(label(board, caption)); }

    // Logs in through the login dialog now open over the scene, as the player does.
    void logInThroughTheDialog(const char* pid) {
        LoginDialog* dialog = first<LoginDialog>(board);
        // A failed assertion leaves only this helper; the calling test goes on and fails at its
        // own checks.
        ASSERT_NE(dialog, nullptr);
        dialog->userBox->setText("ann");
        dialog->passwordBox->setText("secret");
        tapOn(label(dialog, "Login"));
        // The reply must carry both the valid flag and the pid; the dialog then closes and the
        // scene runs whatever action was waiting for the login.
        reply("login", std::string(R"({"status":"success","valid":"yes","pid":")") + pid + "\"}");
    }

    // Bodies are compared as whole strings, so member order and number format count. The score is
    // passed as text to let the caller write it just as it is sent, "1234.0".
    static std::string backupBody(const std::string& document, const char* score) {
        return R"({"game":"zorbo","did":"D-1","name":"Ann","city":"Oslo","cont":"NO","data":")" + encoded(document) +
               R"(","scr":)" + score + "}";
    }
};

TEST_F(LeaderboardSubmitTest, LayoutFollowsThePlayerRecord) {
    data->pid = "P-1";
    open();
    EXPECT_EQ(board->loginLabel->string(), "Logout");
    // topLeftIn measures down from the top of a 1280-high screen, while position() counts up from
    // the bottom; hence the 1280 - y in the checks around it. The login caption at 182 from the
    // top is at 1098.
    EXPECT_EQ(topLeftIn(board->loginButton, 0, 1280), Vec2(585, 140));
    EXPECT_EQ(board->loginLabel->position(), Vec2(665, 1280 - 182));
    EXPECT_EQ(board->myScoreLabel->string(), "My Score:     1234");
    EXPECT_EQ(board->myScoreLabel->position(), Vec2(170, 860));
    const engine::Label* hint = label(board, "Enter leaderboard display info or get it from your profile");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->color(), engine::kRed);

    struct Row {
        engine::EditBox* box;
        const char* caption;
        float y;
        const char* placeholder;
        int limit;
        const char* text;
    };
    const Row rows[] = {{board->nameEdit, "Name:", 520, "Enter name", 20, "Ann"},
                        {board->cityEdit, "City:", 627, "Enter City", 16, "Oslo"},
                        {board->countryEdit, "Country:", 734, "Enter Country", 16, "NO"}};
    // The three rows are 107 apart: 520, 627 and 734 from the top, which gives 760, 653 and 546 in
    // node coordinates.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        ASSERT_NE(row.box, nullptr);
        EXPECT_EQ(row.box->position(), Vec2(470, 1280 - row.y));
        EXPECT_EQ(row.box->contentSize(), engine::Size(570, 103));
        EXPECT_EQ(row.box->placeholder(), row.placeholder);
        // These limits also bound what a fetched profile may hold: 20 characters for the name and
        // 16 for the city.
        EXPECT_EQ(row.box->maxLength(), row.limit);
        EXPECT_EQ(row.box->text(), row.text);
        EXPECT_EQ(row.box->returnType(), engine::EditReturnType::Done);
        EXPECT_EQ(row.box->inputFlag(), engine::EditInputFlag::InitialCapsSentence);
        // The scene must be the delegate, as it is the one that receives editBoxTextChanged for
        // these boxes.
        EXPECT_EQ(row.box->delegate(), board);
        EXPECT_EQ(label(board, row.caption)->position(), Vec2(100, 1280 - row.y));
    }

    const char* bottom[] = {"Post Score", "Backup Score", "Restore Score", "Close"};
    for (int i = 0; i < 4; ++i) {
        engine::MenuItemImage* button = bottomButton(bottom[i]);
        ASSERT_NE(button, nullptr) << bottom[i];
        // A step of 175 puts the left edges at 50, 225, 400 and 575.
        EXPECT_EQ(topLeftIn(button, 0, 1280), Vec2(50 + 175.0f * i, 1025)) << bottom[i];
        EXPECT_TRUE(button->isEnabled()) << bottom[i];
    }
    // Ties the buttons found by caption to the fields that the device-key reply enables, so a swap
    // of the two would show.
    EXPECT_EQ(bottomButton("Post Score"), board->postButton);
    EXPECT_EQ(bottomButton("Backup Score"), board->backupButton);
    EXPECT_EQ(board->statusLabel->position(), Vec2(400, 305));
    EXPECT_EQ(board->statusLabel->color(), engine::kGreen);
    EXPECT_TRUE(requests().empty());
}

TEST_F(LeaderboardSubmitTest, WithoutADeviceKeyPostAndBackupWaitForTheRegistration) {
    data->devid = "";
    // The journal is kept because the device-key request goes out while the scene opens and would
    // otherwise be cleared with the rest.
    open(true);
    EXPECT_FALSE(board->postButton->isEnabled());
    EXPECT_FALSE(board->backupButton->isEnabled());
    EXPECT_EQ(bodies("devkey"), std::vector<std::string>{R"({"game":"zorbo"})"});

    // A failed registration uses up the request and leaves both buttons disabled.
    reply("devkey", kFailure);
    EXPECT_FALSE(board->postButton->isEnabled());
    // The grey buttons are explained, with the reply's reason.
    EXPECT_EQ(board->statusLabel->string(), "Error in registering app\nno");
    EXPECT_EQ(board->statusLabel->color(), engine::kRed);

    // Without this new request the success reply below would have nothing to answer and would be
    // ignored.
    board->getDevKey(gameData::gameName);  // asked again, as a new visit would
    reply("devkey", R"({"status":"success","devid":"V-2"})");
    EXPECT_TRUE(board->postButton->isEnabled());
    EXPECT_TRUE(board->backupButton->isEnabled());
    // Reading the record back after a restart proves the key was saved, not just held in memory.
    EXPECT_EQ(record_.restart()->devid, "V-2");
}

TEST_F(LeaderboardSubmitTest, PostScoreSavesTheBoxesAndSendsTheScoreTheSceneOpenedWith) {
    open();
    // Emptied first so that "Bea" is the whole text and not an addition to "Ann".
    board->nameEdit->setText("");
    board->nameEdit->beginEditing();
    board->nameEdit->typeText("Bea");
    board->nameEdit->endEditing();
    // Separates the two scores in one request: the encoded document reads the live record, 9999.0,
    // while scr keeps the score from when the scene was built, 1234.0.
    data->nBestScore = 9999;  // raised after the scene was built

    tapOn(bottomButton("Post Score"));
    // Posting copies the boxes into the record before the body is built, which is why the request
    // below already carries the new name.
    EXPECT_EQ(data->name, "Bea");
    const std::string document = R"({"score":9999.0,"gamecount":3.0,"sound":"1"})";
    EXPECT_EQ(bodies("backup"), std::vector<std::string>{
                                    R"({"game":"zorbo","did":"D-1","name":"Bea","city":"Oslo","cont":"NO","data":")" +
                                    encoded(document) + R"(","scr":1234.0})"});
    gameData* reloaded = record_.restart();
    EXPECT_EQ(reloaded->name, "Bea");
    EXPECT_EQ(reloaded->country, "NO");
}

TEST_F(LeaderboardSubmitTest, BackupRepliesShowTheirMessageAndSuccessActivatesOnce) {
    data->pid = "P-1";
    open();
    // What the step sends first, so that its reply answers a request of the scene's own.
    enum class Send { Backup, Activate, Restore, Nothing };
    // One row gives the request to send first, the reply, the expected message and colour, and how
    // many activate requests that reply must cause.
    struct Step {
        Send send;
        const char* command;
        const char* body;
        const char* message;
        bool green;
        std::size_t activations;
    };
    // The rows share one scene and run in order: the second answers the activate request that the
    // first row's reply sent. The status is compared with case, so "SUCCESS" counts as a failure,
    // and a reply that cannot be parsed gives "Error!" with no reason.
    const Step steps[] = {
        {Send::Backup, "backup", kSuccess, "Score updated Successfully!", true, 1},
        {Send::Nothing, "activate", kSuccess, "Score backedup Successfully!", true, 0},  // sent by the backup reply
        // The reply's reason goes under the screen's own message.
        {Send::Activate, "activate", kFailure, "Error!\nno", false, 0},
        {Send::Backup, "backup", kFailure, "Error!\nno", false, 0},
        {Send::Backup, "backup", R"({"status":"SUCCESS"})", "Error!", false, 0},
        {Send::Backup, "backup", "{not json", "Error!", false, 0},
        {Send::Restore, "restore", kFailure, "Error!\nno", false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.command) + " " + step.body);
        if (step.send == Send::Backup) board->backupCallback(nullptr);
        if (step.send == Send::Activate) board->activateBackup(gameData::gameName, data->devid, data->pid);
        if (step.send == Send::Restore) board->restoreCallback(nullptr);
        // Cleared after the row's own request, so that the activations counted below can only come
        // from the reply.
        clearJournal();
        reply(step.command, step.body);
        EXPECT_EQ(board->statusLabel->string(), step.message);
        EXPECT_EQ(board->statusLabel->color(), step.green ? engine::kGreen : engine::kRed);
        // Must be an assertion that stops, because the next lines index the first body.
        ASSERT_EQ(bodies("activate").size(), step.activations);
        if (step.activations == 1) {
            EXPECT_EQ(bodies("activate")[0], R"({"game":"zorbo","did":"D-1","pid":"P-1"})");
        }
    }
    // The failed restore among the rows must not have touched the score.
    EXPECT_EQ(data->nBestScore, 1234);
}

TEST_F(LeaderboardSubmitTest, LogoutChangesTheCaptionAtOnceAndSendsNothing) {
    data->pid = "P-1";
    open();
    // With a pid in the record the same button logs out; without one it opens the dialog.
    tapOn(board->loginButton);
    EXPECT_EQ(board->loginLabel->string(), "Login");
    // The pid is cleared in the saved record too, so the player stays logged out after a restart.
    EXPECT_EQ(record_.restart()->pid, "");
    EXPECT_TRUE(javaCalls().empty());
    EXPECT_EQ(first<LoginDialog>(board), nullptr);
}

TEST_F(LeaderboardSubmitTest, LoginOpensTheDialogOverTheHiddenSubmitScreen) {
    open();
    tapOn(board->loginButton);
    const LoginDialog* dialog = first<LoginDialog>(board);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(board->loginDialog, dialog);
    EXPECT_EQ(dialog->parentScreen, board);
    EXPECT_EQ(dialog->position(), Vec2(0, 0));
    EXPECT_TRUE(board->bDialogShown);
    // -1 means that no action waits for the login; the Login button itself asks for nothing
    // afterwards.
    EXPECT_EQ(board->nPendingAction, -1);
    EXPECT_TRUE(screenShown(LeaderboardScene::kSubmitScreen, false));
    // Being the last child puts the dialog over the scene's other nodes.
    EXPECT_EQ(board->children().back(), dialog);

    // Called directly, not tapped, so it is the callbacks' own check of the open dialog that keeps
    // them from sending.
    board->submitCallback(nullptr);  // the screen's buttons are quiet under the dialog
    board->backupCallback(nullptr);
    EXPECT_TRUE(requests().empty());

    logInThroughTheDialog("P-7");
    EXPECT_EQ(board->loginLabel->string(), "Logout");
    EXPECT_EQ(data->pid, "P-7");
    EXPECT_FALSE(board->bDialogShown);
    EXPECT_TRUE(screenShown(LeaderboardScene::kSubmitScreen, true));
    // With no pending action, the login must not be followed by a backup, restore or profile
    // request.
    for (const Request& request : requests()) EXPECT_EQ(request.command, "login");
}

TEST_F(LeaderboardSubmitTest, BackupWhileLoggedOutRunsAfterEachLogin) {
    open();
    tapOn(bottomButton("Backup Score"));
    // The pending action is stored as a number: 1 for Sync Profile, 2 for Restore and 3 for
    // Backup.
    EXPECT_EQ(board->nPendingAction, 3);
    EXPECT_TRUE(bodies("backup").empty());

    logInThroughTheDialog("P-7");
    const std::string document = R"({"score":1234.0,"gamecount":3.0,"sound":"1"})";
    // The body is the same as for a logged-in backup; the new pid is not part of it and goes only
    // into the activate request that follows.
    EXPECT_EQ(bodies("backup"), std::vector<std::string>{backupBody(document, "1234.0")});
    reply("backup", kSuccess);
    EXPECT_EQ(bodies("activate"), std::vector<std::string>{R"({"game":"zorbo","did":"D-1","pid":"P-7"})"});

    // The action stays pending: any later login event runs it again, whatever its payload.
    post(events::userloggedin, "0");
    // The payload "0" sets the caption back to Login, yet the pending backup still runs: one body
    // from the login and one from this event make two.
    EXPECT_EQ(board->loginLabel->string(), "Login");
    EXPECT_EQ(bodies("backup").size(), 2u);
}

TEST_F(LeaderboardSubmitTest, RestoreWhileLoggedOutRunsAfterTheLogin) {
    open();
    tapCaption("Restore Score");
    // The tap only records the action and opens the dialog. No request can go out yet, because its
    // body needs the pid that the login brings.
    EXPECT_EQ(board->nPendingAction, 2);
    EXPECT_NE(first<LoginDialog>(board), nullptr);
    EXPECT_TRUE(bodies("restore").empty());
    logInThroughTheDialog("P-7");
    // A restore names the game and the player but no device key, so a backup can be fetched on
    // another device.
    EXPECT_EQ(bodies("restore"), std::vector<std::string>{R"({"game":"zorbo","pid":"P-7"})"});
}

TEST_F(LeaderboardSubmitTest, SyncWhileLoggedOutRunsAfterTheLogin) {
    open();
    tapCaption("Sync Profile");
    EXPECT_EQ(board->nPendingAction, 1);
    EXPECT_NE(first<LoginDialog>(board), nullptr);
    EXPECT_TRUE(bodies("profile").empty());
    logInThroughTheDialog("P-7");
    // The profile belongs to the player and not to one game, so the pid is sent alone.
    EXPECT_EQ(bodies("profile"), std::vector<std::string>{R"({"pid":"P-7"})"});
}

TEST_F(LeaderboardSubmitTest, RestoreWhileLoggedInAppliesTheReturnedBackup) {
    data->pid = "P-1";
    data->bSoundOn = true;
    open();
    // A leftover text, to show that starting a restore clears the previous message before any
    // reply comes.
    board->statusLabel->setString("old");
    tapOn(bottomButton("Restore Score"));
    EXPECT_EQ(board->statusLabel->string(), "");
    EXPECT_EQ(bodies("restore"), std::vector<std::string>{R"({"game":"zorbo","pid":"P-1"})"});

    // Decoded up to the first character outside the alphabet.
    reply("restore", R"({"status":"success","backup":")" +
                         encoded(R"({"score":5000.0,"gamecount":12.9,"sound":"0"})") + R"(!!"})");
    EXPECT_EQ(board->statusLabel->string(), "Score restored Successfully!");
    EXPECT_EQ(board->statusLabel->color(), engine::kGreen);
    EXPECT_EQ(board->myScoreLabel->string(), "My Score:     5000");
    // The label shows the restored 5000, but scoreText keeps the score from the opening, and that
    // is the one a later post sends as scr.
    EXPECT_EQ(board->scoreText, "1234");
    // A fractional count is cut, not rounded: 12.9 becomes 12.
    EXPECT_EQ(data->nGamesPlayed, 12);
    const gameData* reloaded = record_.restart();
    EXPECT_EQ(reloaded->nGamesPlayed, 12);  // the restored count outlives the process
    EXPECT_FLOAT_EQ(reloaded->nBestScore, 5000);
    EXPECT_FALSE(reloaded->bSoundOn);
}

TEST_F(LeaderboardSubmitTest, ARestoredBackupThatIsNoDocumentLeavesTheRecord) {
    data->pid = "P-1";
    open();
    // Both numbers must be numbers, finite, not negative and within what the record holds.
    for (const char* document :
         {"", "not json", "[1,2]", R"({"score":10})", R"({"gamecount":2})", R"({"score":"9999","gamecount":2})",
          R"({"score":null,"gamecount":2})", R"({"score":10,"gamecount":"2"})", R"({"score":10,"gamecount":null})",
          R"({"score":1e300,"gamecount":2})", R"({"score":10,"gamecount":1e300})", R"({"score":-1,"gamecount":2})",
          R"({"score":10,"gamecount":-2})", R"({"score":10,"gamecount":3e9})", R"({"score":10,"gamecount":2} x)"}) {
        SCOPED_TRACE(document);
        // Each reply uses up its request, so every document needs a fresh tap; otherwise the later
        // replies would be ignored and prove nothing.
        tapOn(bottomButton("Restore Score"));
        reply("restore", R"({"status":"success","backup":")" + encoded(document) + "\"}");
        EXPECT_EQ(board->statusLabel->string(), "Error!");
        EXPECT_EQ(board->statusLabel->color(), engine::kRed);
        // A document is taken whole or not at all: with score 10 and gamecount -2 the valid score
        // must not be applied either. 1e300 is beyond a float, 3e9 is beyond a 32-bit signed
        // integer, and text after the closing brace also spoils the document.
        EXPECT_FLOAT_EQ(data->nBestScore, 1234);
        EXPECT_EQ(data->nGamesPlayed, 3);
        EXPECT_EQ(board->myScoreLabel->string(), "My Score:     1234");
    }
}

TEST_F(LeaderboardSubmitTest, RestoredSoundSwitch) {
    struct Case {
        const char* document;
        bool soundOn;
    };
    // Only the string "0" turns the sound off. A missing member, the number 0 and any other text
    // such as "off" turn it on.
    const Case cases[] = {{R"({"score":1,"gamecount":2})", true},
                          {R"({"score":1,"gamecount":2,"sound":"1"})", true},
                          {R"({"score":1,"gamecount":2,"sound":"0"})", false},
                          {R"({"score":1,"gamecount":2,"sound":0})", true},
                          {R"({"score":1,"gamecount":2,"sound":"off"})", true}};
    // restoreData needs no screen, so a client without one can run all cases on a single scene.
    LeaderboardScene::UIType = 3;
    engine::RefPtr<LeaderboardScene> client = LeaderboardScene::create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // Starts from the opposite of the expected value, so a restore that left the switch alone
        // would fail.
        data->bSoundOn = !c.soundOn;
        EXPECT_TRUE(client->restoreData(c.document));
        EXPECT_EQ(data->bSoundOn, c.soundOn);
        EXPECT_FLOAT_EQ(data->nBestScore, 1);
        EXPECT_EQ(data->nGamesPlayed, 2);
    }
}

TEST_F(LeaderboardSubmitTest, BackupDocumentHoldsScoreGameCountAndSoundInThatOrder) {
    LeaderboardScene::UIType = 3;
    engine::RefPtr<LeaderboardScene> client = LeaderboardScene::create();
    data->nBestScore = 1500;
    data->nGamesPlayed = 42;
    data->bSoundOn = false;
    const std::string document = client->getBackupData();
    // Whole numbers are written with a decimal, 42 as 42.0. The comparison is on the exact text,
    // so a change of order or format shows up here.
    EXPECT_EQ(document, R"({"score":1500.0,"gamecount":42.0,"sound":"1"})");

    // What is backed up comes back as it was.
    data->nBestScore = 0;
    // Zeroed so that 1500 and 42 can only have come back out of the document.
    data->nGamesPlayed = 0;
    EXPECT_TRUE(client->restoreData(document));
    EXPECT_FLOAT_EQ(data->nBestScore, 1500);
    EXPECT_EQ(data->nGamesPlayed, 42);
    EXPECT_TRUE(data->bSoundOn);
}

TEST_F(LeaderboardSubmitTest, SyncProfileWhileLoggedInFillsTheRecordAndTheBoxes) {
    data->pid = "P-1";
    open();
    tapCaption("Sync Profile");
    const auto sent = requests();
    // Exactly one request, checked with a stopping assertion because the following lines index it.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command, "profile");
    EXPECT_EQ(sent[0].path, "/users.svc/Rest/profile1");
    EXPECT_EQ(sent[0].body, R"({"pid":"P-1"})");

    reply("profile", kFailure);
    EXPECT_EQ(board->statusLabel->string(), "Error! while retrieving profile\nno");
    EXPECT_EQ(board->statusLabel->color(), engine::kRed);
    // A failed fetch leaves the record as it was.
    EXPECT_EQ(data->name, "Ann");

    // The failure closed the first request, so the profile is asked for again before the next
    // reply.
    tapCaption("Sync Profile");
    reply("profile", R"({"status":"success","name":"Kari","city":"Bergen","cont":"Norway","email":"x","pass":"y"})");
    EXPECT_EQ(board->statusLabel->string(), "Successfully fetched profile data!");
    EXPECT_EQ(board->statusLabel->color(), engine::kGreen);
    EXPECT_EQ(board->nameEdit->text(), "Kari");
    EXPECT_EQ(board->cityEdit->text(), "Bergen");
    EXPECT_EQ(board->countryEdit->text(), "Norway");
    // The fetched texts are saved at once, with no need for the player to post or leave the
    // screen.
    const gameData* reloaded = record_.restart();
    EXPECT_EQ(reloaded->name, "Kari");
    EXPECT_EQ(reloaded->city, "Bergen");
    EXPECT_EQ(reloaded->country, "Norway");
}

TEST_F(LeaderboardSubmitTest, ProfileTextsLongerThanTheBoxesOrWithControlsAreRefused) {
    data->pid = "P-1";
    open();
    for (const std::string& body : {R"({"status":"success","name":")" + std::string(21, 'k') + R"(","city":"Bergen"})",
                                    R"({"status":"success","name":"Kari","city":")" + std::string(17, 'b') + "\"}",
                                    std::string(R"({"status":"success","name":"Ka\u0000ri"})"),
                                    std::string(R"({"status":"success","cont":"\u001b]0;pwned\u0007"})")}) {
        SCOPED_TRACE(body);
        tapCaption("Sync Profile");
        reply("profile", body);
        EXPECT_EQ(board->statusLabel->string(), "Error! while retrieving profile");
        EXPECT_EQ(board->nameEdit->text(), "Ann");
        EXPECT_EQ(data->name, "Ann");
        // The first body pairs a name that is too long with an acceptable city; Oslo must remain,
        // as one bad member refuses the whole profile.
        EXPECT_EQ(data->city, "Oslo");
        EXPECT_EQ(data->country, "NO");
    }
    tapCaption("Sync Profile");
    // A name of exactly 20 characters is still accepted, which fixes the edge of the limit.
    reply("profile", R"({"status":"success","name":")" + std::string(20, 'k') + R"(","city":"Bergen","cont":"Norway"})");
    EXPECT_EQ(board->statusLabel->string(), "Successfully fetched profile data!");
    EXPECT_EQ(data->name, std::string(20, 'k'));
}

TEST_F(LeaderboardSubmitTest, DeviceKeysTooLongOrEmptyOrWithControlsAreFailures) {
    data->devid = "";
    open();
    // Covers a key that is too long, empty, absent, a number instead of text, one with a null
    // character inside and one with a line ending behind it.
    for (const std::string& body : {R"({"status":"success","devid":")" + std::string(65, 'd') + "\"}",
                                    std::string(R"({"status":"success","devid":""})"), std::string(R"({"status":"success"})"),
                                    std::string(R"({"status":"success","devid":7})"),
                                    std::string(R"({"status":"success","devid":"V\u0000-2"})"),
                                    std::string(R"({"status":"success","devid":"V-2\r\n"})")}) {
        SCOPED_TRACE(body);
        // Asked again for each body, since the failure before it closed the request.
        board->getDevKey(gameData::gameName);
        reply("devkey", body);
        EXPECT_FALSE(board->postButton->isEnabled());
        EXPECT_EQ(data->devid, "");
        // The settings store is read directly as well, so a refused key that was saved but not
        // loaded would still be caught.
        EXPECT_EQ(engine::SettingsStore::instance().getString("devid", ""), "");
    }
    board->getDevKey(gameData::gameName);
    // 64 characters is the longest key accepted; 65 was refused above.
    reply("devkey", R"({"status":"success","devid":")" + std::string(64, 'd') + "\"}");
    EXPECT_TRUE(board->postButton->isEnabled());
    EXPECT_EQ(record_.restart()->devid, std::string(64, 'd'));
}

// Every client sees every reply; each takes only the replies to its own outstanding requests.
TEST_F(LeaderboardSubmitTest, RepliesToRequestsItDidNotSendOrThatWereAnsweredAreIgnored) {
    data->pid = "P-1";
    data->devid = "";
    // The splash screen's silent client registers the device and posts the profile once.
    LeaderboardScene::UIType = 3;
    // Held for the whole test, so two clients exist side by side and both are offered the later
    // replies.
    engine::RefPtr<LeaderboardScene> silent = LeaderboardScene::create();
    silent->getUniqueKey();
    reply("devkey", R"({"status":"success","devid":"D-1"})");
    // The key reply makes the silent client send a backup at once; this is the request whose
    // answer arrives below.
    EXPECT_EQ(bodies("backup").size(), 1u);

    // Its backup reply comes while the visible leaderboard is open: the leaderboard sent none.
    LeaderboardScene::UIType = 0;
    // Opening clears the journal, so the silent client's backup does not count in the checks that
    // follow.
    open();
    reply("backup", kSuccess);
    EXPECT_EQ(board->statusLabel->string(), "");
    EXPECT_TRUE(bodies("activate").empty());
    reply("restore", R"({"status":"success","backup":")" + encoded(R"({"score":1,"gamecount":1})") + "\"}");
    // No restore was requested by either client, so even a well-formed backup must leave the score
    // at 1234.
    EXPECT_FLOAT_EQ(data->nBestScore, 1234);

    tapOn(bottomButton("Backup Score"));
    reply("backup", kSuccess);
    EXPECT_EQ(board->statusLabel->string(), "Score updated Successfully!");
    EXPECT_EQ(bodies("activate").size(), 1u);
    // Emptied so that a second handling of the reply would be visible as a new message.
    board->statusLabel->setString("");
    reply("backup", kSuccess);  // the same request answered twice
    EXPECT_EQ(board->statusLabel->string(), "");
    EXPECT_EQ(bodies("activate").size(), 1u);
}

TEST_F(LeaderboardSubmitTest, LoginEventsAreIgnoredWhileSilent) {
    open();
    // Logged out, so this leaves a backup pending that a login event would normally run.
    tapOn(bottomButton("Backup Score"));
    board->bSilent = true;
    data->pid = "P-1";
    post(events::userloggedin, "1");
    // The event is dropped before anything else happens: neither the caption nor the pending
    // backup reacts, even though the record now has a pid.
    EXPECT_EQ(board->loginLabel->string(), "Login");
    EXPECT_TRUE(bodies("backup").empty());
}

TEST_F(LeaderboardSubmitTest, TypingKeepsTheTextInTheProfileBoxesOnly) {
    open();
    board->cityEdit->setText("");
    board->cityEdit->beginEditing();
    board->cityEdit->typeText("Lima");
    EXPECT_EQ(board->cityEdit->text(), "Lima");
    board->cityEdit->endEditing();

    // A box that is not one of the scene's three; its change event must not write the new text
    // into it.
    engine::RefPtr<engine::EditBox> other = engine::EditBox::create(engine::Size(100, 40), "leaderboard/editbox1.png");
    other->setText("kept");
    board->editBoxTextChanged(other.get(), "changed");
    EXPECT_EQ(other->text(), "kept");
}

TEST_F(LeaderboardSubmitTest, CloseOnTheSubmitScreenPops) {
    open();
    tapOn(bottomButton("Close"));
    // The pop takes effect with the next frame, so the journal is read after one.
    frames(1);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"pop Node"});
}

// The keyboard in the online screens: Tab walks the boxes of what is on top, Enter presses the
// dialog's submit button (from a box or not), and the back key closes the topmost dialog
// first, then the leaderboard.
TEST_F(LeaderboardSubmitTest, KeysWalkTheBoxesPressTheSubmitButtonAndCloseWhatIsOpen) {
    open();
    engine::EditBox::moveFocus(*running(), false);
    EXPECT_EQ(engine::EditBox::focused(), board->nameEdit);
    // The second argument is the direction. Going back from the first box, Name, wraps round to
    // the last, Country.
    engine::EditBox::moveFocus(*running(), true);
    EXPECT_EQ(engine::EditBox::focused(), board->countryEdit) << "Shift+Tab goes round backwards";

    tapOn(board->loginButton);
    LoginDialog* login = first<LoginDialog>(board);
    ASSERT_NE(login, nullptr);
    // The submit screen's boxes are hidden under the dialog: Tab passes over them.
    engine::EditBox::moveFocus(*running(), false);
    EXPECT_EQ(engine::EditBox::focused(), login->userBox);
    engine::EditBox::moveFocus(*running(), false);
    EXPECT_EQ(engine::EditBox::focused(), login->passwordBox);
    engine::EditBox::moveFocus(*running(), false);
    // Two steps bring the focus back to the first box, so Tab goes round within the dialog.
    EXPECT_EQ(engine::EditBox::focused(), login->userBox);

    // Enter in a box with the fields empty: the same check as a tap on Login, nothing sent.
    login->userBox->pressReturn();
    EXPECT_EQ(login->messageLabel->string(), "Enter valid username and password");
    login->userBox->setText("ann");
    login->passwordBox->setText("secret");
    engine::driver::keyDown(engine::kKeyEnter);
    engine::driver::keyUp(engine::kKeyEnter);
    // One request in total also confirms that the earlier attempt with empty fields sent none.
    EXPECT_EQ(bodies("login").size(), 1u) << "Enter with no box focused presses Login too";

    // Back over the sign-up dialog closes that one; the login dialog is still there.
    tapOn(label(login, "Signup"));
    // The sign-up dialog has been added on top as the new last child; the login dialog stays in
    // the tree beneath it.
    ASSERT_NE(board->children().back(), login);
    pressBack();
    frames(1);
    EXPECT_EQ(board->children().back(), login);
    // Closing the upper dialog must also show the login boxes again, or the player would face an
    // empty dialog.
    EXPECT_TRUE(login->userBox->isVisible());
    pressBack();
    frames(1);
    EXPECT_EQ(first<LoginDialog>(board), nullptr);
    EXPECT_TRUE(screenShown(LeaderboardScene::kSubmitScreen, true));
    // The first two Back presses closed dialogs only; a scene change here would mean that a press
    // had also reached the leaderboard.
    EXPECT_EQ(sceneOps(), std::vector<std::string>{});
    // With no dialog left, the third press does what Close does and leaves the screen.
    pressBack();
    frames(1);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"pop Node"});
}

}  // namespace
