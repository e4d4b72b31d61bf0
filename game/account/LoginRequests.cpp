// The account requests (user id, password and e-mail ciphered by the Java part before they
// leave the device) and the account dialog's handler of their replies.
#include <optional>
#include <utility>

#include "engine/base/Values.h"
#include "engine/nodes/Label.h"
#include "engine/platform/NotificationHub.h"
#include "game/account/LoginDialog.h"
#include "protocol/Endpoints.h"
#include "game/bridge/EventNames.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/JSONX.h"
#include "game/bridge/ReplyReader.h"
#include "game/bridge/javaInvoke.h"
#include "game/shell/gameData.h"

using namespace engine;

namespace {

// A folder name longer than this would overrun the dialog; the plain message goes alone.
constexpr std::size_t kMaxMailFolderLength = 160;

std::string enc(const std::string& plain) {
    return javaInvoke::Encrypt(plain, LoginDialog::modulus(), LoginDialog::delement());
}

std::string dec(const std::string& cipher) {
    return javaInvoke::Decrypt(cipher, LoginDialog::modulus(), LoginDialog::delement());
}

void send(const protocol::Endpoint& endpoint, const JSONX& body) {
    javaInvoke::executeHTTPRequest(endpoint.command, endpoint.path, body.getJSON());
}

}  // namespace

// ---- requests: one statement per member, so the Encrypt calls run in the order of the members

void LoginDialog::isValid(const std::string& userId, const std::string& password) {
    JSONX body;
    body.add("uid", enc(userId));
    body.add("pass", enc(password));
    send(protocol::endpoints::login, body);
}

void LoginDialog::createAccount(const std::string& displayName, const std::string& userId, const std::string& email,
                                const std::string& password, int type) {
    JSONX body;
    body.add("name", displayName);
    body.add("email", enc(email));
    body.add("uid", enc(userId));
    body.add("pass", enc(password));
    body.addInt("type", type);
    send(protocol::endpoints::account, body);
}

void LoginDialog::recoverPwd(const std::string& email) {
    JSONX body;
    body.add("email", enc(email));
    send(protocol::endpoints::pwdreset, body);
}

void LoginDialog::getProfile(const std::string& pid) {
    JSONX body;
    body.add("pid", pid);
    send(protocol::endpoints::profile, body);
}

void LoginDialog::updateProfile(const std::string& pid, const std::string& displayName, const std::string& email,
                                const std::string& password, const std::string& city, const std::string& country) {
    JSONX body;
    body.add("name", displayName);
    body.add("email", enc(email));
    body.add("pid", pid);
    body.add("pass", enc(password));
    body.add("city", city);
    body.add("cont", country);
    send(protocol::endpoints::updateprofile, body);
}

// ---- replies

bool LoginDialog::ownsReply(const std::string& command) const {
    switch (nMode) {
    case 1:
    case 4: return command == protocol::endpoints::login.command;
    case 2: return command == protocol::endpoints::pwdreset.command;
    case 3: return command == protocol::endpoints::account.command;
    case 5:
    case 6: return command == protocol::endpoints::profile.command || command == protocol::endpoints::updateprofile.command;
    default: return false;
    }
}

void LoginDialog::requestResponse(Ref* payload) {
    const HttpEnvelope envelope = HttpEnvelope::read(payload);
    // A reply to another screen's request, or a second one to a request answered already, is not ours.
    if (!ownsReply(envelope.command) || !pendingReplies.take(envelope.command) || envelope.data.empty()) return;
    const ReplyReader reply(envelope.data);
    const bool success = reply.succeeded();
    const std::string& command = envelope.command;

    if (command == protocol::endpoints::login.command) {
        // However it went, a login made for profile editing is over: the leaderboard speaks again.
        if (nMode == 4) setParentSilent(false);
        if (!success)
            return showMessage(reply.failureMessage("Error! while aurhentication, please re-try after some time").c_str(),
                               false);
        if (reply.text("valid") != "yes") return showMessage("User name or Password incorrect!", false);
        // The player id is kept in the record and sent with later requests: an unusable one fails the login.
        const std::optional<std::string> pid = reply.fittingText("pid", kMaxKeyLength);
        if (!pid) return showMessage("Error! while aurhentication, please re-try after some time", false);
        strPid = *pid;
        if (nMode == 4) return openProfileEditor(strPid);

        gameData* data = gameData::getData();
        data->uid = userBox->text();
        data->pwd = "";
        data->pid = strPid;
        data->save();
        showMessage("User Verified Successfully!", true);
        // Observers of the login may rebuild screens; this dialog stays alive until it closes itself.
        const RefPtr<LoginDialog> keep(this);
        NotificationHub::instance().post(events::userloggedin, Text::create("1"));
        closeCallback(nullptr);
    } else if (command == protocol::endpoints::pwdreset.command) {
        // The built-in service writes the mail into a folder: the player hears which.
        const std::string folder = reply.fittingText(protocol::reply::mailbox, kMaxMailFolderLength).value_or("");
        if (success && !folder.empty())
            showMessage(("Password has been send to the registered email id\nThe mail is in " + folder).c_str(), true);
        else if (success) showMessage("Password has been send to the registered email id", true);
        else
            showMessage(
                reply.failureMessage("Error! while retrieving password, please check that email id is correct").c_str(),
                false);
    } else if (command == protocol::endpoints::account.command) {
        if (success) showMessage("Account created successfully!", true);
        else showMessage(("Error - " + reply.text("error")).c_str(), false);
    } else if (command == protocol::endpoints::profile.command) {
        stopObservingReplies();
        if (!success) return showMessage(reply.failureMessage("Error! while retrieving info").c_str(), false);
        const std::pair<EditBox*, std::string> fields[] = {{nameBox, reply.text("name")},
                                                           {cityBox, reply.text("city")},
                                                           {countryBox, reply.text("cont")},
                                                           {emailBox, dec(reply.text("email"))},
                                                           {passwordBox, dec(reply.text("pass"))}};
        // Each text must be one its box could have been typed with.
        for (const auto& [box, text] : fields)
            if (!fitsText(text, static_cast<std::size_t>(box->maxLength())))
                return showMessage("Error! while retrieving info", false);
        for (const auto& [box, text] : fields) box->setText(text);
        showMessage("", true);
    } else if (command == protocol::endpoints::updateprofile.command) {
        if (success) showMessage("Updated successfully!", true);
        else showMessage(reply.failureMessage("Error - updating profile").c_str(), false);
    }
}

void LoginDialog::openProfileEditor(const std::string& pid) {
    stopObservingReplies();
    NotificationHub::instance().post(events::enableDisableControls, Text::create("0"));
    if (LoginDialog* editor = create()) openBeside(editor->getEditProfileLayer(pid));
}
