// The splash screen and its one-second wait for the main menu.
#include "game/shell/SplashScene.h"

#include "engine/actions/Animate.h"
#include "engine/actions/Composite.h"
#include "engine/app/Director.h"
#include "engine/platform/Audio.h"
#include "engine/scene/Scene.h"
#include "game/menus/menuscene.h"
#include "game/scores/LeaderboardScene.h"
#include "game/shell/gameData.h"

using namespace engine;

LeaderboardScene* SplashScene::leaderboard = nullptr;

Scene* SplashScene::scene() {
    Scene* scene = Scene::create();
    if (SplashScene* layer = create()) scene->addChild(layer);
    return scene;
}

SplashScene* SplashScene::create() { return createInitialised<SplashScene>(); }

bool SplashScene::init() {
    if (!initBase()) return false;
    addGraphics(0, 0, "loadingbg.png", nullptr);

    Animation* animation =
        Animation::create({"loading1.png", "loading2.png", "loading3.png", "loading4.png"}, 0.325f, true);
    Sprite* loading = addGraphics(static_cast<float>(nWidth / 2 - 139), 865, "loading1.png", nullptr);
    loading->runAction(RepeatForever::create(Animate::create(animation)));

    Audio::instance().setEffectsVolume(1.0f);
    // The stored volume, which the options slider shows, not a fixed start volume.
    Audio::instance().setBackgroundMusicVolume(gameData::getData()->fMusicVolume);

    // A later splash's client takes over from an earlier one, whose destructor ends its observation.
    if (leaderboard != nullptr) leaderboard->release();
    LeaderboardScene::UIType = 3;
    leaderboard = LeaderboardScene::create();
    if (leaderboard != nullptr) leaderboard->retain();

    if (gameData::getData()->devid.empty() && leaderboard != nullptr) leaderboard->getUniqueKey();

    scheduleOnce([this](float dt) { changeMainScene(dt); }, 1.0f, "changeMainScene");
    return true;
}

void SplashScene::changeMainScene(float) {
    Scene* scene = Scene::create();
    if (Node* menu = menuscene::create()) scene->addChild(menu);
    Director::instance().replaceScene(scene);
}
