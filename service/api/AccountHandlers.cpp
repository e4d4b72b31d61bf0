// The account requests. User ids, e-mail addresses and passwords arrive sealed with the
// account cipher; passwords are kept only as Argon2id hashes and are never sent back.
#include <algorithm>

#include "service/api/Handlers.h"
#include "service/api/ReplyWriter.h"
#include "service/api/RequestBody.h"
#include "service/secrets/Secrets.h"

namespace service {
namespace {

constexpr std::size_t kIdBytes = 16;
constexpr std::size_t kMaxId = 128;
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxUid = 64;
constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMinPassword = 6;
constexpr std::size_t kMaxPassword = 128;
constexpr std::size_t kTemporaryPasswordLength = 10;

// Failed logins: per account and per client address, within a window.
constexpr std::int64_t kLoginFailuresPerAccount = 5;
constexpr std::int64_t kLoginFailuresPerAddress = 20;
constexpr UnixTime kLoginWindow = 15 * 60;
// Reset mails: per account and per address, within an hour; the temporary password lasts as long.
constexpr std::int64_t kResetsPerAccount = 3;
constexpr std::int64_t kResetsPerAddress = 10;
constexpr UnixTime kResetWindow = 60 * 60;

// One '@' with text on both sides, nothing that could end a mail header's address or start another.
bool plausibleEmail(const std::string& email) {
    const std::size_t at = email.find('@');
    const bool oneAt = at != std::string::npos && at > 0 && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos;
    return oneAt && std::none_of(email.begin(), email.end(), [](char c) {
               return c == ' ' || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '\\' || c == '(' || c == ')';
           });
}

Reply limited(const std::string& error) {
    Reply reply = Handlers::failure(200, error);
    reply.outcome = Outcome::limited;
    return reply;
}

std::string checkPassword(const std::string& password) {
    if (password.size() < kMinPassword) return "The password needs at least " + std::to_string(kMinPassword) + " characters";
    return {};
}

}  // namespace

bool Handlers::underLimit(const std::string& subject, std::int64_t limit, UnixTime window, bool& storeFailed) {
    const auto count = store_.countAttempts(subject, now() - window);
    if (!count.ok()) storeFailed = true;
    return count.ok() && count.value < limit;
}

void Handlers::account(const RequestBody& body, const std::string& /*client*/, ReplyCallback done) {
    NewAccount account;
    std::string password;
    std::string error;
    if (!body.text("name", account.name, kMaxName, error) || !opened(body, "email", account.email, kMaxEmail, error) ||
        !opened(body, "uid", account.uid, kMaxUid, error) || !opened(body, "pass", password, kMaxPassword, error) ||
        !body.integer("type", account.type, 0, 1000, error))
        return done(failure(400, error));
    if (account.uid.empty()) return done(failure(200, "A user id is needed"));
    if (!plausibleEmail(account.email)) return done(failure(200, "That e-mail address does not look right"));
    if (const std::string weak = checkPassword(password); !weak.empty()) return done(failure(200, weak));
    account.passHash = secrets::hashPassword(password);
    if (account.passHash.empty()) return done(storeFailure("hash a password", "out of memory"));
    account.createdAt = now();
    for (int attempt = 0; attempt < 3; ++attempt) {
        account.privateId = secrets::randomHex(kIdBytes);
        account.publicId = secrets::randomHex(kIdBytes);
        const auto added = store_.addAccount(account);
        if (added.ok()) return done(ReplyWriter().done());
        if (added.code == StoreCode::duplicateUid) return done(failure(200, "This user id is taken"));
        if (added.code == StoreCode::duplicateEmail) return done(failure(200, "This e-mail address has an account already"));
        if (added.code != StoreCode::duplicateKey) return done(storeFailure("add an account", added.detail));
    }
    return done(storeFailure("add an account", "no unused id after three tries"));
}

void Handlers::login(const RequestBody& body, const std::string& client, ReplyCallback done) {
    std::string uid;
    std::string password;
    std::string error;
    if (!opened(body, "uid", uid, kMaxUid, error) || !opened(body, "pass", password, kMaxPassword, error))
        return done(failure(400, error));
    const std::string accountSubject = "login-uid:" + uid;
    const std::string addressSubject = "login-addr:" + client;
    bool storeFailed = false;
    const bool allowed = underLimit(accountSubject, kLoginFailuresPerAccount, kLoginWindow, storeFailed) &&
                         underLimit(addressSubject, kLoginFailuresPerAddress, kLoginWindow, storeFailed);
    if (storeFailed) return done(storeFailure("count failed logins", ""));
    if (!allowed) return done(limited("Too many failed logins; please try again in a few minutes"));

    const auto found = store_.accountByUid(uid);
    if (!found.ok() && found.code != StoreCode::notFound) return done(storeFailure("find an account", found.detail));
    bool valid = false;
    if (!found.ok()) {
        secrets::verifyPassword(dummyHash_, password);
    } else if (secrets::verifyPassword(found.value.passHash, password)) {
        valid = true;
        if (secrets::needsRehash(found.value.passHash)) {
            const std::string hash = secrets::hashPassword(password);
            if (!hash.empty()) store_.setPasswords(found.value.privateId, hash, found.value.resetHash, found.value.resetExpires);
        }
    } else if (!found.value.resetHash.empty() && found.value.resetExpires > now() &&
               secrets::verifyPassword(found.value.resetHash, password)) {
        // The mailed temporary password, used once, becomes the password.
        valid = store_.setPasswords(found.value.privateId, found.value.resetHash, "", 0).ok();
    }

    const UnixTime t = now();
    if (!valid) {
        const bool counted = store_.addAttempt(accountSubject, t, t - kLoginWindow).ok() &&
                             store_.addAttempt(addressSubject, t, t - kLoginWindow).ok();
        if (!counted) return done(storeFailure("count a failed login", ""));
        Reply wrong = ReplyWriter().text("valid", "no").text("pid", "").done();
        wrong.outcome = Outcome::denied;
        return done(std::move(wrong));
    }
    store_.clearAttempts(accountSubject);
    return done(ReplyWriter().text("valid", "yes").text("pid", found.value.privateId).done());
}

void Handlers::pwdreset(const RequestBody& body, const std::string& client, ReplyCallback done) {
    std::string email;
    std::string error;
    if (!opened(body, "email", email, kMaxEmail, error)) return done(failure(400, error));
    const std::string addressSubject = "reset-addr:" + client;
    const std::string accountSubject = "reset-mail:" + email;
    bool storeFailed = false;
    const bool allowed = underLimit(addressSubject, kResetsPerAddress, kResetWindow, storeFailed) &&
                         underLimit(accountSubject, kResetsPerAccount, kResetWindow, storeFailed);
    if (storeFailed) return done(storeFailure("count reset mails", ""));
    if (!allowed) return done(limited("Too many password mails asked for; please try again later"));
    const UnixTime t = now();
    if (!store_.addAttempt(addressSubject, t, t - kResetWindow).ok()) return done(storeFailure("count a reset mail", ""));

    const auto found = store_.accountByEmail(email);
    if (found.code == StoreCode::notFound) return done(failure(200, "No account has this e-mail address"));
    if (!found.ok()) return done(storeFailure("find an account", found.detail));
    if (!store_.addAttempt(accountSubject, t, t - kResetWindow).ok()) return done(storeFailure("count a reset mail", ""));

    // The old password keeps working: whoever knows the address cannot lock the owner out.
    // Ten characters, because the game's password boxes take no more; with the login limits and
    // its hour of life, 49^10 (56 bits) is out of a guesser's reach.
    const std::string temporary = secrets::randomPassword(kTemporaryPasswordLength);
    const std::string hash = secrets::hashPassword(temporary);
    if (hash.empty()) return done(storeFailure("hash a password", "out of memory"));
    const auto saved = store_.setPasswords(found.value.privateId, found.value.passHash, hash, t + kResetWindow);
    if (!saved.ok()) return done(storeFailure("keep a temporary password", saved.detail));
    const std::string text = "Hello " + found.value.name + ",\r\n\r\nsomeone asked for a new password for the Zentu Account \"" +
                             found.value.uid + "\".\r\nLog in within one hour with this temporary password:\r\n\r\n    " +
                             temporary + "\r\n\r\nIt replaces your password when you use it. If you did not ask for it, "
                             "ignore this mail: your password stays as it is.";
    if (!mailer_.send(found.value.email, "Your Zorbolt password", text))
        return done(failure(200, "The password mail could not be sent; please try again later"));
    return done(ReplyWriter().done());
}

void Handlers::profile(const RequestBody& body, const std::string& /*client*/, ReplyCallback done) {
    std::string pid;
    std::string error;
    if (!body.text("pid", pid, kMaxId, error)) return done(failure(400, error));
    if (pid.empty()) return done(failure(200, "Log in to see your profile"));
    const auto found = store_.accountByPrivateId(pid);
    if (found.code == StoreCode::notFound) return done(failure(200, "No such account"));
    if (!found.ok()) return done(storeFailure("find an account", found.detail));
    // "pass" stays empty: the service keeps no password it could send back.
    return done(ReplyWriter()
        .text("name", found.value.name)
        .text("email", seal(found.value.email))
        .text("pass", "")
        .text("city", found.value.city)
        .text("cont", found.value.country)
        .done());
}

void Handlers::updateprofile(const RequestBody& body, const std::string& /*client*/, ReplyCallback done) {
    std::string pid;
    std::string password;
    ProfileUpdate update;
    std::string error;
    if (!body.text("name", update.name, kMaxName, error) || !opened(body, "email", update.email, kMaxEmail, error) ||
        !body.text("pid", pid, kMaxId, error) || !opened(body, "pass", password, kMaxPassword, error) ||
        !body.text("city", update.city, kMaxName, error) || !body.text("cont", update.country, kMaxName, error))
        return done(failure(400, error));
    if (pid.empty()) return done(failure(200, "Log in to change your profile"));
    if (!plausibleEmail(update.email)) return done(failure(200, "That e-mail address does not look right"));
    if (!password.empty()) {
        if (const std::string weak = checkPassword(password); !weak.empty()) return done(failure(200, weak));
        update.passHash = secrets::hashPassword(password);
        if (update.passHash->empty()) return done(storeFailure("hash a password", "out of memory"));
    }
    const auto changed = store_.updateProfile(pid, update);
    if (changed.code == StoreCode::notFound) return done(failure(200, "No such account"));
    if (changed.code == StoreCode::duplicateEmail) return done(failure(200, "This e-mail address has an account already"));
    if (!changed.ok()) return done(storeFailure("change a profile", changed.detail));
    return done(ReplyWriter().done());
}

}  // namespace service
