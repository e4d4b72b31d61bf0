// What the desktop game and its embedded service share: the service credential and the two key
// texts of the account cipher, made from the random source on first start and kept in one file
// that only the player can read. Depends on OpenSSL's random source, the shared account cipher
// (to check key texts) and DesktopConfig's file format.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// Never logged.
struct EmbeddedSecrets {
    std::string credential;   // Base64 of "zorbolt:<128 random bits as hex>"
    std::string keyModulus;   // 88 Base64 characters of 64 random bytes
    std::string keyDelement;  // the same

    // Reads the secrets file in folder, or makes the folder (0700) and a new file (0600) when the
    // file is missing or unusable. False with the reason in error when neither works.
    static bool loadOrMake(const std::filesystem::path& folder, EmbeddedSecrets& secrets, std::string& error);
    static std::filesystem::path fileIn(const std::filesystem::path& folder) { return folder / "secrets.conf"; }
};

}  // namespace host
