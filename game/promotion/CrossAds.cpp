// The promotion screen shown first when adverts are supported and allowed.
#include "game/promotion/CrossAds.h"

#include <array>

#include "engine/actions/Composite.h"
#include "engine/actions/Motion.h"
#include "engine/app/Director.h"
#include "engine/platform/Files.h"
#include "engine/platform/Random.h"
#include "engine/scene/Scene.h"
#include "game/bridge/javaInvoke.h"
#include "game/shell/SplashScene.h"
#include "game/shell/gameData.h"

using namespace engine;

namespace {

// The index ties three things together: the picture here, the place in kTileLayout and, plus one,
// the tag showad() hands to Java. Reordering this list alone would change which promotion a
// picture opens.
constexpr std::array<const char*, 4> kTiles = {"crossad1.png", "crossad2.png", "crossad3.png", "crossad4.png"};

struct TileLayout {
    float x, y;
    Vec2 slideFrom;  // where the tile starts, from its place, in node coordinates (y up)
};
// The left column comes in from 400 units to the left and the right column from 400 to the right;
// the row at 930 also starts 300 units lower.
constexpr std::array<TileLayout, 4> kTileLayout = {{
    {50, 630, {-400, 0}},
    {450, 630, {400, 0}},
    {50, 930, {-400, -300}},
    {450, 930, {400, -300}},
}};

}  // namespace

// One missing picture is enough for false, because init() builds all four tiles.
bool CrossAds::isAdready() {
    for (const char* tile : kTiles)
        if (!Files::instance().exists(tile)) return false;
    return true;
}

Scene* CrossAds::scene() {
    Scene* scene = Scene::create();
    // When create() fails the caller still gets a scene, only an empty one.
    if (CrossAds* layer = create()) scene->addChild(layer);
    return scene;
}

CrossAds* CrossAds::create() { return createInitialised<CrossAds>(); }

bool CrossAds::init() {
    if (!initBase()) return false;
    // The remainder is 0 to 3, a valid index into tiles: a draw of 10 picks tile 2.
    const unsigned highlighted = Random::instance().next() % 4;
    auto goOn = [this](Ref* sender) { gotoGameScreen(sender); };

    addButton(0, 0, "crossadmain1.png", nullptr, nullptr, goOn, nullptr);
    MenuItemImage* close = addButton(static_cast<float>(nWidth - 70), -8, "adclose1.png", nullptr, nullptr, goOn, nullptr);
    close->setScale(0.6f);
    addGraphics(0, 640, "adbar1.png", nullptr);
    // At a design width of 800 this is 800 / 480 × 21 = 35, times 0.55 = 19.25, cut to 19.
    const int barTitleSize = static_cast<int>(Director::instance().designSize().width / 480.0 * 21 * 0.55);
    addLabel(400, 660, "More Games", "Arial Bold", barTitleSize, nullptr);

    std::array<MenuItemImage*, 4> tiles{};
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        tiles[i] = addButton(kTileLayout[i].x, kTileLayout[i].y, kTiles[i], nullptr, nullptr,
                             [this](Ref* sender) { showad(sender); }, nullptr);
        tiles[i]->setRotation(90);
        tiles[i]->setTag(static_cast<int>(i) + 1);
    }
    highlightedAd = tiles[highlighted];

    for (std::size_t i = 0; i < tiles.size(); ++i) {
        MenuItemImage* tile = tiles[i];
        // The resting place is read before the tile is moved off it; read afterwards, it would be
        // the starting point and the tile would not slide.
        const Vec2 place = tile->position();
        tile->setScale(0.98f);
        tile->setPosition(place + kTileLayout[i].slideFrom);
        tile->runAction(MoveTo::create(1.0f, place));
    }

    // The slide takes 1 second, so at 1.2 the highlighted tile is at rest before its pulse begins.
    scheduleOnce([this](float dt) { showBackImage(dt); }, 1.2f, "showBackImage");
    return true;
}

void CrossAds::showBackImage(float) {
    // The reverse step undoes the growth exactly, so the scale goes from 0.98 to about 1.06 and
    // back without drifting over the repeats.
    ScaleBy* grow = ScaleBy::create(1.0f, 1.08f);
    highlightedAd->runAction(RepeatForever::create(Sequence::create({grow, grow->reverse()})));
}

void CrossAds::showad(Ref* sender) {
    const auto* tile = dynamic_cast<const Node*>(sender);
    if (tile == nullptr) return;
    JavaMethodInfo info;
    // The signature means two ints and no result, and has to match the two jint arguments passed
    // below.
    if (!javaInvoke::getStaticMethodInfo(info, "showCrossAd", "(II)V")) return;
    info.env->CallStaticVoidMethod(info.classID, info.methodID, static_cast<jint>(tile->tag()),
                                   static_cast<jint>(gameData::DownloadMarket));
    // A Java exception left pending would poison every later call of this thread.
    if (info.env->ExceptionCheck()) info.env->ExceptionClear();
    // Frees the local class reference at once instead of holding it until control returns to Java.
    info.env->DeleteLocalRef(info.classID);
}

void CrossAds::gotoGameScreen(Ref*) { Director::instance().replaceScene(SplashScene::scene()); }

void CrossAds::onKeyReleased(int keyCode, Event*) {
    if (keyCode == kKeyBack) gotoGameScreen(this);
}
