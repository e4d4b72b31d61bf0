// Launch, background and foreground of the application, and the choice of the first scene.
#include "game/shell/AppDelegate.h"

#include "engine/app/Director.h"
#include "engine/app/View.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Files.h"
#include "game/bridge/javaInvoke.h"
#include "game/promotion/CrossAds.h"
#include "game/shell/SplashScene.h"
#include "game/shell/gameData.h"

using namespace engine;

namespace {
constexpr Size kDesignSize{800, 1280};
}

AppDelegate::~AppDelegate() { Audio::instance().end(); }

GLContextAttrs AppDelegate::glContextAttrs() const {
    return GLContextAttrs{.red = 8, .green = 8, .blue = 8, .alpha = 8, .depth = 24, .stencil = 8, .multisampling = false};
}

bool AppDelegate::applicationDidFinishLaunching() {
    Director& director = Director::instance();
    // A view the host has already installed is kept; one is made here only when there is none.
    if (director.view() == nullptr) director.setView(View::create("My Game", kDesignSize));
    director.view()->setDesignResolutionSize(kDesignSize, ResolutionPolicy::ExactFit);
    // Every name the game uses is looked up in this order; directories that do not exist
    // simply find nothing.
    Files::instance().setSearchPaths({javaInvoke::getFileDir(), "ads1", "gfx", "fonts"});
    director.setAnimationInterval(1.0 / 60);
    // Comes last because a screen reads the visible size from the director and looks its pictures
    // up by name while it is built, so the design resolution and search paths must already be set.
    director.runWithScene(firstScene(gameData::bAdSupported));
    return true;
}

Scene* AppDelegate::firstScene(bool bAdSupported) {
    // The cheap conditions come first, so the consent text is asked for only when the advert
    // screen could really be shown.
    if (!bAdSupported || !CrossAds::isAdready()) return SplashScene::scene();
    // Only the exact text "0" leads to the splash scene here; an empty answer or any other text
    // goes on to the cross-promotion screen.
    if (javaInvoke::QueryConsent() == "0") return SplashScene::scene();
    return CrossAds::scene();
}

void AppDelegate::applicationDidEnterBackground() {
    Director::instance().stopAnimation();
    Audio::instance().pauseBackgroundMusic();
    Audio::instance().pauseAllEffects();
}

void AppDelegate::applicationWillEnterForeground() {
    Director::instance().startAnimation();
    Audio::instance().resumeBackgroundMusic();
}
