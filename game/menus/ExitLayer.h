// ExitLayer: the dialogs opened over a screen — the pause and game-over dialogs of the game
// scene (with the record update of a finished run) and the options dialog of the main menu
// (sound switch, music volume, background theme). Depends on GraphicsBase, gameData, the
// engine's buttons, slider and actions.
#pragma once

#include "engine/widgets/Menu.h"
#include "engine/widgets/Slider.h"
#include "game/screenkit/GraphicsBase.h"

class ExitLayer : public GraphicsBase {
public:
    // The total height at which each of the four themes unlocks.
    static const int nThemeLevel[4];

    // A new dialog layer (autoreleased), not yet built: call one of the three builders.
    static ExitLayer* create();
    ~ExitLayer() override;
    bool init() override;

    // Builders; each returns the layer itself. game must be the game scene (HelloWorld).
    ExitLayer* getpauseScreenLayer(GraphicsBase* game);
    ExitLayer* getExitScreenLayer(GraphicsBase* game);
    // owner must be the main menu (menuscene): a chosen theme changes its background.
    ExitLayer* getOptionScreenLayer(GraphicsBase* owner);

    // Enter (a game controller's south button) presses the pulsing button: "play" on the
    // pause screen, "again" on the game-over screen.
    void onKeyReleased(int keyCode, engine::Event* event) override;

    // Options: a caption with a check box whose selected state means "on".
    void addCheckBox(float x, float y, bool on, const char* text, int tag);

    // Buttons.
    void noCallback1(engine::Ref* sender);
    void menuCallback(engine::Ref* sender);
    void againCallback(engine::Ref* sender);
    void awardCallback(engine::Ref* sender);
    void helpCallback(engine::Ref* sender);
    void fbCallback(engine::Ref* sender);
    void shareCallback(engine::Ref* sender);
    void closeCallback(engine::Ref* sender);
    void selectedStateEvent(engine::Ref* sender);
    void sliderEvent(engine::Ref* sender, engine::Slider::EventType eventType);
    void selectThemeCallback(engine::Ref* sender);

    // The button pulse, every 0.3 s.
    void scaleimage(float dt);

    GraphicsBase* gameScreen = nullptr;
    int nPulse = 0;
    engine::MenuItemImage* playButton = nullptr;
    engine::MenuItemImage* menuButton = nullptr;
    engine::MenuItemImage* themeMark = nullptr;
    bool bAdBeforeAgain = false;

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    ExitLayer() = default;

private:
    // The pulse of playButton and menuButton, from its first phase.
    void startPulse();
    // A finished run of this height: the best is raised only by a higher one, the total
    // always grows, and both are saved.
    void recordRun(int height);
    // A caption at the standard text size, right- and top-aligned in a 300 × 70 box centred at (x, y).
    engine::Label* addCaption(float x, float y, const char* text);
};
