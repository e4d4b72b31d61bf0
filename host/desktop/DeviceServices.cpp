#include "host/desktop/DeviceServices.h"

#include <system_error>

#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"

namespace host {

std::string queryConsent(const std::string& fallback) {
    return engine::SettingsStore::instance().getString(kConsentKey, fallback);
}

std::string filesDirectory(const std::filesystem::path& dataDir) {
    const std::filesystem::path files = dataDir / "files";
    std::error_code error;
    std::filesystem::create_directories(files, error);
    if (error || !std::filesystem::is_directory(files, error)) {
        engine::logf(engine::LogPriority::Warn, "DeviceServices", "cannot make the files directory %s: %s",
                     files.c_str(), error ? error.message().c_str() : "not a directory");
        return {};
    }
    std::string path = files.string();
    if (path.back() != '/') path += '/';
    return path;
}

}  // namespace host
