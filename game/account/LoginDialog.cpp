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

// The trailing slash is part of the value because file names are appended directly: pref +
// "loginbg.png" gives "leaderboard/loginbg.png".
const std::string LoginDialog::pref = "leaderboard/";

namespace {

// The standard text size: 35 on the 800-wide design.
double standardSize() { return Director::instance().designSize().width * 21.0 / 480.0; }

// On the 800-wide design a factor of 0.5 gives 35 × 0.5 = 17.5 and the box factor of 0.7 gives
// 24.5.
float textSize(double factor) { return static_cast<float>(standardSize() * factor); }

// Submit buttons carry the dialog mode they start as their tag.
constexpr int kLoginTag = 1;
constexpr int kRecoverTag = 2;
constexpr int kSignupTag = 3;
// No button carries 4, the mode that editprofileCallback sets by itself. A tag must equal the
// nMode its layout starts with, because loginCallback copies the tag into nMode and ownsReply uses
// nMode to choose which replies to accept.
constexpr int kModifyTag = 5;

constexpr const char* kEnterUserAndPassword = "Enter valid username and password";

// Every box types at the sign-up dialog's size, the largest that fits the 55-unit box, so the
// dialogs read alike.
constexpr double kBoxFont = 0.7;
// A caption keeps this much clear of each side of its 160-unit button; a longer one wraps.
constexpr float kCaptionWidth = 130;
// The login layout sits this much higher on its panel than the 800 × 1280 numbers put it, so
// that it fills the panel under the logo band and its last row of buttons clears the bottom rim.
constexpr int kLoginLift = 60;

// The flag travels as a Text because enableDisable casts its payload to that type; there "0" hides
// the boxes and "1" shows them.
void postFlag(const char* event, const char* flag) { NotificationHub::instance().post(event, Text::create(flag)); }

}  // namespace

const std::string& LoginDialog::modulus() { return gameConfig().modulus; }

const std::string& LoginDialog::delement() { return gameConfig().delement; }

LoginDialog::LoginDialog() {
    // This subscription lasts as long as the dialog, while the one for replies comes and goes with
    // bObserving. Through it a login dialog hides its boxes when it opens another dialog and gets
    // them back when that one closes.
    NotificationHub::instance().addObserver(this, events::enableDisableControls,
                                            [this](Ref* payload) { enableDisable(payload); });
    editControls = List::create();
    // Paired with the release in the destructor, so the list stays valid for every enableDisable
    // call the hub can still make.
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
    // No size is given yet: each layout builder calls initBase again with its own, 800 × 1280 for
    // login and 574 × 720 for the others.
    if (!initBase()) return false;
    bObserving = false;
    // A modal dialog: touches on it never reach the screen, or a dialog, underneath.
    setTouchEnabled(true);
    setSwallowsTouches(true);
    return true;
}

bool LoginDialog::onTouchBegan(Touch* touch, Event*) {
    const Vec2 local = convertToNodeSpace(touch->location());
    // The touch is first converted to the dialog's own space, so the test holds wherever showOver
    // placed it. The edges count as inside; a touch beyond them returns false and is not claimed.
    return local.x >= 0 && local.y >= 0 && local.x <= fWidth && local.y <= fHeight;
}

// ---- building blocks

EditBox* LoginDialog::addEditControl(float x, float y, const char* placeholder, float fontSize, int maxLength) {
    EditBox* box = EditBox::create(Size(375, 55), pref + "editbox1.png");
    box->setPosition(x, y);
    // The inner cast drops the fraction, so the 24.5 that textSize gives for a box becomes a font
    // size of 24.
    box->setFont(fontName, static_cast<float>(static_cast<int>(fontSize)));
    box->setFontColor(kBlack);
    box->setPlaceholder(placeholder);
    box->setPlaceholderFontColor(kBlack);
    box->setMaxLength(maxLength);
    box->setReturnType(EditReturnType::Done);
    box->setInputFlag(EditInputFlag::InitialCapsSentence);
    // As delegate, the dialog gets editBoxReturn when typing ends, and that call presses the
    // submit button.
    box->setDelegate(this);
    addWithOrder(box, this);
    return box;
}

MenuItemImage* LoginDialog::addLabelButton(float x, float y, std::function<void(Ref*)> callback, const char* text,
                                           int, List* list) {
    const std::string normal = pref + "button4.png";
    const std::string focus = pref + "buttonfocus4.png";
    MenuItemImage* button = addButton(x, y, normal.c_str(), focus.c_str(), focus.c_str(), std::move(callback), nullptr);
    // Half the picture's width puts the caption in the middle of the button: 80 for a 160-wide
    // picture, which leaves (160 - 130) / 2 = 15 on each side. If the picture reports no width, 75
    // stands in for the half.
    const float middle = button->contentSize().width > 0 ? button->contentSize().width / 2 : 75;
    Label* caption = addBoxLabel(x + middle, y + 34, text, Size(kCaptionWidth, 69), textSize(0.5), kBlack);
    caption->setVerticalAlignment(TextVAlign::Center);
    if (list) list->add(caption);
    return button;
}

Label* LoginDialog::addMessageLabel(float x, float y, Size box, float size) {
    Label* label = addBoxLabel(x, y, "", box, size, kRed);
    setStatusColour(label, kRed);
    return label;
}

Label* LoginDialog::addBoxLabel(float x, float y, const char* text, Size box, float size, Color3 colour) {
    Label* label = Label::create(text, fontName, size, box, TextHAlign::Center, TextVAlign::Top);
    label->setColor(colour);
    // Here y counts from the top, whereas addEditControl's y counts from the bottom. As the text
    // is top-aligned, it begins half a box above y: the login hint, centred at 542 in a box 200
    // high, starts at about 442.
    label->setPosition(centrePosition(x, y));
    addWithOrder(label, nullptr);
    return label;
}

EditBox* LoginDialog::addPasswordControl(float x, float y, float fontSize, const char* placeholder) {
    EditBox* box = addEditControl(x, y, placeholder, fontSize, limits::kPasswordBox);
    // Replaces the capitalising flag that addEditControl has just set, so this must come after
    // that call.
    box->setInputFlag(EditInputFlag::Password);
    return box;
}

void LoginDialog::addSmallBackground() {
    // Needs nWidth and nHeight, so initBase must run first. On 574 × 720 both offsets come to 0,
    // and the logo's -35 lets it stand out above the panel's top edge.
    addGraphics(static_cast<float>(nWidth / 2 - 287), static_cast<float>(nHeight / 2 - 360),
                (pref + "loginbg.png").c_str(), nullptr);
    addGraphics(static_cast<float>(nWidth / 2 - 129), -35, (pref + "leaderlogo.png").c_str(), nullptr)->setScale(0.7f);
}

// ---- layouts

LoginDialog* LoginDialog::getLoginLayer(bool observeReplies) {
    initBase(800, 1280);
    // Only remembered here; the subscription itself is made by loginCallback at the first press of
    // the submit button.
    bObserveReplies = observeReplies;
    bObserving = false;
    nMode = 1;
    const int w = nWidth;
    const int h = nHeight;
    const auto at = [](int v) { return static_cast<float>(v); };

    addGraphics(0, 0, (pref + "pause.png").c_str(), nullptr);
    addGraphics(at(w / 2 - 287), at(h / 2 - 360), (pref + "loginbg.png").c_str(), nullptr);
    addGraphics(at(w / 2 - 129), at(h / 2 - 380), (pref + "leaderlogo.png").c_str(), nullptr)->setScale(0.7f);
    const int lift = kLoginLift;
    addBoxLabel(at(w / 2), at(h / 2 - 38 - lift),
                "Enter Zentu User Name and Password. If you do not have, signup to get it", Size(450, 200),
                textSize(0.5), kBlack);

    userBox = addEditControl(at(w / 2), at(h / 2 + 20 + lift), "Enter User Name", textSize(kBoxFont),
                             limits::kUserNameBox);
    passwordBox = addPasswordControl(at(w / 2), at(h / 2 - 60 + lift), textSize(kBoxFont));
    // Only this layout fills editControls. In the other dialogs the list stays empty, so the show
    // and hide events change nothing there.
    editControls->add(userBox);
    editControls->add(passwordBox);

    // A little higher still, so that a failure with its reason and a further line stays clear of
    // the buttons.
    messageLabel = addMessageLabel(at(w / 2), at(h - 435 - lift), Size(450, 200), textSize(0.5));

    // Both rows centred on the panel (buttons 160 wide, 170 apart), so that the right-hand
    // "Modify Profile" stays inside it.
    const int left = (w - 500) / 2;
    mainButton = addLabelButton(at(left), at(h - 450 - lift), [this](Ref* sender) { loginCallback(sender); },
                                "Login", 0, nullptr);
    // Without the tag loginCallback would fall through to its default case and send nothing.
    mainButton->setTag(kLoginTag);
    addLabelButton(at(left + 170), at(h - 450 - lift), [this](Ref* sender) { closeCallback(sender); }, "Close", 0,
                   nullptr);
    addLabelButton(at(left + 340), at(h - 450 - lift), [this](Ref* sender) { editprofileCallback(sender); },
                   "Modify Profile", 0, nullptr);
    // Two buttons take 170 + 160 = 330, so this row runs from 235 to 565, centred under the row of
    // three, which runs from 150 to 650. Its y of h - 360 is the larger one and therefore lower on
    // the screen.
    const int middle = (w - 330) / 2;
    addLabelButton(at(middle), at(h - 360 - lift), [this](Ref* sender) { signupCallback(sender); }, "Signup", 0,
                   nullptr);
    addLabelButton(at(middle + 170), at(h - 360 - lift), [this](Ref* sender) { forgotPwdCallback(sender); },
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
    // In this layout userBox holds the e-mail address: loginCallback hands its text to recoverPwd,
    // and emailBox stays null.
    userBox = addEditControl(at(w / 2), at(h / 2), "Enter emailid", textSize(kBoxFont), 64);
    messageLabel = addMessageLabel(at(w / 2), at(h / 2 + 180), Size(450, 200), textSize(0.5));

    const int left = (w - 398) / 2;
    mainButton = addLabelButton(at(left), at(h - 190), [this](Ref* sender) { loginCallback(sender); },
                                "Recover Password", 0, nullptr);
    mainButton->setTag(kRecoverTag);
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
    const float font = textSize(kBoxFont);
    nameBox = addEditControl(at(w / 2), at(h / 2 + 45), "Enter Display Name", font, limits::kDisplayNameBox);
    userBox = addEditControl(at(w / 2), at(h / 2 - 25), "Enter User Name", font, limits::kUserNameBox);
    passwordBox = addPasswordControl(at(w / 2), at(h / 2 - 95), font);
    emailBox = addEditControl(at(w / 2), at(h / 2 - 165), "Enter Emailid", font, 64);
    messageLabel = addMessageLabel(at(w / 2), at(h - 110), Size(450, 100), textSize(0.4));

    const int left = (w - 398) / 2;
    mainButton = addLabelButton(at(left), at(h - 130), [this](Ref* sender) { loginCallback(sender); }, "New Account",
                                0, nullptr);
    mainButton->setTag(kSignupTag);
    addLabelButton(at(left + 199), at(h - 130), [this](Ref* sender) { closeCallback(sender); }, "Close", 0, nullptr);
    return this;
}

LoginDialog* LoginDialog::getEditProfileLayer(const std::string& pid) {
    initBase(574, 720);
    // Kept for the Modify button, which sends it with updateProfile long after this call has
    // returned.
    strPid = pid;
    bObserving = false;
    nMode = 5;
    const int w = nWidth;
    const int h = nHeight;
    const auto at = [](int v) { return static_cast<float>(v); };

    addSmallBackground();
    addBoxLabel(at(w / 2), 310, "Modify Zentu Account info", Size(450, 200), textSize(0.4), kBlack);
    const float font = textSize(kBoxFont);
    // Five boxes have to fit here, so they stand 60 apart, from 435 down to 195, where sign-up
    // spaces its four by 70. With boxes 55 high that leaves a gap of 5.
    nameBox = addEditControl(at(w / 2), at(h / 2 + 75), "Enter Display Name", font, limits::kDisplayNameBox);
    cityBox = addEditControl(at(w / 2), at(h / 2 + 15), "Enter City name", font, limits::kCityBox);
    countryBox = addEditControl(at(w / 2), at(h / 2 - 45), "Enter Country Name", font, limits::kCountryBox);
    // Left empty, the password stays as it is.
    passwordBox = addPasswordControl(at(w / 2), at(h / 2 - 105), font, "New Password (optional)");
    emailBox = addEditControl(at(w / 2), at(h / 2 - 165), "Enter Emailid", font, 64);
    messageLabel = addMessageLabel(at(w / 2), at(h - 110), Size(450, 100), textSize(0.4));
    bObserveReplies = true;

    const int left = (w - 398) / 2;
    // Full size, as on every other dialog.
    mainButton =
        addLabelButton(at(left), at(h - 135), [this](Ref* sender) { loginCallback(sender); }, "Modify", 0, nullptr);
    mainButton->setTag(kModifyTag);
    addLabelButton(at(left + 199), at(h - 135), [this](Ref* sender) { closeCallback(sender); }, "Close", 0, nullptr);

    // The boxes and the message line must exist by now, because the reply writes into them.
    // Subscribing and calling expect come before the request, so that even a reply arriving during
    // the send is accepted.
    observeReplies();
    pendingReplies.expect(protocol::endpoints::profile.command);
    getProfile(pid);
    return this;
}

// ---- opening and closing

void LoginDialog::showOver(GraphicsBase* screen) {
    // The dialog must be laid out before this call, since centring uses its size: 574 × 720 over
    // an 800 × 1280 screen lands at (113, 280).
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
    // Posted only when a login dialog closes. Sign-up, recovery and the editor can close while the
    // login dialog is still open, and then send only the event that brings its boxes back.
    if (nMode == 1 || nMode == 4) postFlag(events::enabledisbalelead, "1");
    postFlag(events::enableDisableControls, "1");
    stopObservingReplies();
    if (parentScreen) parentScreen->bDialogShown = false;
    // Must stay last: removal can drop the final reference to this dialog, so no member may be
    // used after it.
    removeFromParent(true);
}

void LoginDialog::enableDisable(Ref* payload) {
    const auto* text = dynamic_cast<const Text*>(payload);
    // Only a Text of exactly "0" hides the boxes; a null payload or one of another type shows
    // them.
    const bool show = text == nullptr || text->str() != "0";
    for (std::size_t i = 0; i < editControls->count(); ++i)
        if (auto* node = dynamic_cast<Node*>(editControls->at(i))) node->setVisible(show);
}

// ---- buttons

void LoginDialog::loginCallback(Ref* sender) {
    messageLabel->setString("");
    // Must precede the sends below. It also renews the subscription that was dropped when the
    // profile reply came or another dialog was opened.
    if (bObserveReplies) observeReplies();
    const auto* button = dynamic_cast<const Node*>(sender);
    // Also resets a mode left by an earlier press: after a "Modify Profile" attempt nMode is 4,
    // and pressing Login makes it 1 again, so the reply is handled as a plain login.
    nMode = button ? button->tag() : Node::kNoTag;

    switch (nMode) {
    case kLoginTag:
        if (userBox->text().empty() || passwordBox->text().empty()) {
            messageLabel->setString(kEnterUserAndPassword);
            break;
        }
        pendingReplies.expect(protocol::endpoints::login.command);
        // Despite its name this returns no verdict. It sends the login request, and
        // requestResponse deals with the answer.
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
        // ownsReply accepts the same two commands for 5 and 6, so a profile reply still on its way
        // is not turned away.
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
    // Mode 4 sends the same login request, but on success requestResponse opens the editor instead
    // of saving the player in gameData and closing.
    nMode = 4;
    setParentSilent(true);
    pendingReplies.expect(protocol::endpoints::login.command);
    isValid(userBox->text(), passwordBox->text());
}

void LoginDialog::signupCallback(Ref*) { openFromLogin(&LoginDialog::getSignupLayer); }

void LoginDialog::forgotPwdCallback(Ref*) { openFromLogin(&LoginDialog::getForgotPasswordLayer); }

void LoginDialog::openFromLogin(LoginDialog* (LoginDialog::*layout)()) {
    // While the other dialog is open this one takes no replies; the next press of Login or "Modify
    // Profile" subscribes again.
    stopObservingReplies();
    postFlag(events::enableDisableControls, "0");
    // The layout builder runs before openBeside, because showOver needs the finished size to
    // centre the dialog.
    if (LoginDialog* dialog = create()) openBeside((dialog->*layout)());
}

void LoginDialog::pressMainButton() {
    // Passes the button itself as sender so that loginCallback finds its tag. mainButton is null
    // until a layout has been built, and then nothing happens.
    if (mainButton != nullptr && mainButton->isEnabled() && isVisible()) loginCallback(mainButton);
}

void LoginDialog::editBoxReturn(EditBox*) { pressMainButton(); }

// ---- helpers

void LoginDialog::observeReplies() {
    bObserving = true;
    NotificationHub::instance().addObserver(this, events::httpresponse,
                                            [this](Ref* payload) { requestResponse(payload); });
}

void LoginDialog::stopObservingReplies() {
    // Makes repeated calls harmless: the profile reply already unsubscribes, and closeCallback
    // calls this again later.
    if (!bObserving) return;
    bObserving = false;
    NotificationHub::instance().removeObserver(this, events::httpresponse);
}

void LoginDialog::showMessage(const char* text, bool success) {
    // The label is reused for every outcome, so the colour is set with each text, or a failure
    // after a success would stay green.
    setStatusColour(messageLabel, success ? kGreen : kRed);
    // Without the key texts no sealed member reaches the service in a form it can open, and
    // every failure would otherwise read as a wrong password.
    if (!success && (modulus().empty() || delement().empty()))
        messageLabel->setString(std::string(text) + "\nAccount keys are not configured");
    else
        messageLabel->setString(text);
}

void LoginDialog::setParentSilent(bool silent) {
    // The cast gives null when there is no parent or it is another kind of screen, and the call
    // then does nothing.
    if (auto* leaderboard = dynamic_cast<LeaderboardScene*>(parentScreen)) leaderboard->bSilent = silent;
}
