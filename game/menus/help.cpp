// The help screen.
#include "game/menus/help.h"

#include "engine/app/Director.h"
#include "game/bridge/javaInvoke.h"

using namespace engine;

Scene* help::scene() {
    Scene* scene = Scene::create();
    scene->addChild(createInitialised<help>());
    return scene;
}

help::~help() = default;

bool help::init() {
    if (!initBase()) return false;
    addGraphics(0, 0, "zorbohelp.png", nullptr);
    // The place is measured from the right edge: with nWidth at 800, x is 680.
    addButton(static_cast<float>(nWidth - 120), 20, "close.png", "close.png", "close.png",
              [this](Ref* sender) { closeCallback(sender); }, nullptr);
    return true;
}

void help::closeCallback(Ref*) {
    // Undoes the showAds(0) that sharedButtons::help made before the push, so the banner returns
    // together with the screen below.
    javaInvoke::showAds(1);
    Director::instance().popScene();
}
