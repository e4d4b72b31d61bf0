// The service's requests: each endpoint's body checked member by member, carried out on the
// store, and answered with the members the game reads ("status" "success", or "failed" with
// an "error" for the player). Knows no SQL and no HTTP. Depends on the store, the mailer, the
// shared protocol (request table, reply conventions, account cipher) and libsodium.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "service/Mailer.h"
#include "service/store/Store.h"

namespace service {

class RequestBody;

struct Reply {
    int httpStatus = 200;
    std::string body;
    bool success = false;
};

struct HandlerSettings {
    std::string keyModulus;  // the account cipher's key texts
    std::string keyDelement;
    std::function<std::chrono::system_clock::time_point()> clock;
    std::function<void(const std::string&)> log;
};

class Handlers {
public:
    Handlers(Store& store, Mailer& mailer, HandlerSettings settings);

    // command is a tag of the request table; client the caller's address (for the login limits).
    Reply handle(std::string_view command, std::string_view body, const std::string& client);

    static Reply failure(int httpStatus, const std::string& error);

private:
    Reply devkey(const RequestBody& body);
    Reply backup(const RequestBody& body);
    Reply activate(const RequestBody& body);
    Reply restore(const RequestBody& body);
    Reply topscores(const RequestBody& body);
    Reply account(const RequestBody& body);
    Reply login(const RequestBody& body, const std::string& client);
    Reply pwdreset(const RequestBody& body, const std::string& client);
    Reply profile(const RequestBody& body);
    Reply updateprofile(const RequestBody& body);

    // Opens a ciphered member; "" (as sent for an empty Encrypt result) opens to "".
    bool opened(const RequestBody& body, const char* name, std::string& out, std::size_t maxPlainBytes,
                std::string& error) const;
    std::string seal(const std::string& plain) const;
    Reply storeFailure(const char* what, const std::string& detail);
    UnixTime now() const;
    // False when the subject made limit attempts within the window.
    bool underLimit(const std::string& subject, std::int64_t limit, UnixTime window, bool& storeFailed);

    Store& store_;
    Mailer& mailer_;
    HandlerSettings settings_;
    std::string dummyHash_;  // verified against for unknown user ids, so they answer as slowly
};

}  // namespace service
