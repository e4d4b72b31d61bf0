// Fuzzes the reply dispatchers of the leaderboard and the account dialogs through the real
// reply path: the desktop program's headless session in record mode, the leaderboard pushed
// over the menu, a request sent the way its button sends it, then the Java part's
// "ApiHTTPResponse" with the input as the reply body, and a few frames. The first byte picks
// the request, the second the tag the reply comes back with (its own, or any other).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/app/Director.h"
#include "engine/scene/Scene.h"
#include "game/account/LoginDialog.h"
#include "game/scores/LeaderboardScene.h"
#include "game/shell/gameData.h"
#include "host/app/GameSession.h"
#include "protocol/Endpoints.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using protocol::Endpoint;
namespace endpoints = protocol::endpoints;

host::GameSession& session() {
    static const std::unique_ptr<host::GameSession> opened = [] {
        ::setenv("ZORBOLT_ASSETS", ZORBOLT_ASSET_DIR, 1);
        host::Options options;
        options.headless = true;
        options.bridge = host::BridgeMode::Record;
        options.bridgeGiven = true;
        options.consent = "0";
        options.seed = 1;
        options.dataDir = (fuzz::tempDir() / "data").string();
        std::string error;
        auto made = host::GameSession::open(options, "", error);
        if (!made) {
            std::fprintf(stderr, "cannot start the game: %s\n", error.c_str());
            std::abort();
        }
        made->advanceFrames(120);  // past the splash screen, to the menu
        return made;
    }();
    return *opened;
}

template <class T>
T* childOf(const engine::Node* node) {
    for (engine::Node* child : node->children()) {
        if (auto* found = dynamic_cast<T*>(child)) return found;
    }
    return nullptr;
}

// A button of the dialog as its callback sees it: only the tag counts.
engine::Node* button(int tag) {
    engine::Node* node = engine::Node::create();
    node->setTag(tag);
    return node;
}

// A dialog of the given layout over the board, its boxes filled as a player would.
LoginDialog* dialogOver(LeaderboardScene* board, LoginDialog* (LoginDialog::*layout)()) {
    LoginDialog* dialog = (LoginDialog::create()->*layout)();
    dialog->showOver(board);
    for (engine::EditBox* box : {dialog->userBox, dialog->passwordBox, dialog->emailBox, dialog->nameBox,
                                 dialog->cityBox, dialog->countryBox}) {
        if (box != nullptr) box->setText("runner@example.com");
    }
    return dialog;
}

// Sends one request the way the screens do; the tag its reply comes back with.
Endpoint send(std::uint8_t which, LeaderboardScene* board) {
    gameData* data = gameData::getData();
    switch (which % 14) {
    case 0: board->getDevKey(gameData::gameName); return endpoints::devkey;
    case 1: board->todayCallback(nullptr); return endpoints::topscores;
    case 2: board->weekCallback(nullptr); return endpoints::topscores;
    case 3: board->aheadPlayersCallback(nullptr); return endpoints::topscores;
    case 4: board->allCallback(nullptr); return endpoints::topscores;
    case 5: data->pid = "P-1"; board->backupCallback(nullptr); return endpoints::backup;
    case 6: data->pid = "P-1"; board->restoreCallback(nullptr); return endpoints::restore;
    case 7: board->activateBackup(gameData::gameName, data->devid, "P-1"); return endpoints::activate;
    case 8:  // the login dialog the leaderboard opens, then its login button
        board->loginCallback(nullptr);
        if (LoginDialog* dialog = childOf<LoginDialog>(board)) {
            dialog->userBox->setText("runner");
            dialog->passwordBox->setText("pass word");
            dialog->loginCallback(button(1));
        }
        return endpoints::login;
    case 9: dialogOver(board, &LoginDialog::getForgotPasswordLayer)->loginCallback(button(2)); return endpoints::pwdreset;
    case 10: dialogOver(board, &LoginDialog::getSignupLayer)->loginCallback(button(3)); return endpoints::account;
    case 11: LoginDialog::create()->getEditProfileLayer("P-1")->showOver(board); return endpoints::profile;
    case 12: {
        LoginDialog* editor = LoginDialog::create()->getEditProfileLayer("P-1");
        editor->showOver(board);
        editor->loginCallback(button(5));
        return endpoints::updateprofile;
    }
    default: {  // the login made to edit the profile
        LoginDialog* dialog = LoginDialog::create()->getLoginLayer(true);
        dialog->showOver(board);
        dialog->userBox->setText("runner");
        dialog->passwordBox->setText("pass word");
        dialog->editprofileCallback(nullptr);
        return endpoints::login;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    host::GameSession& game = session();
    gameData* record = gameData::getData();
    record->pid.clear();
    record->devid = "D-1";
    record->nBestScore = 1234;

    LeaderboardScene::UIType = 0;  // the tabs, as the menu opens them
    engine::Director::instance().pushScene(LeaderboardScene::scene());
    game.advanceFrames(1);
    LeaderboardScene* board = childOf<LeaderboardScene>(game.runningScene());
    if (board == nullptr) std::abort();

    const Endpoint sent = send(data[0], board);
    const std::size_t other = data[1] % 16;
    const char* tag = other < std::size(endpoints::all) ? endpoints::all[other].command : sent.command;
    std::string error;
    if (!game.reply(tag, std::string(fuzz::asText(data + 2, size - 2)), error)) {
        std::fprintf(stderr, "the reply did not reach the game: %s\n", error.c_str());
        std::abort();
    }
    game.advanceFrames(3);

    // Back to the menu: the leaderboard and its dialogs go, with their subscriptions.
    while (childOf<LeaderboardScene>(game.runningScene()) != nullptr) {
        engine::Director::instance().popScene();
        game.advanceFrames(2);
    }
    return 0;
}
