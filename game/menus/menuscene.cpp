// The main menu: its layout, the runner's attract animation, the pulse of the two big buttons
// and the ways out of the menu.
#include "game/menus/menuscene.h"

#include "engine/actions/CallFunc.h"
#include "engine/actions/Composite.h"
#include "engine/actions/Motion.h"
#include "engine/app/Director.h"
#include "engine/scene/Transition.h"
#include "game/bridge/javaInvoke.h"
#include "game/gameplay/HelloWorld.h"
#include "game/menus/ExitLayer.h"
#include "game/menus/SharedButtons.h"
#include "game/promotion/GamesLayer.h"
#include "game/shell/GameConfig.h"
#include "game/shell/gameData.h"

using namespace engine;

namespace {

constexpr const char* kFlipFrames[] = {"flip (1).png", "flip (2).png", "flip (3).png", "flip (4).png",
                                       "flip (5).png", "flip (6).png", "flip (7).png"};

// The dialogs open above everything the menu holds.
constexpr int kDialogOrder = 653;

// Theme 3 gives bg3.png. Both init() and changeBG() build the name here, so they cannot disagree
// on it.
std::string backgroundOf(int theme) { return "bg" + std::to_string(theme) + ".png"; }

}  // namespace

menuscene* menuscene::create() { return createInitialised<menuscene>(); }

menuscene::~menuscene() = default;

void menuscene::onEnterTransitionDidFinish() {
    GraphicsBase::onEnterTransitionDidFinish();
    // Asked for here and not in init(), which runs once per layer, so a return from a pushed scene
    // asks again.
    javaInvoke::showAd();
}

bool menuscene::init() {
    if (!initBase(800, 1280)) return false;
    setTouchEnabled(true);
    initList();

    gameData* data = gameData::getData();
    // The range is checked before backgroundOf() makes a file name of the number: 0 or 7 becomes
    // 1, not bg0.png or bg7.png.
    if (data->nTheme > 4 || data->nTheme < 1) data->nTheme = 1;
    data->tellIfUnsaved(this);

    const int W = nWidth;
    // Turns a member handler into the callable that addButton() takes. The inner lambda copies
    // this and the handler because it is called long after init() has returned; the button helper
    // below may capture by reference as it is used only inside init().
    const auto callback = [this](void (menuscene::*handler)(Ref*)) {
        return [this, handler](Ref* sender) { (this->*handler)(sender); };
    };
    const auto button = [&](float x, float y, const char* image, void (menuscene::*handler)(Ref*)) {
        return addButton(x, y, image, image, image, callback(handler), nullptr);
    };

    // Kept in a field so that changeBG() can swap the picture without rebuilding the menu.
    bgSprite = addGraphics(0, 0, backgroundOf(data->nTheme).c_str(), nullptr);
    addGraphics(0, 0, "zorbopath.png", nullptr);
    runner = addGraphics(135, 220, "stand.png", nullptr);
    addGraphics(0, 55, "hut1.png", nullptr);
    addGraphics(0, 960, "hut1.png", nullptr);
    addGraphics(static_cast<float>(W - 176), 600, "hut2.png", nullptr);
    addGraphics(static_cast<float>(W / 2 - 280), 350, "pop-bg.png", nullptr);
    addGraphics(static_cast<float>(W / 2 - 222), 365, "zorbo-text.png", nullptr);
    playButton = button(static_cast<float>(W / 2 - 138), 630, "play.png", &menuscene::playCallback);
    optionButton = button(static_cast<float>(W / 2 - 138), 770, "option.png", &menuscene::optionCallback);

    // Up to four small buttons 120 units apart, the row centred on those that show.
    const bool social = gameConfig().socialPage;
    // Count runs from 2 to 4. With W at 800, two buttons start at x 280 and four at 160.
    const int count = 2 + (social ? 1 : 0) + (gameData::bAdSupported ? 1 : 0);
    float x = static_cast<float>((W - 120 * count) / 2);
    button(x, 930, "1.png", &menuscene::awardCallback);
    // x moves on inside the call, so a button that is left out takes no place: with adverts but no
    // social page the three stand at 220, 340 and 460.
    button(x += 120, 930, "2.png", &menuscene::helpCallback);
    if (social) button(x += 120, 930, "4.png", &menuscene::fbCallback);
    if (gameData::bAdSupported) button(x += 120, 930, "3.png", &menuscene::shareCallback);

    nSide = 0;
    nFrame = 0;
    bJumping = false;
    // A single shot, because swapdone1() schedules the next leap after the landing; a repeating
    // timer would not wait for the runner to land.
    scheduleOnce([this](float dt) { movemen(dt); }, 1.0f, "movemen");
    // Stays scheduled for good and does nothing while bJumping is false.
    schedule([this](float dt) { changeimage(dt); }, "changeimage");

    javaInvoke::showAds(1);

    nPulse = 0;
    schedule([this](float dt) { scaleimage(dt); }, "scaleimage", 0.3f);
    return true;
}

// Has to run before changeimage() is scheduled, since that indexes flipFrames without testing for
// an empty list. A second call would append the same names again.
void menuscene::initList() {
    for (const char* name : kFlipFrames) flipFrames->add(Text::create(name));
}

// Reads nTheme afresh, so the caller stores the new theme first. It must be from 1 to 4, as the
// range is checked in init() only.
void menuscene::changeBG() { bgSprite->setImage(backgroundOf(gameData::getData()->nTheme)); }

void menuscene::playCallback(Ref*) {
    if (bDialogShown) return;
    // The menu is replaced and not kept under the game, so there is no menu scene to pop back to.
    Director::instance().replaceScene(TransitionScene::create(TransitionKind::FadeTopRight, 0.5f, HelloWorld::scene()));
}

void menuscene::optionCallback(Ref*) {
    if (bDialogShown) return;
    ExitLayer* dialog = ExitLayer::create();
    if (!dialog) return;
    dialog->getOptionScreenLayer(this);
    // Set only once the dialog exists: set before the null test, a failed create() would leave the
    // menu's buttons dead with no dialog to close.
    bDialogShown = true;
    dialog->parentScreen = this;
    dialog->setPosition(static_cast<float>(nWidth / 2 - dialog->nWidth / 2 + 235),
                        static_cast<float>(nHeight / 2 - dialog->nHeight / 2));
    addChild(dialog, static_cast<int>(childCount()) + kDialogOrder);
}

void menuscene::awardCallback(Ref*) { sharedButtons::award(*this); }

void menuscene::helpCallback(Ref*) { sharedButtons::help(*this); }

void menuscene::fbCallback(Ref*) { sharedButtons::facebook(*this); }

void menuscene::shareCallback(Ref*) { sharedButtons::share(*this); }

void menuscene::onKeyReleased(int keyCode, Event*) {
    // Enter (a game controller's south button) presses "play", as a tap on it would.
    if (keyCode == kKeyEnter) return playCallback(this);
    if (keyCode != kKeyBack || bDialogShown) return;
    // Without adverts the back key ends the application at once. With them it leads to the
    // more-games list, where bExitAd makes the exit button end it.
    if (!gameData::bAdSupported) {
        Director::instance().end();
        return;
    }
    javaInvoke::showAds(0);
    GamesLayer::bExitAd = true;
    Director::instance().pushScene(GamesLayer::scene());
}

// Starts one leap. nSide changes at take-off, so during the flight it already names the wall
// ahead: from 0 it becomes 1 and the runner lands at (580, 985), from 1 it becomes 0 and the
// landing is (230, 985). swapdone1() relies on this to choose the flip.
void menuscene::movemen(float) {
    const int old = nSide;
    bJumping = true;
    nSide = 1 - old;
    // Node coordinates: up to the apex in the middle of the shaft, then down onto the other wall.
    const Vec2 landing = old == 0 ? Vec2(580, 985) : Vec2(230, 985);
    // swapdone1() stands last in the sequence, so it runs after both moves, 0.4 seconds after
    // take-off.
    runner->runAction(Sequence::create({MoveTo::create(0.2f, Vec2(405, 1100)), MoveTo::create(0.2f, landing),
                                        CallFunc::create([this] { swapdone1(); })}));
}

// Shows one flip frame a call while the runner is in the air. nFrame goes 0 to 6 and wraps to 0;
// landing does not reset it, so the next leap carries on from the frame where this one stopped.
void menuscene::changeimage(float) {
    if (!bJumping) return;
    runner->setImage(static_cast<Text*>(flipFrames->at(static_cast<std::size_t>(nFrame)))->str());
    nFrame += 1;
    if (nFrame >= static_cast<int>(flipFrames->count())) nFrame = 0;
}

void menuscene::swapdone1() {
    runner->setImage("stand.png");
    runner->setFlippedX(nSide == 1);
    // Without this changeimage() would put a flip frame over the standing picture at its next
    // call.
    bJumping = false;
    scheduleOnce([this](float dt) { movemen(dt); }, 1.0f, "movemen");
}

// nPulse swaps between 0 and 1, so the targets go 0.9, 1.05, 0.9 and so on. Each button gets an
// action of its own, as an action drives one node.
void menuscene::scaleimage(float) {
    const int old = nPulse;
    nPulse = 1 - old;
    const float target = old == 0 ? 0.9f : 1.05f;
    playButton->runAction(ScaleTo::create(0.4f, target));
    optionButton->runAction(ScaleTo::create(0.4f, target));
}
