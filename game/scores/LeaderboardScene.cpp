// The leaderboard scene's frame: the background, the tab row and the switching between the
// five screens, the close button, and the builders all its screens share.
#include "game/scores/LeaderboardScene.h"

#include <cstdio>
#include <iterator>

#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/platform/NotificationHub.h"
#include "engine/scene/Scene.h"
#include "engine/widgets/Menu.h"
#include "engine/input/EventDispatcher.h"
#include "game/account/LoginDialog.h"
#include "game/bridge/EventNames.h"
#include "game/shell/gameData.h"

using namespace engine;

// Read only in init in this file, so it must be set before create() runs. With any value but 0,
// init skips getBackGroundLayer, and so builds no tabs and registers none of its observers.
int LeaderboardScene::UIType = 0;
const std::string LeaderboardScene::pref = "leaderboard/";

namespace {

// The tab row, left to right: caption and the screen it opens.
struct TabRow {
    const char* caption;
    void (LeaderboardScene::*callback)(Ref*);
};
// Row order is the screen index: row 0 opens kSubmitScreen and row 4 kAllTimeScreen. The member
// arrays in getBackGroundLayer and tabOf follow the same order, so a tab moved here must move
// there too, or the wrong button is highlighted.
constexpr TabRow kTabs[] = {
    {"Submit", &LeaderboardScene::submitScoreCallback},
    {"Today", &LeaderboardScene::todayCallback},
    {"Week", &LeaderboardScene::weekCallback},
    {"Ahead Players", &LeaderboardScene::aheadPlayersCallback},
    {"AllTime", &LeaderboardScene::allCallback},
};
// Five tabs of 160 make the 800 that getBackGroundLayer centres; a change of width or tab count
// needs that number changed with it.
constexpr float kTabWidth = 160;
constexpr float kTabHeight = 85;
constexpr float kTabTop = 29;
// Button and tab captions: a little smaller than the screen's texts and kept this far from
// each side of the 160-unit picture, so that a two-line caption ("Ahead Players") still
// leaves clear padding inside the button's face.
constexpr float kCaptionScale = 0.8f;
constexpr float kCaptionInset = 20;

std::string screenKey(int index) { return std::to_string(index); }

// A null list is accepted because screenArray returns null for a screen not built yet. Entries
// that are not nodes are skipped.
void setVisibleAll(List* nodes, bool visible) {
    if (nodes == nullptr) return;
    for (std::size_t i = 0; i < nodes->count(); ++i)
        if (auto* node = dynamic_cast<Node*>(nodes->at(i))) node->setVisible(visible);
}

}  // namespace

Scene* LeaderboardScene::scene() {
    Scene* scene = Scene::create();
    // A layer that fails to initialise leaves the scene empty, but the caller still gets a scene.
    if (LeaderboardScene* layer = create()) scene->addChild(layer);
    return scene;
}

LeaderboardScene* LeaderboardScene::create() { return createInitialised<LeaderboardScene>(); }

bool LeaderboardScene::init() {
    if (!initBase()) return false;
    statusLabel = nullptr;
    listStatusLabel = nullptr;
    loginLabel = nullptr;
    loginDialog = nullptr;
    bSilent = false;
    nPendingAction = -1;
    char text[64];
    // The score is shown without decimals: 1234.0 becomes "1234".
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(gameData::getData()->nBestScore));
    if (UIType == 0) getBackGroundLayer(false, text);
    return true;
}

// The hub keeps plain pointers to its observers; none may outlive this scene.
LeaderboardScene::~LeaderboardScene() { NotificationHub::instance().removeAllObservers(this); }

// Prepares everything the screen builders rely on before showScreen runs at the end: screenNodes
// has to exist to receive the built list, and fontSize has to be set before any caption is made.
void LeaderboardScene::getBackGroundLayer(bool, const std::string& text) {
    scoreText = text;
    screenNodes = Dictionary::create();
    // Text scales with the design width: at 960 it is 960 / 480 * 21 * 0.9 = 37.8.
    fontSize = static_cast<float>(Director::instance().designSize().width / 480 * 21 * 0.9);

    const auto w = static_cast<float>(nWidth);
    const auto h = static_cast<float>(nHeight);
    addScaleGraphics(0, 0, w, h, pref + "bg21.png", nullptr);
    addScaleGraphics(0, 0, w, 130, pref + "header.png", nullptr);

    MenuItemImage** tabs[] = {&submitTab, &todayTab, &weekTab, &aheadTab, &allTimeTab};
    // Centres the row, then shifts it 10 units left. With nWidth 1280 the tabs start at 230, 390,
    // 550, 710 and 870.
    float x = static_cast<float>((nWidth - 800) / 2 - 10);
    for (std::size_t i = 0; i < std::size(kTabs); ++i, x += kTabWidth) {
        const auto callback = kTabs[i].callback;
        *tabs[i] = addLabelButton1(x, kTabTop, kTabWidth, kTabHeight,
                                   [this, callback](Ref* sender) { (this->*callback)(sender); }, kTabs[i].caption, 0,
                                   nullptr);
    }

    // -1 tells showScreen that there is no earlier screen to hide.
    nCurrentScreen = -1;
    activeTab = submitTab;
    bSilent = false;

    // The handlers capture this, so each observation has to end before the layer is gone;
    // closeCallback and the destructor both see to that.
    NotificationHub& hub = NotificationHub::instance();
    hub.addObserver(this, events::httpresponse, [this](Ref* payload) { requestResponse(payload); });
    hub.addObserver(this, events::enabledisbalelead, [this](Ref* payload) { enabledisbalelead(payload); });
    hub.addObserver(this, events::userloggedin, [this](Ref* payload) { userloggedin(payload); });
    showScreen(kSubmitScreen);
}

List* LeaderboardScene::screenArray(int index) const {
    return screenNodes ? dynamic_cast<List*>(screenNodes->get(screenKey(index))) : nullptr;
}

MenuItemImage* LeaderboardScene::tabOf(int index) const {
    MenuItemImage* const tabs[] = {submitTab, todayTab, weekTab, aheadTab, allTimeTab};
    return index >= 0 && index < static_cast<int>(std::size(tabs)) ? tabs[index] : nullptr;
}

// Screens are built on first use and afterwards only hidden and shown, so going back to a list
// does not run getListLayer, or send its request, a second time. Choosing the current screen again
// hides its nodes and shows them straight away.
void LeaderboardScene::showScreen(int index) {
    if (nCurrentScreen != -1) setVisibleAll(screenArray(nCurrentScreen), false);
    nCurrentScreen = index;
    if (List* nodes = screenArray(index)) {
        setVisibleAll(nodes, true);
    } else {
        List* built = index == kSubmitScreen ? getSubmitLayer() : getListLayer(index);
        // The list is stored only after the builder returns, so screenArray(index) is still null
        // while the screen is being built.
        screenNodes->set(screenKey(index), built);
    }

    const std::string normal = pref + "button3.png";
    const std::string pressed = pref + "button1.png";
    // The old tab is reset before the new one is marked. When both are the same button, as on the
    // first call, the later setImages wins and the tab stays highlighted; the reverse order would
    // leave it looking inactive.
    if (activeTab != nullptr) activeTab->setImages(normal, pressed, normal);
    activeTab = tabOf(index);
    if (activeTab != nullptr) activeTab->setImages(pressed, normal, normal);
}

// Like the other tab callbacks, this ignores taps while bDialogShown is set, so the screen beneath
// a dialog does not change.
void LeaderboardScene::submitScoreCallback(Ref*) {
    if (bDialogShown) return;
    showScreen(kSubmitScreen);
}

void LeaderboardScene::todayCallback(Ref*) {
    if (bDialogShown) return;
    showScreen(kTodayScreen);
}

void LeaderboardScene::weekCallback(Ref*) {
    if (bDialogShown) return;
    showScreen(kWeekScreen);
}

void LeaderboardScene::aheadPlayersCallback(Ref*) {
    if (bDialogShown) return;
    showScreen(kAheadScreen);
}

void LeaderboardScene::allCallback(Ref*) {
    if (bDialogShown) return;
    showScreen(kAllTimeScreen);
}

void LeaderboardScene::closeCallback(Ref*) {
    if (bDialogShown) return;
    // The observations end before the pop, not just in the destructor, so replies arriving while
    // something still holds the layer no longer reach it.
    NotificationHub& hub = NotificationHub::instance();
    hub.removeObserver(this, events::httpresponse);
    hub.removeObserver(this, events::enabledisbalelead);
    hub.removeObserver(this, events::userloggedin);
    Director::instance().popScene();
}

LoginDialog* LeaderboardScene::topDialog() const {
    const std::vector<Node*>& children = this->children();
    // Searches from the last child back, so of two visible dialogs the one later in the child list
    // is returned; hidden ones are passed over.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (auto* dialog = dynamic_cast<LoginDialog*>(*it); dialog && dialog->isVisible()) return dialog;
    return nullptr;
}

void LeaderboardScene::onKeyReleased(int keyCode, Event*) {
    LoginDialog* dialog = topDialog();
    if (keyCode == kKeyBack) {
        if (dialog != nullptr) dialog->closeCallback(nullptr);
        else closeCallback(nullptr);
    } else if (keyCode == kKeyEnter && dialog != nullptr) {
        dialog->pressMainButton();
    }
}

void LeaderboardScene::enabledisbalelead(Ref* payload) {
    if (bSilent) return;
    const auto* text = dynamic_cast<const Text*>(payload);
    // A null payload, or one that is not a Text, hides the nodes just as any text other than "1"
    // does. Nothing happens if the submit screen has not been built.
    setVisibleAll(screenArray(kSubmitScreen), text != nullptr && text->str() == "1");
}

// ---- builders

NineSlice* LeaderboardScene::addScaleGraphics(float x, float y, float w, float h, const std::string& file,
                                              Node* layer) {
    NineSlice* picture = NineSlice::create(file);
    picture->setPreferredSize(Size(w, h));
    picture->setPosition(cornerPosition(x, y, Size(w, h)));
    addWithOrder(picture, layer);
    return picture;
}

Label* LeaderboardScene::addLabel1(float x, float y, const char* text, const char* font, float size, Node* layer) {
    // Null text becomes an empty string and a null font falls back to fontName. The empty Size
    // sets no wrapping box; getListLayer gives its status label a width afterwards.
    Label* label = Label::create(text ? text : "", font ? font : fontName, size, Size(), TextHAlign::Center);
    label->setPosition(centrePosition(x, y));
    addWithOrder(label, layer);
    return label;
}

// Only the caption is put in array here. The button is returned for the caller to add, as
// getListLayer does; left out, it would stay visible when its screen is hidden.
MenuItemImage* LeaderboardScene::addLabelButton(float x, float y, std::function<void(Ref*)> callback,
                                                const char* text, int, List* array) {
    const std::string normal = pref + "button1.png";
    const std::string pressed = pref + "buttonfocus1.png";
    const std::string disabled = pref + "buttondisabled1.png";
    MenuItemImage* button =
        addButton(x, y, normal.c_str(), pressed.c_str(), disabled.c_str(), std::move(callback), nullptr);
    Label* caption = Label::create(text, fontName, fontSize * kCaptionScale, Size(160 - 2 * kCaptionInset, 85),
                                   TextHAlign::Center, TextVAlign::Center);
    caption->setColor(kBlack);
    // The offsets are half of the 160 by 85 face, with 42.5 cut to 42: a button at (100, 200) gets
    // its caption centred on (180, 242).
    caption->setPosition(centrePosition(x + 80, y + 42));
    addWithOrder(caption, nullptr);
    if (array != nullptr) array->add(caption);
    // The function returns the button, so this is how a caller reaches the caption; it must be
    // read before the next addLabelButton call replaces it.
    lastCaption = caption;
    return button;
}

// Here w and h shape only the caption and are not passed to addButton, so they should match the
// picture's own size. Unlike addLabelButton, this leaves lastCaption alone.
MenuItemImage* LeaderboardScene::addLabelButton1(float x, float y, float w, float h,
                                                 std::function<void(Ref*)> callback, const char* text, int,
                                                 List* array) {
    const std::string normal = pref + "button3.png";
    const std::string pressed = pref + "button1.png";
    MenuItemImage* button =
        addButton(x, y, normal.c_str(), pressed.c_str(), normal.c_str(), std::move(callback), nullptr);
    Label* caption =
        Label::create(text, fontName, fontSize * kCaptionScale, Size(w - 2 * kCaptionInset, h * 1.5f),
                      TextHAlign::Center, TextVAlign::Center);
    caption->setColor(kBlack);
    caption->setPosition(centrePosition(x + w / 2, y + h / 2));
    addWithOrder(caption, nullptr);
    if (array != nullptr) array->add(caption);
    return button;
}

EditBox* LeaderboardScene::addEditControl(float x, float y, const char* placeholder, float size, int limit) {
    EditBox* box = EditBox::create(Size(570, 103), pref + "editbox1.png");
    box->setPosition(x, y);
    // The size is cut to a whole number, so 37.8 gives 37.
    box->setFont(fontName, static_cast<float>(static_cast<int>(size)));
    box->setFontColor(kBlack);
    box->setPlaceholder(placeholder ? placeholder : "");
    box->setPlaceholderFontColor(kWhite);
    box->setMaxLength(limit);
    box->setReturnType(EditReturnType::Done);
    box->setInputFlag(EditInputFlag::InitialCapsSentence);
    box->setDelegate(this);
    addWithOrder(box, nullptr);
    return box;
}
