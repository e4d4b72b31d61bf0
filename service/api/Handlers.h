// The service's requests: each endpoint's body checked member by member, carried out on the
// store, and answered with the members the game reads ("status" "success", or "failed" with
// an "error" for the player). Knows no SQL and no HTTP. Depends on the store, the mailer, the
// shared protocol (request table, reply conventions, account cipher) and libsodium.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "service/mail/Mailer.h"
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
};

class Handlers {
public:
    Handlers(Store& store, Mailer& mailer, HandlerSettings settings);

    // command is a tag of the request table; client the caller's address (for the limits).
    // Quick requests answer before this returns; slow work answers later from its own thread,
    // so the caller's thread is never held. body is read before this returns.
    void handle(std::string_view command, std::string_view body, const std::string& client, ReplyCallback done);

    static Reply failure(int httpStatus, const std::string& error);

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
    // False when the subject made limit attempts within the window.
    bool underLimit(const std::string& subject, std::int64_t limit, UnixTime window, bool& storeFailed);

    Store& store_;
    Mailer& mailer_;
    HandlerSettings settings_;
    std::string dummyHash_;  // verified against for unknown user ids, so they answer as slowly
};

}  // namespace service
