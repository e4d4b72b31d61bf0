// One line "x y width height fullscreen", written whole through a temporary file.
#include "engine/backend/sdl/WindowState.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/platform/Log.h"

namespace engine {

WindowOptions loadWindowState(const std::string& path, WindowOptions defaults) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return defaults;
    std::istringstream fields(line);
    int x = 0, y = 0, width = 0, height = 0, fullscreen = 0;
    std::string rest;
    if (!(fields >> x >> y >> width >> height >> fullscreen) || (fields >> rest) || fullscreen < 0 || fullscreen > 1)
        return defaults;
    // Display::openWindow still checks the size and that the place is on a display.
    WindowOptions state = defaults;
    state.x = x;
    state.y = y;
    state.width = width;
    state.height = height;
    state.fullscreen = fullscreen == 1;
    return state;
}

bool saveWindowState(const std::string& path, const WindowOptions& state) {
    if (!state.x || !state.y) return false;
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        // Like everything in the data directory, the player's alone.
        std::error_code ignored;
        std::filesystem::permissions(temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ignored);
        out << *state.x << ' ' << *state.y << ' ' << state.width << ' ' << state.height << ' '
            << (state.fullscreen ? 1 : 0) << '\n';
        if (!out.flush()) {
            logf(LogPriority::Warn, "Display", "cannot write %s", temporary.c_str());
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) logf(LogPriority::Warn, "Display", "cannot write %s: %s", path.c_str(), error.message().c_str());
    return !error;
}

}  // namespace engine
