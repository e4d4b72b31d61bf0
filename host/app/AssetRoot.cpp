// Asset root look-up.
#include "host/app/AssetRoot.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace host {

std::string findAssetRoot(const std::string& programPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A program started by name from PATH (as a desktop launcher starts it) has no folder in
    // argv[0]; the kernel knows where it really is.
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec || program.empty()) program = fs::weakly_canonical(fs::path(programPath), ec);
    fs::path dir = program.parent_path();
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("ZORBOLT_ASSETS"); env && *env) candidates.emplace_back(env);
    candidates.push_back(dir / "assets");
    // Installed: PREFIX/games/zorbolt with its assets in PREFIX/share/zorbolt.
    candidates.push_back(dir / ".." / "share" / "zorbolt");
#ifdef ZORBOLT_ASSET_DIR
    candidates.emplace_back(ZORBOLT_ASSET_DIR);
#endif
    for (const fs::path& candidate : candidates) {
        // A real asset root has the pictures folder; a stray "assets" directory does not count.
        if (fs::is_directory(candidate / "gfx", ec)) return fs::weakly_canonical(candidate, ec).string();
    }
    return {};
}

}  // namespace host
