// LoginDialog: the modal "Zentu Account" dialog — login, sign-up, password recovery and the
// profile editor — with the five account requests (sensitive members ciphered by the Java
// part) and the handler of their replies. Depends on GraphicsBase, the engine's edit boxes,
// the bridge (javaInvoke, JSONX, the reply envelope and reader, event names) and gameData.
#pragma once

#include <functional>
#include <string>

#include "engine/widgets/EditBox.h"
#include "game/bridge/PendingReplies.h"
#include "game/screenkit/GraphicsBase.h"

namespace engine {
class Label;
class List;
class MenuItemImage;
}  // namespace engine

class LoginDialog : public GraphicsBase, public engine::EditBoxDelegate {
public:
    // The folder prefix of every picture of the dialogs.
    static const std::string pref;
    // The two key texts of the account cipher, handed to every Encrypt and Decrypt after the
    // text itself. They are settings, handed over by the host in its GameConfig.
    static const std::string& modulus();
    static const std::string& delement();

    // A new dialog (autoreleased), not yet laid out: call one of the four layout builders.
    static LoginDialog* create();
    bool init() override;
    ~LoginDialog() override;

    // Layout builders; each returns the dialog itself. Every opener passes true.
    LoginDialog* getLoginLayer(bool observeReplies);
    LoginDialog* getForgotPasswordLayer();
    LoginDialog* getSignupLayer();
    // Also subscribes to replies and asks for the profile of pid.
    LoginDialog* getEditProfileLayer(const std::string& pid);

    // Opens this laid-out dialog over screen: screen's bDialogShown set, parentScreen set,
    // centred on screen and added above all its children.
    void showOver(GraphicsBase* screen);

    // The account requests; they use no dialog state, so any screen may send them.
    static void isValid(const std::string& userId, const std::string& password);
    static void createAccount(const std::string& displayName, const std::string& userId,
                              const std::string& email, const std::string& password, int type);
    static void recoverPwd(const std::string& email);
    static void getProfile(const std::string& pid);
    static void updateProfile(const std::string& pid, const std::string& displayName, const std::string& email,
                              const std::string& password, const std::string& city, const std::string& country);

    // Observer of "httpresponse" while bObserving; payload is the reply envelope.
    void requestResponse(engine::Ref* payload);
    // Observer of "enableDisableControls": "0" hides editControls, anything else shows them.
    void enableDisable(engine::Ref* payload);

    // Buttons. loginCallback serves every submit button, told apart by the button's tag.
    void loginCallback(engine::Ref* sender);
    void closeCallback(engine::Ref* sender);
    void editprofileCallback(engine::Ref* sender);
    void signupCallback(engine::Ref* sender);
    void forgotPwdCallback(engine::Ref* sender);

    // Enter, in a box or from the screen under the dialog, presses the layout's submit button
    // (Login, Recover Password, New Account, Modify) as a tap on it would.
    void pressMainButton();
    void editBoxReturn(engine::EditBox* editBox) override;

    // A 375 × 55 box centred at (x, y) in this layer's own engine coordinates.
    engine::EditBox* addEditControl(float x, float y, const char* placeholder, float fontSize, int maxLength);
    // A captioned button, its top-left corner at (x, y); the caption also goes into list when given.
    engine::MenuItemImage* addLabelButton(float x, float y, std::function<void(engine::Ref*)> callback,
                                          const char* text, int tag, engine::List* list);

    engine::List* editControls = nullptr;
    engine::EditBox* userBox = nullptr;
    engine::EditBox* passwordBox = nullptr;
    engine::EditBox* emailBox = nullptr;
    engine::EditBox* nameBox = nullptr;
    engine::EditBox* cityBox = nullptr;
    engine::EditBox* countryBox = nullptr;
    int nMode = 0;
    bool bObserving = false;
    std::string strPid;
    bool bObserveReplies = false;
    engine::Label* messageLabel = nullptr;
    // The layout's submit button.
    engine::MenuItemImage* mainButton = nullptr;

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    LoginDialog();

    // Touches inside the dialog stop here: the screen or dialog under a modal dialog stays quiet.
    bool onTouchBegan(engine::Touch* touch, engine::Event* event) override;

private:
    void observeReplies();
    void stopObservingReplies();
    // The message line's text in green (success) or red.
    void showMessage(const char* text, bool success);
    // A label in this dialog's running drawing order, centred at (x, y) in the top-left
    // convention, its text centred and top-aligned in box.
    engine::Label* addBoxLabel(float x, float y, const char* text, engine::Size box, float size, engine::Color3 colour);
    // The red outcome line, ringed so that it reads on the light panel.
    engine::Label* addMessageLabel(float x, float y, engine::Size box, float size);
    engine::EditBox* addPasswordControl(float x, float y, float fontSize, const char* placeholder = "Enter Password");
    // The pictures shared by the three 574 × 720 layouts.
    void addSmallBackground();
    // Opens dialog over the screen this dialog belongs to (over this one when it has none).
    void openBeside(LoginDialog* dialog);
    // "Signup" and "Forgot Password": the login dialog stays open, its boxes hidden.
    void openFromLogin(LoginDialog* (LoginDialog::*layout)());
    // A login made for profile editing went through: the editor for pid opens over the screen.
    void openProfileEditor(const std::string& pid);
    // The silent mode of the leaderboard screen under this dialog, when it is one.
    void setParentSilent(bool silent);
    // Each dialog handles only the replies of the requests its own layout sends.
    bool ownsReply(const std::string& command) const;
    // The requests this dialog sent whose replies have not come yet.
    PendingReplies pendingReplies;
};
