// The bodies of the game's requests as it sends them, for tests that speak to a service in
// this process or to the program. Depends on the request writer and the account cipher.
#pragma once

#include <string>

#include "protocol/AccountCipher.h"
#include "support/RequestJson.h"
#include "support/TestSetup.h"

namespace servicetest {

inline std::string sealed(const std::string& plain) { return protocol::AccountCipher::encrypt(plain, kModulus, kDelement); }

inline std::string devkeyBody() { return RequestJson().text("game", kGame).str(); }

inline std::string backupBody(const std::string& did, const std::string& name, double score, const std::string& data = "",
                              const std::string& city = "Lyon") {
    return RequestJson()
        .text("game", kGame)
        .text("did", did)
        .text("name", name)
        .text("city", city)
        .text("cont", "France")
        .text("data", data)
        .number("scr", score)
        .str();
}

inline std::string topscoresBody(const std::string& report, const std::string& did, int cat, int count = 10, int asc = 0) {
    return RequestJson()
        .text("game", kGame)
        .text("report", report)
        .text("did", did)
        .integer("count", count)
        .integer("asc", asc)
        .integer("cat", cat)
        .str();
}

inline std::string signUpBody(const std::string& uid, const std::string& password, const std::string& email,
                              const std::string& name) {
    return RequestJson()
        .text("name", name)
        .text("email", sealed(email))
        .text("uid", sealed(uid))
        .text("pass", sealed(password))
        .integer("type", 1)
        .str();
}

inline std::string loginBody(const std::string& uid, const std::string& password) {
    return RequestJson().text("uid", sealed(uid)).text("pass", sealed(password)).str();
}

}  // namespace servicetest
