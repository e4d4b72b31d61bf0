// The account dialog's four layouts, its buttons and input checks, and how it opens over a
// screen and closes again.
#include "game/account/LoginDialog.h"

#include "protocol/AccountLimits.h"
#include "protocol/Endpoints.h"

#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/nodes/Label.h"
#include "engine/platform/NotificationHub.h"
#include "engine/widgets/Menu.h"
#include "game/bridge/EventNames.h"
#include "game/scores/LeaderboardScene.h"
#include "game/shell/GameConfig.h"

using namespace engine;
namespace limits = protocol::limits;

const std::string LoginDialog::pref = "leaderboard/";

namespace {

// The standard text size: 35 on the 800-wide design.
double standardSize() { return Director::instance().designSize().width * 21.0 / 480.0; }

float textSize(double factor) { return static_cast<float>(standardSize() * factor); }

// Submit buttons carry the dialog mode they start as their tag.
constexpr int kLoginTag = 1;
constexpr int kRecoverTag = 2;
constexpr int kSignupTag = 3;
constexpr int kModifyTag = 5;

constexpr const char* kEnterUserAndPassword = "Enter valid username and password";

void postFlag(const char* event, const char* flag) { NotificationHub::instance().post(event, Text::create(flag)); }

}  // namespace

const std::string& LoginDialog::modulus() { return gameConfig().modulus; }

const std::string& LoginDialog::delement() { return gameConfig().delement; }

LoginDialog::LoginDialog() {
    NotificationHub::instance().addObserver(this, events::enableDisableControls,
                                            [this](Ref* payload) { enableDisable(payload); });
    editControls = List::create();
    editControls->retain();
}

// The hub keeps plain pointers to its observers: a dialog that goes while it still waits for a
// reply (its scene was popped) must not stay registered.
LoginDialog::~LoginDialog() {
    NotificationHub::instance().removeAllObservers(this);
    editControls->release();
}

LoginDialog* LoginDialog::create() { return createInitialised<LoginDialog>(); }

bool LoginDialog::init() {
    if (!initBase()) return false;
    bObserving = false;
    // A modal dialog: touches on it never reach the screen, or a dialog, underneath.
    setTouchEnabled(true);
    setSwallowsTouches(true);
    return true;
}

bool LoginDialog::onTouchBegan(Touch* touch, Event*) {
    const Vec2 local = convertToNodeSpace(touch->location());
    return local.x >= 0 && local.y >= 0 && local.x <= fWidth && local.y <= fHeight;
}

// ---- building blocks

EditBox* LoginDialog::addEditControl(float x, float y, const char* placeholder, float fontSize, int maxLength) {
    EditBox* box = EditBox::create(Size(375, 55), pref + "editbox1.png");
    box->setPosition(x, y);
    box->setFont(fontName, static_cast<float>(static_cast<int>(fontSize)));
    box->setFontColor(kBlack);
    box->setPlaceholder(placeholder);
    box->setPlaceholderFontColor(kBlack);
    box->setMaxLength(maxLength);
    box->setReturnType(EditReturnType::Done);
    box->setInputFlag(EditInputFlag::InitialCapsSentence);
    box->setDelegate(this);
    addWithOrder(box, this);
    return box;
}

MenuItemImage* LoginDialog::addLabelButton(float x, float y, std::function<void(Ref*)> callback, const char* text,
                                           int, List* list) {
    const std::string normal = pref + "button4.png";
    const std::string focus = pref + "buttonfocus4.png";
    MenuItemImage* button = addButton(x, y, normal.c_str(), focus.c_str(), focus.c_str(), std::move(callback), nullptr);
    // The caption is centred on its button, which is drawn wide enough for "Forgot Password";
    // longer captions still wrap in the 150-unit box.
    const float middle = button->contentSize().width > 0 ? button->contentSize().width / 2 : 75;
    Label* caption = addBoxLabel(x + middle, y + 34, text, Size(150, 69), textSize(0.5), kBlack);
    caption->setVerticalAlignment(TextVAlign::Center);
    if (list) list->add(caption);
    return button;
}

Label* LoginDialog::addBoxLabel(float x, float y, const char* text, Size box, float size, Color3 colour) {
    Label* label = Label::create(text, fontName, size, box, TextHAlign::Center, TextVAlign::Top);
    label->setColor(colour);
    label->setPosition(centrePosition(x, y));
    addWithOrder(label, nullptr);
    return label;
}

EditBox* LoginDialog::addPasswordControl(float x, float y, float fontSize) {
    EditBox* box = addEditControl(x, y, "Enter Password", fontSize, limits::kPasswordBox);
    box->setInputFlag(EditInputFlag::Password);
    return box;
}

void LoginDialog::addSmallBackground() {
    addGraphics(static_cast<float>(nWidth / 2 - 287), static_cast<float>(nHeight / 2 - 360),
                (pref + "loginbg.png").c_str(), nullptr);
    addGraphics(static_cast<float>(nWidth / 2 - 129), -35, (pref + "leaderlogo.png").c_str(), nullptr)->setScale(0.7f);
}

// ---- layouts

LoginDialog* LoginDialog::getLoginLayer(bool observeReplies) {
    initBase(800, 1280);
    bObserveReplies = observeReplies;
    bObserving = false;
    nMode = 1;
    const int w = nWidth;
    const int h = nHeight;
    const auto at = [](int v) { return static_cast<float>(v); };

    addGraphics(0, 0, (pref + "pause.png").c_str(), nullptr);
    addGraphics(at(w / 2 - 287), at(h / 2 - 360), (pref + "loginbg.png").c_str(), nullptr);
    addGraphics(at(w / 2 - 129), at(h / 2 - 380), (pref + "leaderlogo.png").c_str(), nullptr)->setScale(0.7f);
    addBoxLabel(at(w / 2), at(h / 2 - 38), "Enter Zentu User Name and Password. If you do not have, signup to get it",
                Size(450, 200), textSize(0.5), kBlack);

    userBox = addEditControl(at(w / 2), at(h / 2 + 20), "Enter User Name", textSize(0.5), limits::kUserNameBox);
    passwordBox = addPasswordControl(at(w / 2), at(h / 2 - 60), textSize(0.5));
    editControls->add(userBox);
    editControls->add(passwordBox);

    messageLabel = addBoxLabel(at(w / 2), at(h - 420), "", Size(450, 200), textSize(0.5), kRed);

    const int left = (w - 480) / 2;
    addLabelButton(at(left + 15), at(h - 450), [this](Ref* sender) { loginCallback(sender); }, "Login", 0, nullptr)
        ->setTag(kLoginTag);
    addLabelButton(at(left + 185), at(h - 450), [this](Ref* sender) { closeCallback(sender); }, "Close", 0, nullptr);
    addLabelButton(at(left + 355), at(h - 450), [this](Ref* sender) { editprofileCallback(sender); },
                   "Modify Profile", 0, nullptr);
    const int middle = (w - 370) / 2;
    addLabelButton(at(middle), at(h - 360), [this](Ref* sender) { signupCallback(sender); }, "Signup", 0, nullptr);
    addLabelButton(at(middle + 170), at(h - 360), [this](Ref* sender) { forgotPwdCallback(sender); },
                   "Forgot Password", 0, nullptr);
    return this;
}

LoginDialog* LoginDialog::getForgotPasswordLayer() {
    initBase(574, 720);
    bObserving = false;
    nMode = 2;
    bObserveReplies = true;
    const int w = nWidth;
    const int h = nHeight;
    const auto at = [](int v) { return static_cast<float>(v); };

    addSmallBackground();
    addBoxLabel(at(w / 2), 330, "Enter registered email address. Password will be send to email address",
                Size(450, 200), textSize(0.4), kBlack);
    userBox = addEditControl(at(w / 2), at(h / 2), "Enter emailid", textSize(0.4), 64);
    messageLabel = addBoxLabel(at(w / 2), at(h / 2 + 180), "", Size(450, 200), textSize(0.5), kRed);

    const int left = (w - 398) / 2;
    addLabelButton(at(left), at(h - 190), [this](Ref* sender) { loginCallback(sender); }, "Recover Password", 0,
                   nullptr)
        ->setTag(kRecoverTag);
    addLabelButton(at(left + 199), at(h - 190), [this](Ref* sender) { closeCallback(sender); }, "Close", 0, nullptr);
    return this;
}

LoginDialog* LoginDialog::getSignupLayer() {
    initBase(574, 720);
    bObserving = false;
    nMode = 3;
    bObserveReplies = true;
    const int w = nWidth;
    const int h = nHeight;
    const auto at = [](int v) { return static_cast<float>(v); };

    addSmallBackground();
    addBoxLabel(at(w / 2), 310, "Zentu Account, You can use this account in other Zentu Games also", Size(450, 200),
                textSize(0.4), kBlack);
    const float font = textSize(0.7);
    nameBox = addEditControl(at(w / 2), at(h / 2 + 45), "Enter Display Name", font, limits::kDisplayNameBox);
    userBox = addEditControl(at(w / 2), at(h / 2 - 25), "Enter User Name", font, limits::kUserNameBox);
    passwordBox = addPasswordControl(at(w / 2), at(h / 2 - 95), font);
    emailBox = addEditControl(at(w / 2), at(h / 2 - 165), "Enter Emailid", font, 64);
    messageLabel = addBoxLabel(at(w / 2), at(h - 110), "", Size(450, 100), textSize(0.4), kRed);

    const int left = (w - 398) / 2;
    addLabelButton(at(left), at(h - 130), [this](Ref* sender) { loginCallback(sender); }, "New Account", 0, nullptr)
        ->setTag(kSignupTag);
    addLabelButton(at(left + 199), at(h - 130), [this](Ref* sender) { closeCallback(sender); }, "Close", 0, nullptr);
    return this;
}

LoginDialog* LoginDialog::getEditProfileLayer(const std::string& pid) {
    initBase(574, 720);
    strPid = pid;
    bObserving = false;
    nMode = 5;
    const int w = nWidth;
    const int h = nHeight;
    const auto at = [](int v) { return static_cast<float>(v); };

    addSmallBackground();
    addBoxLabel(at(w / 2), 310, "Modify Zentu Account info", Size(450, 200), textSize(0.4), kBlack);
    const float font = textSize(0.4);
    nameBox = addEditControl(at(w / 2), at(h / 2 + 75), "Enter Display Name", font, limits::kDisplayNameBox);
    cityBox = addEditControl(at(w / 2), at(h / 2 + 15), "Enter City name", font, limits::kCityBox);
    countryBox = addEditControl(at(w / 2), at(h / 2 - 45), "Enter Country Name", font, limits::kCountryBox);
    passwordBox = addPasswordControl(at(w / 2), at(h / 2 - 105), font);
    emailBox = addEditControl(at(w / 2), at(h / 2 - 165), "Enter Emailid", font, 64);
    messageLabel = addBoxLabel(at(w / 2), at(h - 110), "", Size(450, 100), textSize(0.4), kRed);
    bObserveReplies = true;

    const int left = (w - 398) / 2;
    MenuItemImage* modify =
        addLabelButton(at(left), at(h - 135), [this](Ref* sender) { loginCallback(sender); }, "Modify", 0, nullptr);
    modify->setTag(kModifyTag);
    modify->setScale(0.7f);
    addLabelButton(at(left + 199), at(h - 135), [this](Ref* sender) { closeCallback(sender); }, "Close", 0, nullptr)
        ->setScale(0.7f);

    observeReplies();
    pendingReplies.expect(protocol::endpoints::profile.command);
    getProfile(pid);
    return this;
}

// ---- opening and closing

void LoginDialog::showOver(GraphicsBase* screen) {
    screen->bDialogShown = true;
    parentScreen = screen;
    setPosition(static_cast<float>(screen->nWidth / 2 - nWidth / 2), static_cast<float>(screen->nHeight / 2 - nHeight / 2));
    screen->addChild(this, static_cast<int>(screen->childCount()) + 1);
}

void LoginDialog::openBeside(LoginDialog* dialog) {
    // Dialogs opened from a dialog belong to the screen under it, not to the dialog.
    dialog->showOver(parentScreen ? parentScreen : this);
}

void LoginDialog::closeCallback(Ref*) {
    // A "Modify Profile" login that never came back must not leave the leaderboard silent.
    if (nMode == 4) setParentSilent(false);
    if (nMode == 1 || nMode == 4) postFlag(events::enabledisbalelead, "1");
    postFlag(events::enableDisableControls, "1");
    stopObservingReplies();
    if (parentScreen) parentScreen->bDialogShown = false;
    removeFromParent(true);
}

void LoginDialog::enableDisable(Ref* payload) {
    const auto* text = dynamic_cast<const Text*>(payload);
    const bool show = text == nullptr || text->str() != "0";
    for (std::size_t i = 0; i < editControls->count(); ++i)
        if (auto* node = dynamic_cast<Node*>(editControls->at(i))) node->setVisible(show);
}

// ---- buttons

void LoginDialog::loginCallback(Ref* sender) {
    messageLabel->setString("");
    if (bObserveReplies) observeReplies();
    const auto* button = dynamic_cast<const Node*>(sender);
    nMode = button ? button->tag() : Node::kNoTag;

    switch (nMode) {
    case kLoginTag:
        if (userBox->text().empty() || passwordBox->text().empty()) {
            messageLabel->setString(kEnterUserAndPassword);
            break;
        }
        pendingReplies.expect(protocol::endpoints::login.command);
        isValid(userBox->text(), passwordBox->text());
        break;
    case kRecoverTag:
        if (userBox->text().empty()) {
            messageLabel->setString("Enter valid emailid");
            break;
        }
        pendingReplies.expect(protocol::endpoints::pwdreset.command);
        recoverPwd(userBox->text());
        break;
    case kSignupTag:
        if (userBox->text().empty() || passwordBox->text().empty()) {
            messageLabel->setString(kEnterUserAndPassword);
            break;
        }
        pendingReplies.expect(protocol::endpoints::account.command);
        createAccount(nameBox->text(), userBox->text(), emailBox->text(), passwordBox->text(), 1);
        break;
    case kModifyTag:
        nMode = 6;
        pendingReplies.expect(protocol::endpoints::updateprofile.command);
        updateProfile(strPid, nameBox->text(), emailBox->text(), passwordBox->text(), cityBox->text(),
                      countryBox->text());
        break;
    default: break;
    }
}

void LoginDialog::editprofileCallback(Ref*) {
    if (userBox->text().empty() || passwordBox->text().empty()) {
        showMessage(kEnterUserAndPassword, false);
        return;
    }
    messageLabel->setString("");
    observeReplies();
    nMode = 4;
    setParentSilent(true);
    pendingReplies.expect(protocol::endpoints::login.command);
    isValid(userBox->text(), passwordBox->text());
}

void LoginDialog::signupCallback(Ref*) { openFromLogin(&LoginDialog::getSignupLayer); }

void LoginDialog::forgotPwdCallback(Ref*) { openFromLogin(&LoginDialog::getForgotPasswordLayer); }

void LoginDialog::openFromLogin(LoginDialog* (LoginDialog::*layout)()) {
    stopObservingReplies();
    postFlag(events::enableDisableControls, "0");
    if (LoginDialog* dialog = create()) openBeside((dialog->*layout)());
}

// ---- helpers

void LoginDialog::observeReplies() {
    bObserving = true;
    NotificationHub::instance().addObserver(this, events::httpresponse,
                                            [this](Ref* payload) { requestResponse(payload); });
}

void LoginDialog::stopObservingReplies() {
    if (!bObserving) return;
    bObserving = false;
    NotificationHub::instance().removeObserver(this, events::httpresponse);
}

void LoginDialog::showMessage(const char* text, bool success) {
    messageLabel->setColor(success ? kGreen : kRed);
    messageLabel->setString(text);
}

void LoginDialog::setParentSilent(bool silent) {
    if (auto* leaderboard = dynamic_cast<LeaderboardScene*>(parentScreen)) leaderboard->bSilent = silent;
}
