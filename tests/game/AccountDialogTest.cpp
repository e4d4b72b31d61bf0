// The account dialogs: their edit boxes and buttons where the layouts put them, the input
// checks, the sign-up and password-recovery dialogs opened from the login dialog, and the
// profile editor's replies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/AccountFixture.h"

namespace {

// Runs the LoginDialog layouts the way a player would: a dialog is opened over the fixture's
// screen, its boxes are typed into, buttons are pressed by their caption, and the recorded
// requests, notifications and message line are compared. Replies are then fed in under the tag the
// request carried, and a reply counts only when a request of that kind is outstanding, so the
// tests press the button before each reply they expect to be taken. The journal keeps what opening
// and typing recorded, so it is cleared just before a press whose exact output matters.
// Sub-dialogs sit over a login dialog that stays open beneath them, while the profile editor is
// opened directly.
class AccountDialogTest : public AccountFixture {
protected:
    // The dialog opened from the login dialog by one of its buttons.
    LoginDialog* openFromLogin(const std::string& caption) {
        // Kept in the member so that a test can still reach the login dialog once top() answers
        // with the dialog opened over it.
        login = openLogin();
        press(login, caption);
        return top();
    }
    // Building and showing the editor already sends its profile request, so on return it is
    // waiting for the "profile" reply without a button having been pressed.
    LoginDialog* openEditor(const std::string& pid) {
        LoginDialog* dialog = LoginDialog::create()->getEditProfileLayer(pid);
        dialog->showOver(screen);
        frames(1);
        return dialog;
    }

    // Set by openFromLogin or by the test itself; it stays null in the tests that open only an
    // editor.
    LoginDialog* login = nullptr;
};

// The box is a pointer to member, so a row can be written before a dialog exists and is applied
// later with dialog->*box.
struct BoxCase {
    engine::EditBox* LoginDialog::*box;
    const char* placeholder;
    engine::Vec2 centre;  // in the dialog's own coordinates
    // Counted in characters, not bytes: a name box of 20 takes twenty two-byte letters.
    int maxLength;
    float fontSize;
    bool password;
};

// One layout and the boxes it must have; build receives a newly created dialog and returns it laid
// out.
struct LayoutCase {
    const char* name;
    std::function<LoginDialog*(LoginDialog*)> build;
    // The dialog's position once shown. Box centres are relative to it: the recovery box at x 287
    // in a dialog at x 113 comes to 400, the same column as the login boxes.
    engine::Vec2 origin;
    std::vector<BoxCase> boxes;
};

// Each layout is built on a dialog of its own and taken down before the next, so one case never
// sees another's boxes.
TEST_F(AccountDialogTest, EachLayoutPutsItsBoxesWhereTheyBelong) {
    using D = LoginDialog;
    // The recovery layout reuses userBox for the mail address, which is why that box allows 64
    // characters there and 10 in the login and sign-up layouts.
    const std::vector<LayoutCase> layouts = {
        {"login", [](D* d) { return d->getLoginLayer(true); }, {0, 0},
         {{&D::userBox, "Enter User Name", {400, 720}, 10, 24, false},
          {&D::passwordBox, "Enter Password", {400, 640}, 10, 24, true}}},
        {"recovery", [](D* d) { return d->getForgotPasswordLayer(); }, {113, 280},
         {{&D::userBox, "Enter emailid", {287, 360}, 64, 24, false}}},
        {"sign-up", [](D* d) { return d->getSignupLayer(); }, {113, 280},
         {{&D::nameBox, "Enter Display Name", {287, 405}, 20, 24, false},
          {&D::userBox, "Enter User Name", {287, 335}, 10, 24, false},
          {&D::passwordBox, "Enter Password", {287, 265}, 10, 24, true},
          {&D::emailBox, "Enter Emailid", {287, 195}, 64, 24, false}}},
        {"profile", [](D* d) { return d->getEditProfileLayer("P-1"); }, {113, 280},
         {{&D::nameBox, "Enter Display Name", {287, 435}, 20, 24, false},
          {&D::cityBox, "Enter City name", {287, 375}, 16, 24, false},
          {&D::countryBox, "Enter Country Name", {287, 315}, 16, 24, false},
          {&D::passwordBox, "New Password (optional)", {287, 255}, 10, 24, true},
          {&D::emailBox, "Enter Emailid", {287, 195}, 64, 24, false}}},
    };
    for (const LayoutCase& layout : layouts) {
        LoginDialog* dialog = layout.build(LoginDialog::create());
        dialog->showOver(screen);
        EXPECT_EQ(dialog->position(), layout.origin) << layout.name;
        for (const BoxCase& c : layout.boxes) {
            const engine::EditBox* box = dialog->*c.box;
            // Must be an assertion that stops the test, since the lines below dereference the box;
            // a box the layout does not make is null.
            ASSERT_NE(box, nullptr) << layout.name << " " << c.placeholder;
            EXPECT_EQ(box->placeholder(), c.placeholder) << layout.name;
            EXPECT_EQ(box->position(), c.centre) << layout.name << " " << c.placeholder;
            // Size, return type, delegate, font name and text colour are the same for the boxes of
            // all four layouts, so they are checked here and not listed in the table.
            EXPECT_EQ(box->contentSize(), engine::Size(375, 55));
            EXPECT_EQ(box->maxLength(), c.maxLength) << layout.name << " " << c.placeholder;
            EXPECT_EQ(box->isPassword(), c.password) << layout.name << " " << c.placeholder;
            EXPECT_EQ(box->returnType(), engine::EditReturnType::Done);
            EXPECT_EQ(box->delegate(), dialog);
            const engine::Label* text = first<engine::Label>(const_cast<engine::EditBox*>(box));
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->fontSize(), c.fontSize) << layout.name << " " << c.placeholder;
            EXPECT_EQ(text->fontName(), "Arial Bold");
            EXPECT_EQ(text->color(), engine::kBlack);
        }
        dialog->removeFromParent(true);
    }
}

// Checks the label positions against the button corners, then the state of a login dialog nobody
// has touched yet.
TEST_F(AccountDialogTest, LoginLayoutButtonsAndMessageLine) {
    login = openLogin();
    // Buttons' top-left corners in the dialog's convention (y down from its top).
    const std::vector<std::pair<const char*, engine::Vec2>> buttons = {
        {"Login", {150, 770}}, {"Close", {320, 770}}, {"Modify Profile", {490, 770}},
        {"Signup", {235, 860}}, {"Forgot Password", {405, 860}}};
    // Corners count y downwards and labels count it upwards from the bottom of a 1280 high screen.
    // "Login" at (150, 770) gives x 150 + 80 = 230 and y 1280 - (770 + 34) = 476.
    for (const auto& [caption, corner] : buttons) {
        const engine::Label* text = label(login, caption);
        ASSERT_NE(text, nullptr) << caption;
        // Centred on the shipped button, 160 wide, and kept clear of its sides.
        EXPECT_EQ(text->position(), engine::Vec2(corner.x + 80, 1280 - (corner.y + 34))) << caption;
        EXPECT_EQ(text->dimensions(), engine::Size(130, 69));
        EXPECT_EQ(text->color(), engine::kBlack);
    }
    EXPECT_EQ(login->messageLabel->string(), "");
    // Red before there is anything to say, so a later check for red proves something only if the
    // colour was changed in between.
    EXPECT_EQ(login->messageLabel->color(), engine::kRed);
    EXPECT_EQ(login->messageLabel->position(), engine::Vec2(400, 495));
    EXPECT_EQ(login->editControls->count(), 2u);
    EXPECT_EQ(login->typeName(), "LoginDialog");
}

// Text over the limit is cut at the limit and not refused as a whole.
TEST_F(AccountDialogTest, BoxesStopAtTheirMaximumLength) {
    LoginDialog* signup = openFromLogin("Signup");
    // A tap gives a box the keyboard, though the dialog takes every touch on it.
    const engine::Rect box = signup->passwordBox->worldBoundingBox();
    // Taps are given in screen coordinates while a box's own position is relative to its dialog,
    // hence the centre of the world bounding box.
    tap({box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2});
    EXPECT_EQ(engine::EditBox::focused(), signup->passwordBox);
    // Eleven letters for a box of ten: the last one, k, is dropped.
    type(signup->passwordBox, "abcdefghijk");
    EXPECT_EQ(signup->passwordBox->text(), "abcdefghij");
    type(signup->emailBox, std::string(65, 'e'));
    EXPECT_EQ(signup->emailBox->text().size(), 64u);
    // The password never shows in clear.
    EXPECT_EQ(signup->passwordBox->shownText().find("abc"), std::string::npos);
}

// A dialog to open, the boxes to fill, the button to press and the message expected; boxes not
// listed stay empty.
struct CheckCase {
    const char* opener;  // "" for the login dialog itself
    const char* button;
    std::vector<std::pair<engine::EditBox* LoginDialog::*, const char*>> filled;
    const char* message;
};

// The checks run before anything is sent: a refused press leaves its message and no request.
TEST_F(AccountDialogTest, EmptyRequiredFieldsAreAnsweredAndNothingIsSent) {
    using D = LoginDialog;
    // The sign-up check concerns the user name and the password only. Display name and mail
    // address may be empty, as the account request sent further down shows.
    const std::vector<CheckCase> cases = {
        {"", "Login", {}, "Enter valid username and password"},
        {"", "Login", {{&D::userBox, "Zed42"}}, "Enter valid username and password"},
        {"", "Login", {{&D::passwordBox, "pw"}}, "Enter valid username and password"},
        {"Forgot Password", "Recover Password", {}, "Enter valid emailid"},
        {"Signup", "New Account", {{&D::nameBox, "Zed"}, {&D::emailBox, "z@x.org"}, {&D::userBox, "Zed42"}},
         "Enter valid username and password"},
        {"Signup", "New Account", {{&D::passwordBox, "pw"}}, "Enter valid username and password"},
    };
    for (const CheckCase& c : cases) {
        // An empty opener has the terminating zero as its first character, which selects the login
        // dialog itself.
        LoginDialog* dialog = *c.opener ? openFromLogin(c.opener) : openLogin();
        for (const auto& [box, text] : c.filled) type(dialog->*box, text);
        // The line starts out red, so without another colour here a check that set red itself
        // would go unnoticed.
        dialog->messageLabel->setColor(engine::kGreen);
        clearJournal();
        press(dialog, c.button);
        EXPECT_EQ(dialog->messageLabel->string(), c.message) << c.button;
        EXPECT_EQ(dialog->messageLabel->color(), engine::kGreen) << "the check keeps the colour: " << c.button;
        EXPECT_TRUE(requests().empty()) << c.button;
        // Takes down the sub-dialog and the login dialog under it, so the next case starts from a
        // bare screen.
        for (LoginDialog* open : dialogs()) open->removeFromParent(true);
    }
}

// The login dialog stays open under the sign-up dialog, so its boxes must be hidden meanwhile and
// shown again on closing.
TEST_F(AccountDialogTest, SignupHidesTheLoginBoxesUntilItCloses) {
    LoginDialog* signup = openFromLogin("Signup");
    ASSERT_NE(signup, login);
    EXPECT_EQ(signup->nMode, 3);
    // The sub-dialog belongs to the same screen as the login dialog, not to the login dialog that
    // opened it.
    EXPECT_EQ(signup->parentScreen, screen);
    EXPECT_EQ(signup->position(), engine::Vec2(113, 280));
    EXPECT_FALSE(login->userBox->isVisible());
    EXPECT_FALSE(login->passwordBox->isVisible());

    clearJournal();
    press(signup, "Close");
    EXPECT_EQ(dialogs(), std::vector<LoginDialog*>{login});
    EXPECT_TRUE(login->userBox->isVisible());
    EXPECT_TRUE(login->passwordBox->isVisible());
    // A name that nothing posts gives an empty list too, so this text must stay letter for letter
    // the name of the notification, or the check passes without testing anything.
    EXPECT_TRUE(posts("enabledisbalelead").empty());
    EXPECT_FALSE(screen->bDialogShown);  // as the protocol has it, though the login dialog is open
}

TEST_F(AccountDialogTest, OpeningASubDialogEndsTheLoginDialogsWaitForReplies) {
    login = openLogin();
    type(login->userBox, "Zed42");
    type(login->passwordBox, "pw");
    press(login, "Login");
    // Without this the check below would also pass for a dialog that had never started waiting.
    ASSERT_TRUE(login->bObserving);
    press(login, "Forgot Password");
    EXPECT_FALSE(login->bObserving);
    EXPECT_EQ(top()->nMode, 2);
}

// Both dialogs are on the screen at once, so a touch passed down would press a button the player
// cannot see.
TEST_F(AccountDialogTest, TouchesOnASubDialogDoNotReachTheLoginDialogUnderIt) {
    openFromLogin("Signup");
    // The login dialog's "Close" (top-left 345, 830) lies under the sign-up dialog's picture.
    tap({420, 1280 - 850});
    // Gives a dialog closed by the tap a frame to go before the dialogs are counted.
    frames(1);
    EXPECT_EQ(dialogs().size(), 2u);
}

TEST_F(AccountDialogTest, NewAccountSendsTheBoxesAndShowsTheOutcome) {
    LoginDialog* signup = openFromLogin("Signup");
    type(signup->userBox, "Zed42");
    type(signup->passwordBox, "pw");
    clearJournal();
    press(signup, "New Account");
    // A request is recorded as path, body and reply tag, the body being JSON escaped inside JSON.
    // Members with "enc:" went through the cipher, and an empty address is still ciphered, giving
    // a bare "enc:".
    EXPECT_EQ(requests(), std::vector<std::string>{
                              R"(["/users.svc/Rest/account1","{\"name\":\"\",\"email\":\"enc:\",\"uid\":\"enc:Zed42\",)"
                              R"(\"pass\":\"enc:pw\",\"type\":1}","account"])"});
    EXPECT_TRUE(signup->bObserving);

    // An error reply without a text leaves nothing after the dash, and a body that is cut off,
    // "[1,2", is shown as the same kind of failure.
    const std::vector<std::tuple<const char*, const char*, engine::Color3>> replies = {
        {R"({"status":"success"})", "Account created successfully!", engine::kGreen},
        {R"({"status":"error","error":"User id taken"})", "Error - User id taken", engine::kRed},
        {R"({"status":"error"})", "Error - ", engine::kRed},
        {"[1,2", "Error - ", engine::kRed},
    };
    for (const auto& [body, message, colour] : replies) {
        press(signup, "New Account");  // each reply answers a request of its own
        reply("account", body);
        EXPECT_EQ(signup->messageLabel->string(), message) << body;
        EXPECT_EQ(signup->messageLabel->color(), colour) << body;
    }
    // The dialog keeps observing after its answers, so the player can try again. A surplus reply
    // is therefore turned away by the outstanding request, not by this flag.
    EXPECT_TRUE(signup->bObserving);
    // Creating an account does not log the player in.
    EXPECT_EQ(data->pid, "");
}

// The address comes from userBox but is sent as the ciphered "email" member.
TEST_F(AccountDialogTest, RecoverPasswordSendsTheAddressAndShowsTheOutcome) {
    LoginDialog* recovery = openFromLogin("Forgot Password");
    type(recovery->userBox, "z@x.org");
    clearJournal();
    press(recovery, "Recover Password");
    EXPECT_EQ(requests(),
              std::vector<std::string>{R"(["/users.svc/Rest/password1","{\"email\":\"enc:z@x.org\"}","pwdreset"])"});

    reply("pwdreset", R"({"status":"success"})");
    EXPECT_EQ(recovery->messageLabel->string(), "Password has been send to the registered email id");
    EXPECT_EQ(recovery->messageLabel->color(), engine::kGreen);
    press(recovery, "Recover Password");
    // The status is compared with its case: "SUCCESS" is not "success" and counts as a failure.
    reply("pwdreset", R"({"status":"SUCCESS"})");
    EXPECT_EQ(recovery->messageLabel->string(),
              "Error! while retrieving password, please check that email id is correct");
    EXPECT_EQ(recovery->messageLabel->color(), engine::kRed);
}

// ---- the profile editor

TEST_F(AccountDialogTest, ProfileReplyFillsTheBoxesDeciphered) {
    LoginDialog* editor = openEditor("P-9");
    EXPECT_TRUE(editor->bObserving);
    EXPECT_EQ(requests(), std::vector<std::string>{R"(["/users.svc/Rest/profile1","{\"pid\":\"P-9\"}","profile"])"});

    // Mail address and password arrive ciphered, the other members in clear.
    reply("profile", R"({"status":"success","name":"Zed","city":"Oslo","cont":"Norway",)"
                     R"("email":"enc:z@x.org","pass":"enc:secret1"})");
    EXPECT_EQ(editor->nameBox->text(), "Zed");
    EXPECT_EQ(editor->cityBox->text(), "Oslo");
    EXPECT_EQ(editor->countryBox->text(), "Norway");
    EXPECT_EQ(editor->emailBox->text(), "z@x.org");
    EXPECT_EQ(editor->passwordBox->text(), "secret1");
    EXPECT_EQ(editor->passwordBox->shownText().find("secret"), std::string::npos);
    // A successful load changes only the colour of the message line and leaves it without text.
    EXPECT_EQ(editor->messageLabel->string(), "");
    EXPECT_EQ(editor->messageLabel->color(), engine::kGreen);
    EXPECT_FALSE(editor->bObserving);
    // One decipher call per ciphered member, the address before the password, each with two keys
    // that the journal shows as "<key>".
    EXPECT_EQ(javaCalls("Decrypt"), (std::vector<std::string>{R"(["enc:z@x.org","<key>","<key>"])",
                                                                R"(["enc:secret1","<key>","<key>"])"}));
}

// Missing members are still passed through the cipher as empty text, hence two calls, and the
// result replaces what the box held.
TEST_F(AccountDialogTest, ProfileReplyWithoutCipheredMembersGivesEmptyBoxes) {
    LoginDialog* editor = openEditor("P-9");
    // Some earlier text, so that a box that was cleared can be told from one that was never
    // written.
    editor->emailBox->setText("old");
    reply("profile", R"({"status":"success","name":"Zed"})");
    EXPECT_EQ(editor->emailBox->text(), "");
    EXPECT_EQ(editor->passwordBox->text(), "");
    EXPECT_EQ(javaCalls("Decrypt").size(), 2u);
}

TEST_F(AccountDialogTest, FailedProfileReplyStopsWaitingAndSaysSo) {
    LoginDialog* editor = openEditor("P-9");
    reply("profile", R"({"status":"fail","name":"Zed"})");
    EXPECT_EQ(editor->messageLabel->string(), "Error! while retrieving info");
    EXPECT_EQ(editor->messageLabel->color(), engine::kRed);
    // The name in a failed reply is not used.
    EXPECT_EQ(editor->nameBox->text(), "");
    EXPECT_FALSE(editor->bObserving);
    // The reply observer is gone; the one left lasts until the editor closes, when the count
    // returns to baseObservers.
    EXPECT_EQ(engine::NotificationHub::instance().observerCount(), baseObservers + 1);  // enableDisableControls
}

TEST_F(AccountDialogTest, ModifySendsTheBoxesUncheckedAndShowsTheOutcome) {
    LoginDialog* editor = openEditor("P-9");
    // No password comes with this profile, so its box stays empty and the update below carries
    // "enc:" with nothing after it.
    reply("profile", R"({"status":"success","name":"Zed","city":"Oslo","cont":"Norway","email":"enc:z@x.org"})");
    clearJournal();
    press(editor, "Modify");
    EXPECT_EQ(editor->nMode, 6);
    // The profile reply had ended the waiting; pressing "Modify" starts it again for the update's
    // own reply.
    EXPECT_TRUE(editor->bObserving);
    EXPECT_EQ(requests(), std::vector<std::string>{
                              R"(["/users.svc/Rest/updateprofile1","{\"name\":\"Zed\",\"email\":\"enc:z@x.org\",)"
                              R"(\"pid\":\"P-9\",\"pass\":\"enc:\",\"city\":\"Oslo\",\"cont\":\"Norway\"}","updateprofile"])"});

    reply("updateprofile", R"({"status":"success"})");
    EXPECT_EQ(editor->messageLabel->string(), "Updated successfully!");
    EXPECT_EQ(editor->messageLabel->color(), engine::kGreen);
    press(editor, "Modify");
    reply("updateprofile", R"({"status":"error","error":"no"})");
    // The service's error text goes on a second line under the fixed message.
    EXPECT_EQ(editor->messageLabel->string(), "Error - updating profile\nno");
    EXPECT_EQ(editor->messageLabel->color(), engine::kRed);

    clearJournal();
    press(editor, "Close");
    EXPECT_TRUE(posts("enabledisbalelead").empty());
    EXPECT_EQ(posts("enableDisableControls"), std::vector<std::string>{"1"});
    EXPECT_EQ(engine::NotificationHub::instance().observerCount(), baseObservers);
}

// One member that its box could not hold refuses the whole reply, so boxes whose members were fine
// are not filled either.
TEST_F(AccountDialogTest, ProfileTextsThatTheBoxesCouldNotHoldAreRefused) {
    const std::string tooLong(21, 'n');
    for (const std::string& body :
         {R"({"status":"success","name":")" + tooLong + R"(","city":"Oslo"})",
          std::string(R"({"status":"success","name":"Zed","city":"Os\u0000lo"})"),
          std::string(R"({"status":"success","name":"Zed","cont":"No\u001b[2Jrway"})"),
          std::string(R"({"status":"success","name":"Zed","email":"enc:)") + std::string(65, 'e') + "\"}",
          std::string(R"({"status":"success","name":"Zed","pass":"enc:12345678901"})")}) {
        SCOPED_TRACE(body);
        LoginDialog* editor = openEditor("P-9");
        // Shows that a refused reply leaves the boxes as they were, where the first case carries a
        // valid city that must not appear.
        editor->cityBox->setText("old");
        reply("profile", body);
        EXPECT_EQ(editor->messageLabel->string(), "Error! while retrieving info");
        EXPECT_EQ(editor->messageLabel->color(), engine::kRed);
        EXPECT_EQ(editor->nameBox->text(), "");
        EXPECT_EQ(editor->cityBox->text(), "old");
        press(editor, "Close");
    }
    // As long as each box allows, in characters rather than bytes.
    LoginDialog* editor = openEditor("P-9");
    // Twenty two-byte letters, 40 bytes in all: counting bytes against the limit of 20 would
    // refuse this name. The password is exactly at its limit of 10.
    const std::string name = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
    reply("profile", R"({"status":"success","name":")" + name + R"(","pass":"enc:1234567890"})");
    EXPECT_EQ(editor->nameBox->text().size(), 40u);
    EXPECT_EQ(editor->passwordBox->text(), "1234567890");
    EXPECT_EQ(editor->messageLabel->string(), "");
}

// One request is good for one reply: a success arriving before the request, or after its answer,
// must not change the message.
TEST_F(AccountDialogTest, RepliesToRequestsItDidNotSendOrThatWereAnsweredAreIgnored) {
    LoginDialog* signup = openFromLogin("Signup");
    reply("account", R"({"status":"success"})");  // nothing was sent yet
    EXPECT_EQ(signup->messageLabel->string(), "");
    type(signup->userBox, "Zed42");
    type(signup->passwordBox, "pw");
    press(signup, "New Account");
    reply("account", R"({"status":"error","error":"taken"})");
    EXPECT_EQ(signup->messageLabel->string(), "Error - taken");
    reply("account", R"({"status":"success"})");  // a second reply to the one request
    EXPECT_EQ(signup->messageLabel->string(), "Error - taken");
}

// The editor is waiting for its profile at this point, so the tag alone has to keep the login
// reply out. Taken by mistake, it would replace the editor's player id or log in P-2.
TEST_F(AccountDialogTest, AnEditorIgnoresLoginReplies) {
    LoginDialog* editor = openEditor("P-9");
    reply("login", R"({"status":"success","valid":"yes","pid":"P-2"})");
    EXPECT_EQ(dialogs(), std::vector<LoginDialog*>{editor});
    EXPECT_EQ(editor->strPid, "P-9");
    EXPECT_EQ(data->pid, "");
}

}  // namespace
