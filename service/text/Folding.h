// How user ids and e-mail addresses are compared: Unicode NFKC with case folding, so that
// "Alice", "alice" and fullwidth "ａｌｉｃｅ" are one account, and what a new user id may hold
// (nothing invisible, no direction controls, no blank at either end, one script of the three
// whose letters look alike). Depends on utf8proc.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace service::folding {

// NFKC, case folded, default-ignorable code points dropped; "" for text that is not UTF-8.
std::string fold(std::string_view text);

// Why a new user id cannot be taken; empty when it can.
std::string userIdFault(std::string_view uid);

// An account as stored before its keys were folded, oldest first.
struct StoredAccount {
    std::int64_t rowId = 0;
    std::string uid;
    std::string email;
    std::string uidKey;    // set by assignKeys
    std::string emailKey;
};

// Gives each account its folded keys. When an older account holds the same folded key, the
// younger one keeps its row with a key nobody can type (the key, a line break and its row id):
// it still logs in with its user id exactly as stored. Returns the user ids kept so.
std::vector<std::string> assignKeys(std::vector<StoredAccount>& accounts);

// The log's words for an account kept so.
std::string lookAlikeNotice(const std::string& uid);

}  // namespace service::folding
