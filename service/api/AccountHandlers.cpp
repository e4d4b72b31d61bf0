// The account requests. User ids, e-mail addresses and passwords arrive sealed with the
// account cipher; passwords are kept only as Argon2id hashes and are never sent back.
#include <algorithm>
#include <memory>

#include "protocol/AccountLimits.h"
#include "service/api/Handlers.h"
#include "service/api/ReplyWriter.h"
#include "service/api/RequestBody.h"
#include "service/secrets/Secrets.h"
#include "service/text/Folding.h"

namespace service {
namespace {

using protocol::limits::kIdBytes;
using protocol::limits::kMaxId;
using protocol::limits::kMaxProfileText;
using protocol::limits::kMaxUserName;
constexpr std::size_t kMaxEmail = 254;
constexpr std::size_t kMinPassword = 6;
constexpr std::size_t kMaxPassword = 128;

// Failed logins: per account and per client address, within a window.
constexpr std::int64_t kLoginFailuresPerAccount = 5;
constexpr std::int64_t kLoginFailuresPerAddress = 20;
constexpr UnixTime kLoginWindow = 15 * 60;
// Reset mails: per account and per address, within an hour; the temporary password lasts as long.
constexpr std::int64_t kResetsPerAccount = 3;
constexpr std::int64_t kResetsPerAddress = 10;
constexpr UnixTime kResetWindow = 60 * 60;
constexpr UnixTime kSignUpWindow = 60 * 60;

// One '@' with text on both sides, nothing that could end a mail header's address or start another.
bool plausibleEmail(const std::string& email) {
    // Text of three characters with '@' in the middle passes: at is 1, and at + 1 is 2, below the
    // size of 3. With '@' first, at is 0 and it fails; with '@' last, at + 1 equals the size and
    // it fails.
    const std::size_t at = email.find('@');
    const bool oneAt = at != std::string::npos && at > 0 && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos;
    return oneAt && std::none_of(email.begin(), email.end(), [](char c) {
               return c == ' ' || c == '<' || c == '>' || c == ',' || c == ';' || c == '"' || c == '\\' || c == '(' || c == ')';
           });
}

// A refusal for asking too often. The status is 200, as for other answers meant for the player to
// read; 400 is kept for bodies whose fields cannot be read. The outcome is what tells it from an
// ordinary failure.
Reply limited(const std::string& error) {
    Reply reply = Handlers::failure(200, error);
    reply.outcome = Outcome::limited;
    return reply;
}

// Returns the reason for a refusal, or "" when the password will do. The upper bound is not
// checked here, because the handlers pass kMaxPassword when they open the field.
std::string checkPassword(const std::string& password) {
    if (password.size() < kMinPassword) return "The password needs at least " + std::to_string(kMinPassword) + " characters";
    return {};
}

}  // namespace

// Runs work on the hash pool, so that slow password hashing does not hold up the calling thread.
// The callback is shared because either the queued work or the refusal below answers with it: when
// submit returns false, the caller still gets a reply.
void Handlers::onHashPool(ReplyCallback done, std::function<void(ReplyCallback&)> work) {
    auto shared = std::make_shared<ReplyCallback>(std::move(done));
    if (hashPool_->submit([shared, work = std::move(work)] { work(*shared); })) return;
    (*shared)(limited("The service is busy; please try again in a moment"));
}

std::size_t Handlers::hashesWaiting() const { return hashPool_->waiting(); }

// Asks the store to count one attempt against all the limits and reports a refusal to
// settings_.limitHit, when that is set. Only the part before the first ':' is passed on, so
// "login-uid:someone" is reported as "login-uid" and the user id stays out of it. The name is that
// of the first limit in the list, whichever one was reached.
Result<bool> Handlers::takeAttempts(const std::vector<Limit>& limits, UnixTime at) {
    auto allowed = store_.takeAttempts(limits, at);
    if (allowed.ok() && !allowed.value && settings_.limitHit && !limits.empty()) {
        const std::string& subject = limits.front().subject;
        settings_.limitHit(std::string_view(subject).substr(0, subject.find(':')));
    }
    return allowed;
}

// Signs a player up. The checks that need neither store nor hashing come first and answer at once;
// counting the attempt, hashing and adding are left to the pool.
void Handlers::account(const RequestBody& body, const std::string& client, ReplyCallback done) {
    NewAccount account;
    std::string password;
    std::string error;
    if (!body.text("name", account.name, kMaxProfileText, error) || !opened(body, "email", account.email, kMaxEmail, error) ||
        !opened(body, "uid", account.uid, kMaxUserName, error) || !opened(body, "pass", password, kMaxPassword, error) ||
        !body.integer("type", account.type, 0, 1000, error))
        return done(failure(400, error));
    if (const std::string fault = folding::userIdFault(account.uid); !fault.empty()) return done(failure(200, fault));
    if (!plausibleEmail(account.email)) return done(failure(200, "That e-mail address does not look right"));
    if (const std::string weak = checkPassword(password); !weak.empty()) return done(failure(200, weak));
    // The work may run after this call has returned, so it captures copies of its values and not
    // the references. It also holds this, so the handlers have to outlive the queued work.
    onHashPool(std::move(done), [this, account, password, client](ReplyCallback& reply) mutable {
        // One time serves both takeAttempts and returnAttempt, so the attempt given back is the
        // one that was taken.
        const UnixTime t = now();
        const std::string subject = "signup-addr:" + client;
        const auto allowed = takeAttempts({Limit{subject, settings_.signUpsPerHour, kSignUpWindow}}, t);
        if (!allowed.ok()) return reply(storeFailure("count new accounts", allowed.detail));
        if (!allowed.value) return reply(limited("Too many new accounts from your address; please try again later"));
        Reply answer = addAccount(account, password);
        // Only accounts made count: a taken id costs the player nothing.
        if (answer.outcome != Outcome::success) store_.returnAttempt(subject, t);
        reply(std::move(answer));
    });
}

// No lookup goes before the insert: the store's answer to addAccount decides whether the user id
// or e-mail address is taken. The password is hashed once, ahead of the loop, so another try costs
// no second hash.
Reply Handlers::addAccount(NewAccount account, const std::string& password) {
    account.passHash = secrets::hashPassword(password);
    if (account.passHash.empty()) return storeFailure("hash a password", "out of memory");
    account.createdAt = now();
    // Only a clash of the random ids is worth another try, with two fresh ones. A taken user id or
    // address would clash again, so those answers leave the loop at once, as does any other store
    // failure.
    for (int attempt = 0; attempt < 3; ++attempt) {
        account.privateId = secrets::randomHex(kIdBytes);
        account.publicId = secrets::randomHex(kIdBytes);
        const auto added = store_.addAccount(account);
        if (added.ok()) return ReplyWriter::success();
        if (added.code == StoreCode::duplicateUid) return failure(200, "This user id is taken");
        if (added.code == StoreCode::duplicateEmail) return failure(200, "This e-mail address has an account already");
        if (added.code != StoreCode::duplicateKey) return storeFailure("add an account", added.detail);
    }
    return storeFailure("add an account", "no unused id after three tries");
}

// Opens the sealed fields here and leaves the rest to checkLogin on the pool, since each login
// checks two hashes.
void Handlers::login(const RequestBody& body, const std::string& client, ReplyCallback done) {
    std::string uid;
    std::string password;
    std::string error;
    if (!opened(body, "uid", uid, kMaxUserName, error) || !opened(body, "pass", password, kMaxPassword, error))
        return done(failure(400, error));
    onHashPool(std::move(done), [this, uid, password, client](ReplyCallback& reply) {
        reply(checkLogin(uid, password, client));
    });
}

Reply Handlers::checkLogin(const std::string& uid, const std::string& password, const std::string& client) {
    // The attempt is counted before the password is checked, so that no number of requests at
    // once gets more checks than the limit.
    const UnixTime t = now();
    // Folded, so that spellings of the id that fold alike share one count and cannot each have
    // five tries.
    const std::string accountSubject = "login-uid:" + folding::fold(uid);
    const std::string addressSubject = "login-addr:" + client;
    const auto allowed = takeAttempts(
        {Limit{accountSubject, kLoginFailuresPerAccount, kLoginWindow}, Limit{addressSubject, kLoginFailuresPerAddress, kLoginWindow}}, t);
    if (!allowed.ok()) return storeFailure("count failed logins", allowed.detail);
    if (!allowed.value) return limited("Too many failed logins; please try again in a few minutes");

    const auto found = store_.accountByUid(uid);
    // An id that is not found is no error here: it goes on through the same checks as a wrong
    // password and gets the same reply.
    if (!found.ok() && found.code != StoreCode::notFound) return storeFailure("find an account", found.detail);
    // Two checks whatever the account holds, so that the time tells neither whether the id
    // exists nor whether a mailed password is pending.
    const Account* const account = found.ok() ? &found.value : nullptr;
    // A mailed password counts only while its expiry lies after t; at the very second of expiry it
    // is over.
    const bool resetPending = account != nullptr && !account->resetHash.empty() && account->resetExpires > t;
    // verifyPassword stands left of && on purpose. With the account test first, a missing account
    // would skip the hash and answer sooner. The test is still needed, so that a match with
    // dummyHash_ never counts as a login. The next check keeps the same order for the same reason.
    const bool passwordRight = secrets::verifyPassword(account != nullptr ? account->passHash : dummyHash_, password) &&
                               account != nullptr;
    const bool temporaryRight = secrets::verifyPassword(resetPending ? account->resetHash : dummyHash_, password) && resetPending;
    if (!passwordRight && !temporaryRight) {
        Reply wrong = ReplyWriter().text("valid", "no").text("pid", "").done();
        wrong.outcome = Outcome::denied;
        return wrong;
    }
    if (passwordRight) {
        // Logging in with the password ends any mailed one: whoever asked for it is not its owner.
        std::string hash = account->passHash;
        if (secrets::needsRehash(hash)) {
            // When hashing fails, the old hash stays in use and the login still goes through.
            if (std::string fresh = secrets::hashPassword(password); !fresh.empty()) hash = std::move(fresh);
        }
        // Written only when there is a new hash or a mailed password to drop. The result is not
        // looked at, because the password was right whether or not this is saved.
        if (hash != account->passHash || !account->resetHash.empty()) store_.setPasswords(account->privateId, hash, "", 0);
    } else if (!store_.setPasswords(account->privateId, account->resetHash, "", 0).ok()) {
        // The mailed temporary password, used once, becomes the password; unsaved, it is not a login.
        return storeFailure("keep a new password", "");
    }
    // The account's failures are wiped, but the address gets back only the attempt this login
    // took. With 19 failures on the address and this login as the 20th, 19 remain, so logging in
    // to one account does not clear the guesses made at others from the same address.
    store_.clearAttempts(accountSubject);
    store_.returnAttempt(addressSubject, t);
    return ReplyWriter().text("valid", "yes").text("pid", account->privateId).done();
}

// Mails a temporary password and keeps its hash beside the current one; checkLogin accepts either
// until the hour is over.
void Handlers::pwdreset(const RequestBody& body, const std::string& client, ReplyCallback done) {
    std::string email;
    std::string error;
    if (!opened(body, "email", email, kMaxEmail, error)) return done(failure(400, error));
    onHashPool(std::move(done), [this, email, client](ReplyCallback& reply) {
        const UnixTime t = now();
        // Nothing here gives an attempt back, so every request that gets through counts, also one
        // for an address without an account.
        const auto allowed = takeAttempts({Limit{"reset-addr:" + client, kResetsPerAddress, kResetWindow},
                                                  Limit{"reset-mail:" + folding::fold(email), kResetsPerAccount, kResetWindow}},
                                                 t);
        if (!allowed.ok()) return reply(storeFailure("count reset mails", allowed.detail));
        if (!allowed.value) return reply(limited("Too many password mails asked for; please try again later"));
        const auto found = store_.accountByEmail(email);
        if (!found.ok() && found.code != StoreCode::notFound) return reply(storeFailure("find an account", found.detail));
        // The old password keeps working: whoever knows the address cannot lock the owner out.
        // Ten characters, because the game's password boxes take no more; with the login limits and
        // its hour of life, 49^10 (56 bits) is out of a guesser's reach. Hashed also for an address
        // without an account, which answers the same, so that neither the reply nor its time tells.
        const std::string temporary = secrets::randomPassword(protocol::limits::kTemporaryPassword);
        const std::string hash = secrets::hashPassword(temporary);
        if (hash.empty()) return reply(storeFailure("hash a password", "out of memory"));
        if (!found.ok()) return reply(ReplyWriter::success());
        // There is room for one mailed hash, so a second request replaces the first and only the
        // latest mail works. The expiry is t plus 3600 seconds, the same length as the window for
        // counting.
        const auto saved = store_.setPasswords(found.value.privateId, found.value.passHash, hash, t + kResetWindow);
        if (!saved.ok()) return reply(storeFailure("keep a temporary password", saved.detail));
        const std::string text = "Hello " + found.value.name +
                                 ",\r\n\r\nsomeone asked for a new password for the Zentu Account \"" + found.value.uid +
                                 "\".\r\nLog in within one hour with this temporary password:\r\n\r\n    " + temporary +
                                 "\r\n\r\nIt replaces your password when you use it. If you did not ask for it, "
                                 "ignore this mail: your password stays as it is.";
        // Sent after the hash is saved, so a mail that arrives holds a password the store already
        // knows. It goes to the address kept with the account, not to the text that was typed.
        // When sending fails, the saved hash stays until it expires or is replaced.
        if (!mailer_.send(found.value.email, "Your Zorbolt password", text))
            return reply(failure(200, "The password mail could not be sent; please try again later"));
        reply(ReplyWriter::success());
    });
}

// Answers on the calling thread, as nothing is hashed. The pid is the private id that a successful
// login returns.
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

// Replaces name, e-mail address, city and country together, so the client has to send all of them,
// changed or not.
void Handlers::updateprofile(const RequestBody& body, const std::string& /*client*/, ReplyCallback done) {
    std::string pid;
    std::string password;
    ProfileUpdate update;
    std::string error;
    if (!body.text("name", update.name, kMaxProfileText, error) || !opened(body, "email", update.email, kMaxEmail, error) ||
        !body.text("pid", pid, kMaxId, error) || !opened(body, "pass", password, kMaxPassword, error) ||
        !body.text("city", update.city, kMaxProfileText, error) || !body.text("cont", update.country, kMaxProfileText, error))
        return done(failure(400, error));
    if (pid.empty()) return done(failure(200, "Log in to change your profile"));
    if (!plausibleEmail(update.email)) return done(failure(200, "That e-mail address does not look right"));
    // An empty password means no change: passHash stays unset and the pool is not needed. This
    // fits profile(), which sends "pass" back empty, so a form returned as it came leaves the
    // password alone.
    if (password.empty()) return done(changeProfile(pid, update));
    if (const std::string weak = checkPassword(password); !weak.empty()) return done(failure(200, weak));
    // The lambda is mutable because it sets passHash in its own copy of update.
    onHashPool(std::move(done), [this, pid, update, password](ReplyCallback& reply) mutable {
        update.passHash = secrets::hashPassword(password);
        if (update.passHash->empty()) return reply(storeFailure("hash a password", "out of memory"));
        reply(changeProfile(pid, update));
    });
}

// Shared by both paths of updateprofile, on the calling thread or on the pool. The two expected
// refusals are picked out by code before the general test, which would otherwise report them as
// store failures.
Reply Handlers::changeProfile(const std::string& pid, const ProfileUpdate& update) {
    const auto changed = store_.updateProfile(pid, update);
    if (changed.code == StoreCode::notFound) return failure(200, "No such account");
    if (changed.code == StoreCode::duplicateEmail) return failure(200, "This e-mail address has an account already");
    if (!changed.ok()) return storeFailure("change a profile", changed.detail);
    return ReplyWriter::success();
}

}  // namespace service
