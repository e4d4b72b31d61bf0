// The pause, game-over and options dialogs, and the record update of a finished run.
#include "game/menus/ExitLayer.h"

#include <climits>
#include <cstdio>
#include <string>

#include "engine/actions/Motion.h"
#include "engine/app/Director.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Transition.h"
#include "game/bridge/javaInvoke.h"
#include "game/gameplay/HelloWorld.h"
#include "game/menus/SharedButtons.h"
#include "game/menus/menuscene.h"
#include "game/shell/GameConfig.h"
#include "game/shell/gameData.h"

using namespace engine;

// Builds three dialogs from one layer class and answers their buttons. A created layer stays empty
// until a builder has run, which stores the screen behind it in gameScreen or parentScreen and
// sets the buttons that pulse. The game-over builder records the run first and then reads the
// totals it shows. Handlers that close a dialog remove the layer and then clear bDialogShown on
// the screen behind it. The saved total decides which themes are open, both when the options are
// drawn and when a theme is tapped.
const int ExitLayer::nThemeLevel[4] = {0, 200000, 500000, 1000000};

namespace {

constexpr float kDialogWidth = 1028;
constexpr float kDialogHeight = 612;
constexpr float kPulseInterval = 0.3f;
// The middle of the strip between the theme pictures (down to 511) and the pulsing exit button
// (from 541).
constexpr float kLockedMessageY = 526;

// The standard text size: 35 at the 800-unit design width.
float standardSize() { return Director::instance().designSize().width / 480.0f * 21.0f; }

// The pattern has to suit the type of value, since it goes straight to snprintf; text beyond 63
// characters is cut.
std::string format(const char* pattern, auto value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The slider's starting percent: the stored volume truncated, a stored value out of 0..1
// (or not a number) held to the nearest end rather than converted out of range.
int volumePercent(float volume) {
    // The test is negated because a value that is not a number fails every comparison and so ends
    // here with the negative ones. A stored 0.756 passes and gives 75.
    if (!(volume >= 0)) return 0;
    return volume >= 1 ? 100 : static_cast<int>(volume * 100);
}

bool themeLocked(int theme) {
    // Themes count from 1 and the table from 0, so theme must be 1 to 4. Theme 2 is locked at a
    // total of 199999 and open at exactly 200000.
    return gameData::getData()->nTotalScore < static_cast<float>(ExitLayer::nThemeLevel[theme - 1]);
}

// Every button of these dialogs shows one picture in all three states.
template <class Handler>
MenuItemImage* addImageButton(ExitLayer* layer, float x, float y, const char* image, Handler handler) {
    // The lambda keeps a bare pointer to layer, so the button must not be pressed once the layer
    // is gone.
    return layer->addButton(x, y, image, image, image, [layer, handler](Ref* sender) { (layer->*handler)(sender); },
                            nullptr);
}

}  // namespace

ExitLayer* ExitLayer::create() { return createInitialised<ExitLayer>(); }

ExitLayer::~ExitLayer() = default;

// Runs initBase with its defaults; each builder calls it again with the dialog's own size.
bool ExitLayer::init() { return initBase(); }

void ExitLayer::startPulse() {
    // Phase 0 makes the first tick of scaleimage shrink the buttons.
    nPulse = 0;
    schedule([this](float dt) { scaleimage(dt); }, "scaleimage", kPulseInterval);
}

// ---- building

ExitLayer* ExitLayer::getpauseScreenLayer(GraphicsBase* game) {
    initBase(kDialogWidth, kDialogHeight);
    gameScreen = game;
    addGraphics(0, 0, "pop-bg.png", nullptr);
    addGraphics(100, 130, "GamePaused.png", nullptr);
    playButton = addImageButton(this, 150, 300, "play.png", &ExitLayer::noCallback1);
    menuButton = addImageButton(this, 190, 450, "menu.png", &ExitLayer::menuCallback);
    // The starting scale lies between the two menu button sizes of the pulse, 1.3 and 1.5.
    menuButton->setScale(1.42f);
    startPulse();
    return this;
}

ExitLayer* ExitLayer::getExitScreenLayer(GraphicsBase* game) {
    initBase(kDialogWidth, kDialogHeight);
    gameScreen = game;
    // Makes the first press of "again" show an ad where ads are supported; see againCallback.
    bAdBeforeAgain = true;

    auto* run = dynamic_cast<HelloWorld*>(game);
    // Has to come before the labels below read gameData. With a best of 900 and a total of 5000, a
    // run of 1200 then shows 1200 and 6200. Building this dialog twice for one run would add its
    // height twice.
    if (run) recordRun(run->nScore);
    else log(LogPriority::Error, "ExitLayer", "game-over dialog opened without a game scene: no run recorded");

    const gameData* data = gameData::getData();
    const float S = standardSize();
    addGraphics(0, 0, "pop-bg.png", nullptr);
    addGraphics(30, 40, "height.png", nullptr);
    addLabel(150, 140, format("%d", run ? run->nScore : 0).c_str(), "Arial", static_cast<int>(S * 1.2), nullptr);
    addGraphics(275, 135, "best.png", nullptr);
    addLabel(400, 240, format("%.0f", static_cast<double>(data->nBestScore)).c_str(), "Arial", static_cast<int>(S),
             nullptr);
    addGraphics(30, 230, "total.png", nullptr);
    addLabel(150, 330, format("%.0f", static_cast<double>(data->nTotalScore)).c_str(), "Arial", static_cast<int>(S),
             nullptr);
    addGraphics(370, 380, "zorbo.png", nullptr);
    menuButton = addImageButton(this, 100, 515, "menu.png", &ExitLayer::menuCallback);
    menuButton->setScale(1.42f);
    playButton = addImageButton(this, 50, 400, "again.png", &ExitLayer::againCallback);

    // Up to four small buttons 110 units apart, the row centred on those that show (four
    // start at 50, three at 105).
    const bool social = gameConfig().socialPage;
    // The first two buttons are always there. With neither of the others the row starts at (540 -
    // 220) / 2 = 160.
    const int count = 2 + (social ? 1 : 0) + (gameData::bAdSupported ? 1 : 0);
    float x = static_cast<float>((540 - 110 * count) / 2);
    addImageButton(this, x, 600, "1.png", &ExitLayer::awardCallback);
    // x moves on inside the call, so a button left out leaves no gap: without the social page,
    // "3.png" takes the third place.
    addImageButton(this, x += 110, 600, "2.png", &ExitLayer::helpCallback);
    if (social) addImageButton(this, x += 110, 600, "4.png", &ExitLayer::fbCallback);
    if (gameData::bAdSupported) addImageButton(this, x += 110, 600, "3.png", &ExitLayer::shareCallback);

    startPulse();
    return this;
}

ExitLayer* ExitLayer::getOptionScreenLayer(GraphicsBase* owner) {
    initBase(kDialogWidth, kDialogHeight);
    parentScreen = owner;
    gameData* data = gameData::getData();
    const float S = standardSize();

    addGraphics(0, 0, "pop-bg.png", nullptr);
    addCheckBox(110, 90, data->bSoundOn, "Sound", 1);
    addCaption(110, 210, "Volume");

    Slider* slider = Slider::create("gui/Trackslider.png", "gui/Progressslider.png", "gui/Thumbslider.png",
                                    "gui/Thumbslider.png");
    slider->setAnchorPoint(Vec2(0.5f, 1.0f));
    // The slider is positioned directly, so the caption's y of 210 is subtracted from nHeight to
    // count from the bottom; the 30 then lifts the slider a little.
    slider->setPosition(410, static_cast<float>(nHeight - 210 + 30));
    slider->setTag(1);
    // Set before the listener is attached, so that building the dialog cannot reach sliderEvent
    // and write the truncated percent back as the stored volume.
    slider->setPercent(volumePercent(data->fMusicVolume));
    slider->setEventListener([this](Ref* sender, Slider::EventType type) { sliderEvent(sender, type); });
    addWithOrder(slider, nullptr);

    addLabel(280, 300, "Background", "Arial", static_cast<int>(S), nullptr);
    for (int i = 1; i <= 4; ++i) {
        const float x = static_cast<float>(44 + 120 * (i - 1));
        addGraphics(x, 375, ("theme" + std::to_string(i) + ".png").c_str(), nullptr)->setScale(0.8f);
        // A stored theme of 0 or less counts as theme 1.
        const bool selected = data->nTheme == i || (i == 1 && data->nTheme <= 0);
        // The lock is tested first, so a locked theme shows the lock frame even when it is the
        // stored one.
        const char* frame = themeLocked(i) ? "buttheme2.png" : selected ? "buttheme1.png" : "buttheme.png";
        MenuItemImage* button = addImageButton(this, x, 375, frame, &ExitLayer::selectThemeCallback);
        button->setScale(0.8f);
        button->setTag(i);
        // The first button is the fallback and a later selected, unlocked one replaces it, so
        // themeMark is set once the loop ends, even if the stored theme is locked or out of range.
        if (i == 1 || (selected && !themeLocked(i))) themeMark = button;
    }

    menuButton = addImageButton(this, 190, 550, "exit.png", &ExitLayer::closeCallback);
    menuButton->setScale(1.3f);
    // Without a play button, Enter does nothing in the options and only the exit button pulses.
    playButton = nullptr;
    startPulse();
    return this;
}

void ExitLayer::recordRun(int height) {
    gameData* data = gameData::getData();
    const float h = static_cast<float>(height);
    // An equal height leaves the best as it is.
    if (data->nBestScore < h) data->nBestScore = h;
    data->nTotalScore += h;
    if (data->nGamesPlayed < INT_MAX) ++data->nGamesPlayed;  // a restored count may already be the largest
    // Comes after all three values have changed, so one save covers them.
    data->save();
}

Label* ExitLayer::addCaption(float x, float y, const char* text) {
    Label* caption = Label::create(text, fontName, standardSize(), Size(300, 70), TextHAlign::Right, TextVAlign::Top);
    caption->setPosition(centrePosition(x, y));
    addWithOrder(caption, nullptr);
    return caption;
}

void ExitLayer::addCheckBox(float x, float y, bool on, const char* text, int tag) {
    addCaption(x, y, text)->setColor(kWhite);
    // The box sits 250 to the right of the caption's position and 55 above it: a caption at (110,
    // 90) puts it at (360, 35).
    MenuItemImage* box = addButton(x + 250, y - 55, "gui/chekbox.png", "gui/chekboxnonfocus.png",
                                   "gui/chekboxnonfocus.png", [this](Ref* sender) { selectedStateEvent(sender); },
                                   nullptr);
    box->setTag(tag);
    if (on) box->setSelected(true);
}

// ---- buttons

void ExitLayer::noCallback1(Ref*) {
    const RefPtr<ExitLayer> keep(this);  // removal below may be the last reference to this layer
    // Clearing the flag here is what ends the pause; a screen that is not a HelloWorld is left
    // alone.
    if (auto* run = dynamic_cast<HelloWorld*>(gameScreen)) run->bPaused = false;
    removeFromParent(true);
    if (parentScreen) parentScreen->bDialogShown = false;
}

void ExitLayer::menuCallback(Ref*) {
    // Ignored while another dialog is marked as shown over this one, as Enter is in onKeyReleased.
    if (bDialogShown) return;
    // Leaves for a fresh main menu. From the pause dialog the run is not recorded, since only the
    // game-over builder calls recordRun.
    Scene* scene = Scene::create();
    scene->addChild(menuscene::create());
    Director::instance().replaceScene(TransitionScene::create(TransitionKind::SlideInRight, 0.5f, scene));
}

void ExitLayer::againCallback(Ref*) {
    // With ads supported, the first press only shows the ad and leaves the dialog open; the flag
    // is then down, so the second press restarts. Without ads the first press restarts at once.
    if (bAdBeforeAgain && gameData::bAdSupported) {
        bAdBeforeAgain = false;
        javaInvoke::showAd();
        return;
    }
    const RefPtr<ExitLayer> keep(this);
    if (auto* run = dynamic_cast<HelloWorld*>(gameScreen)) {
        // The counters are cleared first, so homeCallback already finds them at 0.
        run->nScore = 0;
        run->nLives = 0;
        run->homeCallback(0);
    }
    removeFromParent(true);
    if (gameScreen) gameScreen->bDialogShown = false;
}

void ExitLayer::awardCallback(Ref*) { sharedButtons::award(*this); }

void ExitLayer::helpCallback(Ref*) { sharedButtons::help(*this); }

void ExitLayer::fbCallback(Ref*) { sharedButtons::facebook(*this); }

void ExitLayer::shareCallback(Ref*) { sharedButtons::share(*this); }

void ExitLayer::closeCallback(Ref*) {
    // Keeps the layer alive past its removal, because parentScreen is still read from it
    // afterwards.
    const RefPtr<ExitLayer> keep(this);
    removeFromParent(true);
    if (parentScreen) parentScreen->bDialogShown = false;
}

// ---- options

void ExitLayer::selectedStateEvent(Ref* sender) {
    gameData* data = gameData::getData();
    // The stored flag is what toggles, and the box is then set from it, so the two agree whatever
    // state the box was in.
    data->bSoundOn = !data->bSoundOn;
    if (auto* box = dynamic_cast<MenuItemImage*>(sender)) box->setSelected(data->bSoundOn);
    data->setSound(data->bSoundOn);
    data->save();
}

void ExitLayer::sliderEvent(Ref* sender, Slider::EventType type) {
    auto* slider = dynamic_cast<Slider*>(sender);
    if (type != Slider::EventType::PercentChanged || !slider) return;
    gameData* data = gameData::getData();
    const float p = static_cast<float>(slider->percent());
    data->fMusicVolume = p / 100;
    // The volume is written under its own key on every change rather than through
    // gameData::save(), and the next line makes it audible at once. A percent of 75 becomes 0.75.
    SettingsStore::instance().setFloat("musicvol", data->fMusicVolume);
    Audio::instance().setBackgroundMusicVolume(data->fMusicVolume);
}

void ExitLayer::onKeyReleased(int keyCode, Event*) {
    // Goes through the button itself, so Enter takes the same path as a tap: resume on the pause
    // dialog, restart or ad on the game-over one.
    if (keyCode == kKeyEnter && playButton != nullptr && !bDialogShown) playButton->activate();
}

void ExitLayer::selectThemeCallback(Ref* sender) {
    auto* frame = dynamic_cast<MenuItemImage*>(sender);
    // The tag becomes an index into nThemeLevel, so anything but 1 to 4 has to stop here.
    if (!frame || frame->tag() < 1 || frame->tag() > 4) return;
    const int t = frame->tag();
    gameData* data = gameData::getData();
    if (themeLocked(t)) {
        // At the full text size the message is wider than the panel, and rising it would float
        // across the volume row or the theme pictures: it stays for its 3 s in the strip
        // between the theme row and the exit button (a rise of -50 cancels the bubble's own 50).
        const int size = static_cast<int>(standardSize() * 0.6);
        // A locked theme changes nothing but this message. Theme 3 reads "Unlocks at total height
        // 500000", at size 21 on the 800-unit width.
        showMessageBubble(280, kLockedMessageY, format("Unlocks at total height %d", nThemeLevel[t - 1]).c_str(),
                          size, -50);
        return;
    }
    // Tapping the current theme does nothing. With a stored theme of 0, a tap on theme 1 still
    // passes and stores 1.
    if (t == data->nTheme) return;
    data->nTheme = t;
    data->save();
    // changeBG takes no argument, so the new theme has to be in gameData before this call.
    if (auto* menu = dynamic_cast<menuscene*>(parentScreen)) menu->changeBG();
    // The old mark is cleared before the new one is set. Both can be the same button, as when
    // theme 1 is tapped with 0 stored; in the reverse order it would end up unmarked.
    if (themeMark) themeMark->setImages("buttheme.png", "buttheme.png", "buttheme.png");
    themeMark = frame;
    themeMark->setImages("buttheme1.png", "buttheme1.png", "buttheme1.png");
}

// ---- pulse

void ExitLayer::scaleimage(float) {
    // Phase 0 shrinks the play button to 0.9 and the menu button to 1.3, phase 1 grows them to
    // 1.05 and 1.5. Either pointer may be null, as playButton is in the options.
    const int old = nPulse;
    nPulse = 1 - old;
    if (playButton) playButton->runAction(ScaleTo::create(0.4f, old == 0 ? 0.9f : 1.05f));
    if (menuButton) menuButton->runAction(ScaleTo::create(0.4f, old == 0 ? 1.3f : 1.5f));
}
