// The Java part's small device answers on the desktop: the consent text and the app's files
// directory. Depends on the engine's settings store and the log.
#pragma once

#include <filesystem>
#include <string>

namespace host {

// The settings-store key of the stored consent answer; the game's own keys never start with "desktop.".
inline constexpr const char* kConsentKey = "desktop.consent";

// "QueryConsent": the stored answer, or fallback (the configured default) while none is stored.
std::string queryConsent(const std::string& fallback);

// "getFileDir": DATA_DIR/files/ with its trailing '/', created (0700) when missing; "" (logged)
// when it cannot be made.
std::string filesDirectory(const std::filesystem::path& dataDir);

}  // namespace host
