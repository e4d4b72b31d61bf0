// The game scene: set-up of the world and the head-up display, the runner's animation and
// leaps, the per-frame drive of the world, pause, and the flow of lives and game over.
#include "game/gameplay/HelloWorld.h"

#include <array>
#include <cstdio>
#include <string>

#include "engine/actions/CallFunc.h"
#include "engine/actions/Composite.h"
#include "engine/actions/Motion.h"
#include "engine/app/Director.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/Random.h"
#include "game/gameplay/ParallaxScroller.h"
#include "game/menus/ExitLayer.h"
#include "game/shell/gameData.h"

using namespace engine;

namespace {
// Builds the scene and runs it on timers: update2 moves the scroller and then checks contacts
// through movecoin, changeimage picks the pictures, and the spawners scheduled in init fill the
// shaft. Taps and keys lead to jump, whose landing callback swapdone1 gives the runner its new
// tag. After a hit, bStopped holds until homeCallback, called by a timer or a dialog button,
// places a new runner and resumes play. bDialogShown admits one dialog at a time, and bPaused
// holds back update2, changeimage and the spawners.
constexpr float kAnimationStep = 0.04f;
constexpr float kLeapHalf = 0.1f;
constexpr int kDialogWidth = 1028;
constexpr int kDialogHeight = 612;
constexpr int kDialogOrderAbove = 653;

// The standard text size: the design width ÷ 480 × 21, in single precision, truncated.
int standardTextSize() {
    // A design width of 800 gives 35.
    return static_cast<int>(Director::instance().designSize().width / 480.0f * 21.0f);
}

// Names count from 1 but are stored from index 0: "Run_%d.png" with 8 gives Run_1.png at 0 up to
// Run_8.png at 7. The format must hold exactly one %d, and names are cut at 63 characters.
std::vector<std::string> numbered(const char* format, int count) {
    std::vector<std::string> names;
    std::array<char, 64> buffer{};
    for (int i = 1; i <= count; ++i) {
        std::snprintf(buffer.data(), buffer.size(), format, i);
        names.emplace_back(buffer.data());
    }
    return names;
}
}  // namespace

// The result is autoreleased, so whoever wants to keep it must hold a reference, as starIcons
// does.
stardetail* stardetail::create() {
    auto* detail = new stardetail();
    detail->autorelease();
    return detail;
}

Scene* HelloWorld::scene() {
    Scene* scene = Scene::create();
    // When the layer cannot be made, the caller still gets a scene, but an empty one.
    if (HelloWorld* layer = create()) scene->addChild(layer);
    return scene;
}

HelloWorld* HelloWorld::create() { return createInitialised<HelloWorld>(); }

HelloWorld::~HelloWorld() = default;

bool HelloWorld::init() {
    if (!initBase(800, 1280)) return false;
    // The layer's own one-by-one listener: every tap, by scene-graph priority, none swallowed.
    setTouchEnabled(true);

    addGraphics(0, 0, ("bg" + std::to_string(gameData::getData()->nTheme) + ".png").c_str(), nullptr);

    fSpeed = 250;
    // One kind for the whole life of the scene: remainders 0 to 5 give star1.png, 6 to 9 star.png.
    // The falling stars and the icons both ask starImage, so they match.
    nStarKind = Random::instance().next() % 10 < 6 ? 2 : 1;
    enemy = nullptr;

    runFrames = numbered("Run_%d.png", 8);
    enemyFrames = numbered("runn(%d).png", 8);
    flipFrames = numbered("flip (%d).png", 7);
    dieFrames = numbered("die_%d.png", 5);
    // Loads the frames of all four cycles up front and keeps their pictures, instead of first
    // asking for them in the middle of play.
    for (const auto* cycle : {&runFrames, &enemyFrames, &flipFrames, &dieFrames})
        for (const std::string& frame : *cycle) framePictures.emplace_back(TextureCache::instance().addImage(frame));
    hutNames = {"hut1.png", "hut2.png"};

    schedule([this](float dt) { Movediceupside(dt); }, "Movediceupside", 3.0f);

    scoreBox = addGraphics(800 / 2 - 81, 140, "text-box.png", nullptr);
    scoreBox->setScale(1.6f);

    // Needs runFrames and scoreBox from above, and sets nLives to 0, which livesLabel is then
    // created with.
    changeMainScene1(0);

    schedule([this](float dt) { addhouse(dt); }, "addhouse", 10.0f);
    schedule([this](float dt) { addLife(dt); }, "addLife", 15.0f);
    schedule([this](float dt) { addBlade(dt); }, "addBlade", 8.0f);

    const Sprite* panel = addGraphics(-80, 1280 - 100, "live-score.png", nullptr);
    // position() counts y from the bottom and addGraphics from the top, so the panel's y is turned
    // round before the offset is taken.
    addGraphics(30, 1280 - panel->position().y - 35, "life.png", nullptr)->setScale(0.7f);

    const int s = standardTextSize();
    livesLabel = addLabel(180, 1235, std::to_string(nLives).c_str(), "Arial", s, nullptr);
    addButton(800 - 124, 1280 - 100, "pause.png", "pause.png", "pause.png",
              [this](Ref* sender) { pauseCallback(sender); }, nullptr);
    addLabel(800 / 2 + 30, 1280 - 56, "--- TAP TO JUMP ---", "Arial", static_cast<int>(s * 0.8f), nullptr);

    // One icon for each star of a streak. movecoin uses the number collected so far as the index,
    // so there must be at least as many icons as its kStreak.
    for (const float x : {0.0f, 80.0f, 160.0f}) {
        stardetail* icon = stardetail::create();
        icon->sprite = addGraphics(x, 1100, starImage(), nullptr);
        icon->sprite->setScale(0.8f);
        icon->sprite->setVisible(false);
        starIcons.emplace_back(icon);
    }
    return true;
}

const char* HelloWorld::starImage() const { return nStarKind == 1 ? "star.png" : "star1.png"; }

void HelloWorld::changeMainScene1(float) {
    scroller = ParallaxScroller::create();
    scroller->init();

    nFrameIndex = 0;
    nStarsCollected = 0;
    nLives = 0;
    nRunnerY = 450;

    runner = addGraphics(700, 550, runFrames[0].c_str(), nullptr);
    runner->setFlippedX(true);
    runner->setRotation(60);
    runner->setPosition(143, static_cast<float>(nRunnerY));
    runner->setScale(0.65f);
    // The tag runs opposite to nSide: on the left wall the tag is 1 and nSide 0, on the right 0
    // and 1.
    runner->setTag(1);

    const int size = static_cast<int>(standardTextSize() * 1.2);
    scoreLabel = addLabel(800 / 2, 1280 - scoreBox->position().y, std::to_string(nScore).c_str(), "Arial", size,
                          nullptr);
    scoreLabel->setColor(kRed);

    scroller->addInfiniteScrollXWithZ1(1, Vec2(0.2f, 0.1f), Vec2(0, 0), Sprite::create("zorbopath.png"),
                                       Sprite::create("zorbopath.png"));
    addChild(scroller);

    nSide = 0;
    schedule([this](float dt) { changeimage(dt); }, "changeimage", kAnimationStep);
    schedule([this](float dt) { update2(dt); }, "update2");
}

// Also called from inside update2's own tick, by way of movecoin and runnerHit, so the timer is
// replaced while it is running.
void HelloWorld::renewUpdate() {
    unschedule("update2");
    schedule([this](float dt) { update2(dt); }, "update2");
}

void HelloWorld::update2(float dt) {
    if (bPaused) return;
    // The world moves first, so movecoin judges the positions of this frame. A positive fSpeed
    // makes objects fall, a negative one sends them back up.
    scroller->updateWithVelocity(Vec2(0, -fSpeed), dt);
    movecoin(dt);
}

void HelloWorld::changeimage(float) {
    if (bPaused) return;
    const std::vector<std::string>& cycle = bJumping ? flipFrames : runFrames;
    // The index advances before use. A dying runner starts at 0, shows entries 1 to 4 of
    // dieFrames, and the fifth tick stops this timer until homeCallback sets it again. The wrap
    // also covers a change of cycle: run index 7 becomes 8 as a leap starts, past the 7 flip
    // frames, and goes to 0.
    if (++nFrameIndex >= static_cast<int>(cycle.size())) nFrameIndex = 0;
    if (bStopped && nFrameIndex >= static_cast<int>(dieFrames.size())) {
        unschedule("changeimage");
        return;
    }
    const std::vector<std::string>& shown = bStopped ? dieFrames : cycle;
    const std::string& frame = bBoosting ? runFrames[4] : shown[static_cast<std::size_t>(nFrameIndex)];
    runner->setImage(frame);
    if (enemy) enemy->setImage(enemyFrames[static_cast<std::size_t>(nFrameIndex) % enemyFrames.size()]);
    if (boostFlame) {
        // The flame repeats five steps, these four and then 1.0, which at 0.04 seconds a step
        // takes 0.2 seconds.
        static constexpr std::array<float, 4> kPulse{0.95f, 1.25f, 1.35f, 1.3f};
        float scale = 1.0f;
        if (nBoostPulse < static_cast<int>(kPulse.size())) {
            scale = kPulse[static_cast<std::size_t>(nBoostPulse++)];
        } else {
            nBoostPulse = 0;
        }
        boostFlame->runAction(ScaleTo::create(0, scale));
        boostFlame->setPosition(runner->position().x - 5, runner->position().y - 35);
    }
}

bool HelloWorld::onTouchBegan(Touch*, Event*) {
    jump();
    return true;
}

void HelloWorld::onTouchMoved(Touch*, Event*) {}
void HelloWorld::onTouchEnded(Touch*, Event*) {}

void HelloWorld::onKeyPressed(int keyCode, Event*) {
    if (keyCode == kKeySpace || keyCode == kKeyEnter) jump();
}

void HelloWorld::onKeyReleased(int keyCode, Event*) {
    // A game controller's Start pauses as the back key does.
    if ((keyCode == kKeyBack || keyCode == kKeyStart) && !bDialogShown) pauseCallback(nullptr);
}

void HelloWorld::jump() {
    if (bJumping || bStopped || bPaused || bBoosting || !bCanTap) return;
    bJumping = true;
    bCanTap = false;
    // The side left behind becomes the tag on landing: from the left, nSide 0, the runner reaches
    // the right wall with tag 0. The old tag stays during the leap, when contacts are skipped.
    nJumpFromSide = nSide;
    float targetX = 0;
    if (nSide == 0) {
        runner->setFlippedX(false);
        runner->setRotation(-45);
        targetX = 665;
        nSide = 1;
    } else {
        runner->setFlippedX(true);
        runner->setRotation(45);
        targetX = 135;
        nSide = 0;
    }
    const auto y = static_cast<float>(nRunnerY);
    // Two moves of 0.1 seconds each: with nRunnerY at 450, up to 530 in mid-shaft, then down to
    // 450 at the far wall.
    runner->runAction(Sequence::create({MoveTo::create(kLeapHalf, Vec2(400, y + 80)),
                                        MoveTo::create(kLeapHalf, Vec2(targetX, y)),
                                        CallFuncN::create([this](Node* node) { swapdone1(node); })}));
}

void HelloWorld::swapdone1(Node*) {
    runner->setTag(nJumpFromSide);
    runner->setPosition(runner->position().x, static_cast<float>(nRunnerY));
    bCanTap = true;
    bJumping = false;
}

// The dialog has to clear bDialogShown through parentScreen when it closes; until then
// pauseCallback and Showpopup do nothing.
void HelloWorld::openDialog(GraphicsBase* dialog) {
    bDialogShown = true;
    dialog->parentScreen = this;
    // A scene of 800 by 1280 puts the dialog at 121, 334.
    dialog->setPosition(static_cast<float>(nWidth / 2 - kDialogWidth / 2 + 235),
                        static_cast<float>(nHeight / 2 - kDialogHeight / 2));
    addChild(dialog, static_cast<int>(childCount()) + kDialogOrderAbove);
}

void HelloWorld::pauseCallback(Ref*) {
    if (bDialogShown) return;
    // Paused with no dialog on show, so this call resumes the game instead of opening one.
    if (bPaused) {
        bPaused = false;
        return;
    }
    bPaused = true;
    if (ExitLayer* dialog = ExitLayer::create()) openDialog(dialog->getpauseScreenLayer(this));
}

void HelloWorld::Showpopup() {
    if (bDialogShown) return;
    if (ExitLayer* dialog = ExitLayer::create()) openDialog(dialog->getExitScreenLayer(this));
}

void HelloWorld::showLives() { livesLabel->setString(std::to_string(nLives)); }
void HelloWorld::showScore() { scoreLabel->setString(std::to_string(nScore)); }

// Hides the pictures only; callers set nStarsCollected to 0 themselves.
void HelloWorld::hideStarIcons() {
    for (const RefPtr<stardetail>& icon : starIcons) icon->sprite->setVisible(false);
}

// Replaces the runner's sprite and puts it on the wall opposite to its old tag: tag 1, the left,
// becomes x 657 with tag 0 and nSide 1. A revival and the end of a boost therefore both change the
// wall. Tag, nSide, rotation and flip must change together, since jump goes by nSide and contacts
// by the tag.
void HelloWorld::drawmen() {
    nFrameIndex = 0;
    nSide = 0;
    // Read before the old sprite is removed, as it may not outlive that.
    const int oldTag = runner->tag();
    runner->removeFromParent();
    runner = addGraphics(700, 550, runFrames[0].c_str(), nullptr);
    runner->setScale(0.65f);
    runner->setPosition(runner->position().x, static_cast<float>(nRunnerY));
    if (oldTag == 0) {
        nSide = 0;
        runner->setRotation(60);
        runner->setPosition(143, runner->position().y);
        runner->setTag(1);
        runner->setFlippedX(true);
    } else {
        nSide = 1;
        runner->setPosition(657, runner->position().y);
        runner->setFlippedX(false);
        runner->setRotation(-60);
        runner->setTag(0);
    }
    showLives();
}

void HelloWorld::init1() {
    drawmen();
    showScore();
    // Undoes the hiding done by showplaybutton; after a revival with a spare life both are still
    // visible.
    scoreLabel->setVisible(true);
    scoreBox->setVisible(true);
    hideStarIcons();
    nStarsCollected = 0;
}

void HelloWorld::homeCallback(float) {
    fSpeed = 250;
    renewUpdate();
    // Each restart costs 1000: a score of 2500 goes on from 1500, one of 600 from 0. This comes
    // before init1, which draws the score.
    nScore = nScore >= 1000 ? nScore - 1000 : 0;
    init1();
    // The timer took itself off at the end of the death frames, so it has to be set again.
    schedule([this](float dt) { changeimage(dt); }, "changeimage", kAnimationStep);
    // Cleared last, when the new runner stands on its wall, because this lets contacts, spawners
    // and leaps go on.
    bStopped = false;
}

void HelloWorld::showplaybutton(float) {
    // Empties the shaft while bStopped still holds the spawners back, so the next run starts
    // without old huts. A revival with a spare life does not come through here and keeps the
    // objects.
    resetallList();
    fSpeed = 0;
    renewUpdate();
    Showpopup();
    scoreLabel->setVisible(false);
    scoreBox->setVisible(false);
}

void HelloWorld::removeFromWorld(SpriteList& list, std::size_t index) {
    // A reference of its own keeps the object alive while it is taken from the scene,
    // plainChildren and the list. The index must be valid, and later entries move down by one,
    // which is why the callers loop backwards.
    const RefPtr<Sprite> object = list[index];
    object->removeFromParent();
    std::erase_if(scroller->plainChildren, [&](const RefPtr<Node>& n) { return n.get() == object.get(); });
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

void HelloWorld::resetallList() {
    for (SpriteList* list : {&stars, &huts, &lifePickups}) {
        for (std::size_t i = list->size(); i-- > 0;) removeFromWorld(*list, i);
    }
}
