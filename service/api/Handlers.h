// The service's requests: each endpoint's body checked member by member, carried out on the
// store, and answered with the members the game reads ("status" "success", or "failed" with
// an "error" for the player). Knows no SQL and no HTTP. Depends on the store, the mailer, the
// shared protocol (request table, reply conventions, account cipher) and libsodium.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "service/mail/Mailer.h"
#include "service/secrets/HashPool.h"
#include "service/store/Store.h"

namespace service {

class RequestBody;

// What the game makes of a reply, for the request's log line and the counts kept of them.
enum class Outcome {
    success,
    failed,    // the request was understood and could not be done (a taken id, no backup, a store fault)
    denied,    // a wrong password
    limited,   // refused by a limit before any work was done
    rejected,  // malformed, unauthorised, or asked of a path or method the service does not serve
};
const char* outcomeName(Outcome outcome);

struct Reply {
    int httpStatus = 200;
    std::string body;
    Outcome outcome = Outcome::failed;
};

// Where a request's reply goes: called exactly once, from whichever thread finished the work.
using ReplyCallback = std::function<void(Reply)>;

struct HandlerSettings {
    std::string keyModulus;  // the account cipher's key texts
    std::string keyDelement;
    std::function<std::chrono::system_clock::time_point()> clock;
    std::function<void(const std::string&)> log;
    std::vector<std::string> games{"zorbo"};  // the game names served; any other is refused
    unsigned hashThreads = 0;                 // the password-hash pool; 0: HashPool's default
    std::size_t hashQueue = 64;               // hashes waiting beyond it answer "try again"
    std::int64_t signUpsPerHour = 5;          // new accounts per client address
    std::int64_t devicesPerHour = 20;         // new device keys per client address
    // Whether the operator banned this client address or device key (the request's "did", "" without one).
    std::function<bool(const std::string& client, std::string_view deviceKey)> refused;
    // A limit refused a request; its kind is the limit's subject prefix ("login-uid", ...).
    std::function<void(std::string_view kind)> limitHit;
};

class Handlers {
public:
    Handlers(Store& store, Mailer& mailer, HandlerSettings settings);

    // command is a tag of the request table; client the caller's address (for the limits).
    // Quick requests answer before this returns; slow work answers later from its own thread,
    // so the caller's thread is never held. body is read before this returns.
    void handle(std::string_view command, std::string_view body, const std::string& client, ReplyCallback done);

    static Reply failure(int httpStatus, const std::string& error);
    // Password hashes and checks waiting for a thread of the hash pool.
    std::size_t hashesWaiting() const;

    // Every request has this shape: its checked body, the caller's address, where its reply goes.
    using Member = void (Handlers::*)(const RequestBody& body, const std::string& client, ReplyCallback done);

private:
    void devkey(const RequestBody& body, const std::string& client, ReplyCallback done);
    void backup(const RequestBody& body, const std::string& client, ReplyCallback done);
    void activate(const RequestBody& body, const std::string& client, ReplyCallback done);
    void restore(const RequestBody& body, const std::string& client, ReplyCallback done);
    void topscores(const RequestBody& body, const std::string& client, ReplyCallback done);
    void account(const RequestBody& body, const std::string& client, ReplyCallback done);
    void login(const RequestBody& body, const std::string& client, ReplyCallback done);
    void pwdreset(const RequestBody& body, const std::string& client, ReplyCallback done);
    void profile(const RequestBody& body, const std::string& client, ReplyCallback done);
    void updateprofile(const RequestBody& body, const std::string& client, ReplyCallback done);

    // Opens a ciphered member; "" (as sent for an empty Encrypt result) opens to "".
    bool opened(const RequestBody& body, const char* name, std::string& out, std::size_t maxPlainBytes,
                std::string& error) const;
    std::string seal(const std::string& plain) const;
    Reply storeFailure(const char* what, const std::string& detail);
    // For answers that may come after these handlers are gone (the store's writer draining).
    static Reply storeFailure(const std::function<void(const std::string&)>& log, const char* what, const std::string& detail);
    UnixTime now() const;
    // The "game" member, when it names a game this service serves.
    bool servedGame(const RequestBody& body, std::string& game, std::string& error) const;
    // Runs work on the hash pool, which answers; a full pool answers "try again" at once.
    void onHashPool(ReplyCallback done, std::function<void(ReplyCallback&)> work);
    // The store's takeAttempts; a refusal is counted (limitHit) under the kind of the first
    // limit, the part of its subject before ':'.
    Result<bool> takeAttempts(const std::vector<Limit>& limits, UnixTime at);
    // The halves of the requests that run on the hash pool.
    Reply addAccount(NewAccount account, const std::string& password);
    Reply checkLogin(const std::string& uid, const std::string& password, const std::string& client);
    Reply changeProfile(const std::string& pid, const ProfileUpdate& update);

    Store& store_;
    Mailer& mailer_;
    HandlerSettings settings_;
    std::string dummyHash_;  // verified against where no hash is kept, so that every login takes as long
    std::unique_ptr<HashPool> hashPool_;  // last: it finishes its queue while the rest still stands
};

}  // namespace service
