// menuscene: the main menu — the theme background, the title panel, play and options buttons,
// the row of small buttons, the runner's attract animation between the walls and the back
// key to the more-games list. Depends on GraphicsBase, gameData and the engine's sprites,
// buttons and actions.
#pragma once

#include "engine/base/Values.h"
#include "engine/widgets/Menu.h"
#include "game/screenkit/GraphicsBase.h"

class menuscene : public GraphicsBase {
public:
    // A new menu layer (autoreleased) for the caller to put into a scene, or null.
    static menuscene* create();

    ~menuscene() override;
    // Each time the menu's scene has become the running one (also back from a pushed scene).
    void onEnterTransitionDidFinish() override;
    bool init() override;
    void onKeyReleased(int keyCode, engine::Event* event) override;

    void initList();
    // Shows the background of the current theme.
    void changeBG();

    // Buttons.
    void playCallback(engine::Ref* sender);
    void optionCallback(engine::Ref* sender);
    void awardCallback(engine::Ref* sender);
    void helpCallback(engine::Ref* sender);
    void fbCallback(engine::Ref* sender);
    void shareCallback(engine::Ref* sender);

    // Attract animation and button pulse.
    void movemen(float dt);
    void changeimage(float dt);
    void scaleimage(float dt);
    // The attract runner has landed on the other side: it stands, and leaps again in a second.
    void swapdone1();

    engine::RefPtr<engine::List> flipFrames{engine::List::create()};
    engine::Sprite* runner = nullptr;
    engine::Sprite* bgSprite = nullptr;
    int nSide = 0;
    int nFrame = 0;
    int nPulse = 0;
    bool bJumping = false;
    engine::MenuItemImage* playButton = nullptr;
    engine::MenuItemImage* optionButton = nullptr;

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    menuscene() = default;
};
