// The game scene: the runner on the walls of the endless shaft, its leaps, animation and
// lives, the huts, stars, extra lives and the enemy's blade that come down the shaft, the
// contact pass, the height, the boost, pause and game over. Depends on GraphicsBase, the
// ParallaxScroller that moves the world, the engine's sprites, labels, actions and timers,
// gameData (the theme) and ExitLayer (the pause and game-over dialogs).
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/Scene.h"
#include "game/screenkit/GraphicsBase.h"

class ParallaxScroller;

// One star icon of the head-up display.
class stardetail : public engine::Ref {
public:
    static stardetail* create();

    engine::Sprite* sprite = nullptr;

private:
    stardetail() = default;
};

class HelloWorld : public GraphicsBase {
public:
    // A new scene holding one new game layer (the scene alone when the layer cannot be made).
    static engine::Scene* scene();
    static HelloWorld* create();
    bool init() override;
    ~HelloWorld() override;

    // ---- the world and the runner
    // Builds the world: the scrolling shaft, the runner on the left wall, the height box, and
    // starts the running animation and the per-frame update2.
    void changeMainScene1(float dt);
    // Every frame: scrolls the shaft down at the climbing speed and checks the runner's contacts.
    void update2(float dt);
    void changeimage(float dt);
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;
    void onTouchMoved(engine::Touch* touch, engine::Event* event) override;
    void onTouchEnded(engine::Touch* touch, engine::Event* event) override;
    // Space and Enter leap, like a tap.
    void onKeyPressed(int keyCode, engine::Event* event) override;
    // The back key pauses.
    void onKeyReleased(int keyCode, engine::Event* event) override;
    // A leap to the other wall when one may start; what a tap and the leap keys do.
    void jump();
    // A leap has landed: the runner's tag names the wall it now runs on, and it may leap again.
    void swapdone1(engine::Node* node);
    void pauseCallback(engine::Ref* sender);
    void drawmen();
    // A run starts again in place: a fresh runner, the height shown, the star streak emptied.
    void init1();
    void homeCallback(float dt);
    void showplaybutton(float dt);
    void resetallList();
    void Showpopup();

    // ---- hazards, pickups and scoring
    void Movediceupside(float dt);
    void addhouse(float dt);
    void addLife(float dt);
    void addBlade(float dt);
    void movecoin(float dt);
    void moveblade(float dt);
    // The enemy, having thrown its blade, runs back off the screen on its side.
    void backman(float dt);
    // A thrown blade has flown off the screen: it goes.
    void swapdone6(engine::Node* node);
    void menmovedone(engine::Node* node);
    void menkill(float dt);
    // A full star streak has carried the runner to the middle: the boost (speed, flame) begins.
    void swapdone3(engine::Node* node);
    void stopfastrunning(float dt);
    // The boost is over and the runner is back on the left wall, running again.
    void swapdone4(engine::Node* node);

    using SpriteList = std::vector<engine::RefPtr<engine::Sprite>>;

    std::vector<std::string> runFrames;
    SpriteList stars;
    std::vector<std::string> flipFrames;
    std::vector<std::string> dieFrames;
    std::vector<engine::RefPtr<stardetail>> starIcons;
    std::vector<std::string> hutNames;
    std::vector<std::string> enemyFrames;
    SpriteList lifePickups;
    SpriteList huts;
    // The pictures of the frame cycles stay loaded while the scene lives: a game over frees
    // every picture not on screen, and the next run would read them from disk again.
    std::vector<engine::RefPtr<engine::Texture>> framePictures;
    engine::Sprite* runner = nullptr;
    engine::Sprite* blade = nullptr;
    engine::Sprite* scoreBox = nullptr;
    engine::Sprite* enemy = nullptr;
    engine::Sprite* boostFlame = nullptr;
    bool bJumping = false;
    bool bStopped = false;
    bool bBoosting = false;
    bool bPaused = false;
    int nFrameIndex = 0;
    int nSide = 0;
    int nJumpFromSide = 0;
    int nBoostPulse = 0;
    int nStarsCollected = 0;
    int nEnemySide = 0;
    int nScore = 0;
    int nLives = 0;
    int nRunnerY = 450;
    float fSpeed = 250;
    engine::Label* scoreLabel = nullptr;
    engine::Label* livesLabel = nullptr;
    bool bCanTap = true;
    int nStarKind = 1;
    ParallaxScroller* scroller = nullptr;

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    HelloWorld() = default;

private:
    // Takes the object at index out of the world: off the tree, out of the list and out of
    // the scroller's moving objects.
    void removeFromWorld(SpriteList& list, std::size_t index);
    // A new picture coming down the shaft, moved by the scroller.
    engine::Sprite* addFalling(float x, float y, const std::string& file, int tag);
    // The picture of every star of this scene, by nStarKind.
    const char* starImage() const;
    void renewUpdate();
    void runnerHit();
    void hideStarIcons();
    void showLives();
    void showScore();
    // Opens a pause or game-over dialog over this scene (the steps both share).
    void openDialog(GraphicsBase* dialog);
};
