/*
 * Sends a tap on a shared button to another scene or to a Java call. The functions keep no state
 * of their own and test the calling screen's bDialogShown before they act.
 */
#include "game/menus/SharedButtons.h"

#include "engine/app/Director.h"
#include "game/bridge/javaInvoke.h"
#include "game/menus/help.h"
#include "game/scores/LeaderboardScene.h"
#include "game/screenkit/GraphicsBase.h"
#include "game/shell/gameData.h"

namespace sharedButtons {

void award(const GraphicsBase& screen) {
    if (screen.bDialogShown) return;
    javaInvoke::showAds(0);
    // UIType is static and outlives a leaderboard scene, so it is reset before scene() is called.
    LeaderboardScene::UIType = 0;
    engine::Director::instance().pushScene(LeaderboardScene::scene());
}

void help(const GraphicsBase& screen) {
    if (screen.bDialogShown) return;
    javaInvoke::showAds(0);
    engine::Director::instance().pushScene(::help::scene());
}

void facebook(const GraphicsBase& screen) {
    if (screen.bDialogShown) return;
    javaInvoke::showFB();
}

void share(const GraphicsBase& screen) {
    if (screen.bDialogShown) return;
    javaInvoke::showAppSharing("Zorbolt", gameData::packageID, gameData::DownloadMarket);
}

}  // namespace sharedButtons
