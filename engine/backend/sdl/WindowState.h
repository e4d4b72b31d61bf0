// The window's place, size and full-screen state kept between launches in one small text
// file ("window.txt" in the data directory). Depends on Display (WindowOptions).
#pragma once

#include <string>

#include "engine/backend/sdl/Display.h"

namespace engine {

// The state written by saveWindowState, over defaults; a missing or unreadable file, or a
// line that does not read as one, gives the defaults (a default window, centred).
WindowOptions loadWindowState(const std::string& path, WindowOptions defaults = {});
// Writes the state; false (logged) when the file cannot be written.
bool saveWindowState(const std::string& path, const WindowOptions& state);

}  // namespace engine
