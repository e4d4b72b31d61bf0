// The service's secrets: unguessable identifiers, password hashes (Argon2id through libsodium)
// and a comparison whose time does not tell how much of a secret matched. Depends on libsodium.
#pragma once

#include <string>
#include <string_view>

namespace service::secrets {

// False when libsodium cannot start (no random source); call once before the rest.
bool initialise();

// bytes random bytes as lower-case hex.
std::string randomHex(std::size_t bytes);
// A temporary password of length characters that are easy to read back from a mail.
std::string randomPassword(std::size_t length);

// The Argon2id string of the password; "" when hashing failed (out of memory).
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);
// True when the hash was made with other parameters than hashPassword uses now.
bool needsRehash(const std::string& hash);

// Equal texts, in time independent of where they differ (and of their lengths).
bool constantTimeEquals(std::string_view a, std::string_view b);

}  // namespace service::secrets
