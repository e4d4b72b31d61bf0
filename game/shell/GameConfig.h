// What a host hands the library before it launches the game, and what it may ask of the game
// while it runs, outside JNI. Every host (the desktop program, the browser's) fills the same
// plain struct from its own configuration; nothing in it is compiled in or ever logged.
// Depends on the standard library only.
#pragma once

#include <optional>
#include <string>

struct GameConfig {
    // The key that seals the stored account credential, kept apart from the settings store
    // (normally "pwd.key" in the data directory). Empty: no key, so nothing is sealed or opened.
    std::string sealKeyFile{};
    // The two key texts of the account cipher (LoginDialog::modulus and ::delement),
    // 88 Base64 characters (64 bytes) each.
    std::string modulus{};
    std::string delement{};
    // What javaInvoke::getHTTPRequestData frames a request with: the service's host name
    // ("scores.example.org") and the credential of its "ZentuAuth" header, Base64 of
    // "user:password". The desktop Java part frames its own requests from the same settings.
    std::string serviceHost{};
    std::string serviceCredential{};
    // False where the social button would open nothing: the menus then leave it out.
    bool socialPage = true;
    // Where a host opens the games' pages somewhere a player would not expect (the desktop's
    // web browser), the line the more-games list shows under its invitation; empty: none.
    std::string linkNote{};
};

// Replaces the whole configuration; a host calls it once before zorbolt_app_init.
void configureGame(GameConfig config);
const GameConfig& gameConfig();

// The height of the run being climbed, if the game screen is running one that has not ended.
std::optional<int> runningHeight();
