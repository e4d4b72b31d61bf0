// The settings supplied with the build that the game itself needs: the two key texts of the
// account cipher (LoginDialog::modulus and LoginDialog::delement) and whether the platform has
// a social page for the social button. The host fills them from its configuration before
// launch; nothing is compiled in, and neither key text is ever logged.
// Depends on the standard library only.
#pragma once

#include <string>

struct BuildSettings {
    std::string modulus;   // 88 Base64 characters (64 bytes)
    std::string delement;  // 88 Base64 characters (64 bytes)
    // False where the social button would open nothing: the menus then leave it out.
    bool bSocialPage = true;

    static BuildSettings& instance() {
        static BuildSettings settings;
        return settings;
    }
};
