// The cross-promotion start screen: a main picture, a "More Games" bar and four promotion
// tiles that slide in, one of them pulsing; a tile opens its promotion through the Java part,
// and the main picture, the close button or the back key go on to the splash scene.
// Depends on GraphicsBase, the engine's files, random source and actions, javaInvoke, the
// player record's constants and the splash scene.
#pragma once

#include "game/screenkit/GraphicsBase.h"

namespace engine { class Scene; }

class CrossAds : public GraphicsBase {
public:
    // All four tile pictures lie on the search path.
    static bool isAdready();
    static engine::Scene* scene();
    static CrossAds* create();

    bool init() override;
    void onKeyReleased(int keyCode, engine::Event* event) override;

    // Tile handler: the sender's tag (1..4) is the promotion index handed to the Java part.
    void showad(engine::Ref* sender);
    void gotoGameScreen(engine::Ref* sender);
    // Starts the highlighted tile's pulse.
    void showBackImage(float dt);

    engine::MenuItemImage* highlightedAd = nullptr;

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    CrossAds() = default;
};
