// Keeps the account credential out of the clear in the settings store: sealed with
// AES-256-GCM under a random 96-bit nonce, with a 256-bit key kept apart from the store in
// a file only the user can read (mode 0600), made on first use. The host names the key file
// in its GameConfig before the record loads; until it does, nothing is sealed or opened.
// Depends on core/ (AES-256-GCM, Base64, private files), OpenSSL's random source and Log.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class PwdSeal {
public:
    PwdSeal() = delete;

    // Sealed values begin with this; anything else under "pwd" is a clear value of an
    // earlier install.
    static constexpr std::string_view kPrefix = "zpwd1:";

    // The text to store for plain ("" stays ""); nothing when no key can be had (logged).
    static std::optional<std::string> seal(std::string_view plain);
    // The plain text of a stored value. A clear value is given back as it is; a sealed one
    // that does not open (damaged, or its key missing or unreadable) gives nothing (logged).
    static std::optional<std::string> open(std::string_view stored);
    static bool isSealed(std::string_view stored) { return stored.starts_with(kPrefix); }
};
