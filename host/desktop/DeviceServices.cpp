/*
 * Answers the stored consent text and prepares the app's files directory.
 */
#include "host/desktop/DeviceServices.h"

#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "host/desktop/PrivateFolder.h"

namespace host {

std::string queryConsent(const std::string& fallback) {
    return engine::SettingsStore::instance().getString(kConsentKey, fallback);
}

std::string filesDirectory(const std::filesystem::path& dataDir) {
    const std::filesystem::path files = dataDir / "files";
    if (std::string error; !preparePrivateFolder(files, error)) {
        engine::logf(engine::LogPriority::Warn, "DeviceServices", "the files directory: %s", error.c_str());
        return {};
    }
    std::string path = files.string();
    // The path ends in "files" and so is never empty, which back() needs.
    if (path.back() != '/') path += '/';
    return path;
}

}  // namespace host
