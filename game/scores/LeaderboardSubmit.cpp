// The leaderboard's submit screen: the profile boxes, Post Score, Login/Logout, and the
// backup, restore and profile-sync buttons with the login that may come first; also the
// backup document and how a restored one is applied.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/base/Values.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/platform/NotificationHub.h"
#include "engine/widgets/Menu.h"
#include "game/account/LoginDialog.h"
#include "game/bridge/EventNames.h"
#include "game/bridge/JSONX.h"
#include "game/bridge/ReplyReader.h"
#include "game/scores/LeaderboardScene.h"
#include "game/shell/gameData.h"

using namespace engine;

namespace {

// What runs after the next login (nPendingAction).
constexpr int kNoAction = -1;
// The switch in userloggedin turns these codes into calls, and a code without a case there falls
// to its default and does nothing after the login.
constexpr int kSyncAction = 1;
constexpr int kRestoreAction = 2;
constexpr int kBackupAction = 3;

// restoreData prints the same label from its own copy of this caption, so new wording or spacing
// has to go into both.
constexpr const char* kMyScoreFormat = "My Score:     %s";

// A non-empty pid is the whole login state: loginCallback logs out just by clearing it, and
// requestRestore and syncProfile send it as the account to work on.
bool loggedIn() { return !gameData::getData()->pid.empty(); }

}  // namespace

// Builds the screen from top to bottom. Nodes such as the hint join the scene as they are made and
// are also collected in the returned list, so the caller can treat them as one group. The fields
// set on the way (loginLabel, myScoreLabel, statusLabel and the edit boxes) are what the callbacks
// below work through.
List* LeaderboardScene::getSubmitLayer() {
    List* nodes = List::create();
    const int w = nWidth;
    const int h = nHeight;
    gameData* data = gameData::getData();

    nodes->add(addScaleGraphics(static_cast<float>(w / 2 - 450), 123, 900, static_cast<float>(h - 125),
                                pref + "board.png", nullptr));

    Label* hint = Label::create("Enter leaderboard display info or get it from your profile", fontName, fontSize,
                                Size(500, 250), TextHAlign::Center, TextVAlign::Center);
    setStatusColour(hint, kRed);
    hint->setPosition(centrePosition(static_cast<float>(w / 2 - 100), 180));
    addWithOrder(hint, nullptr);
    nodes->add(hint);

    loginButton = addLabelButton(static_cast<float>(w / 2 + 185), 140, [this](Ref* sender) { loginCallback(sender); },
                                 loggedIn() ? "Logout" : "Login", 0, nodes);
    // Taken straight after the Login button is made, while lastCaption still refers to that
    // button's text; loginCallback and userloggedin rewrite it later.
    loginLabel = lastCaption;
    nodes->add(loginButton);
    nodes->add(addLabelButton(static_cast<float>(w / 2 + 185), 240, [this](Ref* sender) { syncCallback(sender); },
                              "Sync Profile", 0, nodes));

    char myScore[128];
    std::snprintf(myScore, sizeof myScore, kMyScoreFormat, scoreText.c_str());
    myScoreLabel = addLabel1(static_cast<float>(w / 2 - 230), 420, myScore, fontName, fontSize, nullptr);
    myScoreLabel->setColor(kBlack);
    nodes->add(myScoreLabel);

    // box points at the scene's own member, so the loop below both creates each edit box and
    // stores it where submitCallback and editBoxTextChanged look for it.
    struct Row {
        float y;
        const char* caption;
        EditBox** box;
        const char* placeholder;
        int limit;
    };
    const Row rows[] = {{520, "Name:", &nameEdit, "Enter name", kNameLength},
                        {627, "City:", &cityEdit, "Enter City", kCityLength},
                        {734, "Country:", &countryEdit, "Enter Country", kCountryLength}};
    for (const Row& row : rows) {
        // The caption is given y counted from the top and the edit box the height less y. With h =
        // 1280 the Name row passes 520 for its caption and 760 for its box.
        Label* caption = addLabel1(static_cast<float>(w / 2 - 300), row.y, row.caption, fontName, fontSize, nullptr);
        caption->setColor(kBlack);
        nodes->add(caption);
        *row.box = addEditControl(static_cast<float>(w / 2 + 70), static_cast<float>(h) - row.y, row.placeholder,
                                  fontSize, row.limit);
        nodes->add(*row.box);
    }

    // field is null for a button that nothing needs to reach later; Post Score and Backup Score
    // are kept because they may have to be disabled.
    struct BottomButton {
        const char* caption;
        void (LeaderboardScene::*callback)(Ref*);
        MenuItemImage** field;
    };
    const BottomButton bottom[] = {{"Post Score", &LeaderboardScene::submitCallback, &postButton},
                                   {"Backup Score", &LeaderboardScene::backupCallback, &backupButton},
                                   {"Restore Score", &LeaderboardScene::restoreCallback, nullptr},
                                   {"Close", &LeaderboardScene::closeCallback, nullptr}};
    // Four steps of 175 make the 700 that is centred here: with w = 800 the buttons start at 50,
    // 225, 400 and 575. Another button changes both numbers.
    float x = static_cast<float>((w - 700) / 2);
    for (const BottomButton& entry : bottom) {
        // Copied out of the table because the lambda outlives it: bottom is a local array, gone by
        // the time a button is pressed.
        const auto callback = entry.callback;
        MenuItemImage* button = addLabelButton(x, static_cast<float>(h - 255),
                                               [this, callback](Ref* sender) { (this->*callback)(sender); },
                                               entry.caption, 0, nodes);
        if (entry.field != nullptr) *entry.field = button;
        nodes->add(button);
        x += 175;
    }

    statusLabel = addLabel1(static_cast<float>(w / 2), static_cast<float>(h - 305), "", fontName, fontSize, nullptr);
    setStatusColour(statusLabel, kGreen);
    // A message with its reason under it wraps inside the panel.
    statusLabel->setDimensions(Size(static_cast<float>(w - kStatusInset), 0));
    nodes->add(statusLabel);

    // Posting and backing up both send devid, so their buttons stay off while it is empty and a
    // key is requested. Restore goes by pid instead and is left enabled.
    if (data->devid.empty()) {
        postButton->setEnabled(false);
        backupButton->setEnabled(false);
        getDevKey(gameData::gameName);
    }
    nameEdit->setText(data->name);
    cityEdit->setText(data->city);
    countryEdit->setText(data->country);
    return nodes;
}

// Saves the typed profile into the record first, then sends it. The score posted is the one shown
// on this screen, parsed from scoreText (text that is not a number gives 0), while the backup
// document sent along carries the record's best score.
void LeaderboardScene::submitCallback(Ref*) {
    if (bDialogShown) return;
    gameData* data = gameData::getData();
    data->name = nameEdit->text();
    data->city = cityEdit->text();
    data->country = countryEdit->text();
    data->save();
    const std::string document = getBackupData();
    backupdata(gameData::gameName, data->devid, data->name, data->city, data->country,
               std::strtof(scoreText.c_str(), nullptr), document);
}

// Logging out is purely local: the pid is cleared and saved and the caption goes back to Login,
// with no request to the service.
void LeaderboardScene::loginCallback(Ref*) {
    if (bDialogShown) return;
    if (loggedIn()) {
        gameData* data = gameData::getData();
        data->pid.clear();
        data->save();
        if (loginLabel != nullptr) loginLabel->setString("Login");
        return;
    }
    // Passing kNoAction also replaces an action left from an earlier dialog that was closed
    // without a login, so a plain login does not start a backup or restore.
    openLoginDialog(kNoAction);
}

void LeaderboardScene::backupCallback(Ref*) {
    if (bDialogShown) return;
    if (statusLabel != nullptr) statusLabel->setString("");
    if (loggedIn()) sendBackup();
    else openLoginDialog(kBackupAction);
}

void LeaderboardScene::restoreCallback(Ref*) {
    if (bDialogShown) return;
    if (statusLabel != nullptr) statusLabel->setString("");
    if (loggedIn()) requestRestore();
    else openLoginDialog(kRestoreAction);
}

void LeaderboardScene::syncCallback(Ref*) {
    if (bDialogShown) return;
    syncProfile();
}

// Kept apart from syncCallback so that userloggedin can call it while bDialogShown is still set,
// when the button's own check would turn it away.
void LeaderboardScene::syncProfile() {
    if (statusLabel != nullptr) statusLabel->setString("");
    if (loggedIn()) {
        // The leaderboard handles this reply itself, so it counts the request as its own.
        pendingReplies.expect(protocol::endpoints::profile.command);
        LoginDialog::getProfile(gameData::getData()->pid);
    }
    else openLoginDialog(kSyncAction);
}

// Sends the saved name, city and country, not what stands in the edit boxes; text typed since the
// last Post Score is not included.
void LeaderboardScene::sendBackup() {
    const gameData* data = gameData::getData();
    backupdata(gameData::gameName, data->devid, data->name, data->city, data->country, data->nBestScore,
               getBackupData());
}

void LeaderboardScene::requestRestore() { restoreScore(gameData::gameName, gameData::getData()->pid); }

void LeaderboardScene::openLoginDialog(int action) {
    NotificationHub::instance().post(events::enabledisbalelead, Text::create("0"));
    // Set before the dialog is shown, since userloggedin reads it as soon as the login succeeds.
    nPendingAction = action;
    LoginDialog* dialog = LoginDialog::create();
    if (dialog == nullptr) return;
    loginDialog = dialog;
    dialog->getLoginLayer(true)->showOver(this);
}

// The login dialog posts this before it closes, so the scene's own dialog flag is still set:
// the pending action runs without the buttons' dialog check.
void LeaderboardScene::userloggedin(Ref* payload) {
    if (loginLabel == nullptr || bSilent) return;
    const auto* text = dynamic_cast<const Text*>(payload);
    // Only a Text payload of exactly "1" counts as logged in; a null payload or one of another
    // type makes the cast give null and shows Login.
    loginLabel->setString(text != nullptr && text->str() == "1" ? "Logout" : "Login");
    switch (nPendingAction) {
        case kSyncAction: syncProfile(); break;
        case kRestoreAction: requestRestore(); break;
        case kBackupAction: sendBackup(); break;
        default: break;
    }
}

// The keys "score" and "gamecount" must match those in restoreData, which refuses a document
// lacking either of them.
std::string LeaderboardScene::getBackupData() {
    const gameData* data = gameData::getData();
    JSONX document;
    document.addfloat("score", data->nBestScore);
    document.addfloat("gamecount", static_cast<float>(data->nGamesPlayed));
    document.add("sound", "1");
    return document.getJSON();
}

bool LeaderboardScene::restoreData(std::string text) {
    const ReplyReader document(text);
    const ReplyObject root = document.root();
    // A document the service mangled, or the empty one the first registration leaves behind,
    // must not wipe the best score and games played; neither may numbers the record cannot hold.
    const std::optional<double> score = root.numberIfAny("score");
    const std::optional<double> games = root.numberIfAny("gamecount");
    // Refuses a missing, negative, infinite or NaN number and one above the field's largest value:
    // 1e39 is too big for a float score, 3000000000 for an int count. Both numbers are checked
    // before the record is touched, so it is never half restored, and the casts below stay in
    // range.
    const auto fits = [](const std::optional<double>& number, double largest) {
        return number && std::isfinite(*number) && *number >= 0 && *number <= largest;
    };
    if (!fits(score, FLT_MAX) || !fits(games, INT_MAX)) return false;

    gameData* data = gameData::getData();
    data->nBestScore = static_cast<float>(*score);
    // The cast drops a fraction, so a gamecount of 12.7 is restored as 12.
    data->nGamesPlayed = static_cast<int>(*games);
    // A document without "sound" turns the sound on; only the text "0" turns it off.
    const std::string sound = root.has("sound") ? root.text("sound") : "1";
    data->bSoundOn = sound != "0";
    data->save();
    if (myScoreLabel != nullptr) {
        // Even the largest float prints as 39 digits with %.0f, so the line fits with room to
        // spare.
        char line[128];
        std::snprintf(line, sizeof line, "My Score:     %.0f", static_cast<double>(data->nBestScore));
        myScoreLabel->setString(line);
    }
    return true;
}

// ---- edit-box delegate: typing keeps its text in the box it was typed into

void LeaderboardScene::editBoxEditingDidBegin(EditBox*) {}

void LeaderboardScene::editBoxEditingDidEnd(EditBox*) {}

void LeaderboardScene::editBoxTextChanged(EditBox* editBox, const std::string& text) {
    if (editBox != nullptr && (editBox == nameEdit || editBox == cityEdit || editBox == countryEdit))
        editBox->setText(text);
}

void LeaderboardScene::editBoxReturn(EditBox*) {}
