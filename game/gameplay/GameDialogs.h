// TEMPORARY: stands in for the pause and game-over dialogs (ExitLayer) until they land; it
// only resumes and restarts. Goes away as soon as ExitLayer is merged.
#pragma once

#include "game/screenkit/GraphicsBase.h"

class HelloWorld;

namespace gamedialogs {
GraphicsBase* pauseScreen(HelloWorld* game);
GraphicsBase* gameOverScreen(HelloWorld* game);
}  // namespace gamedialogs
