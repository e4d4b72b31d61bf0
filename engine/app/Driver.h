// The deterministic driver the host and tests run the engine with: whole frames, and touches
// and keys injected in design units (scene coordinates, origin bottom-left, y up) into the
// running scene. Depends on Director and EventDispatcher.
#pragma once

#include "engine/base/Geometry.h"

namespace engine::driver {

// Runs the frame loop that many times (frames while the loop is stopped do nothing).
void advance(long long frames);

// One finger; id tells fingers apart when a caller needs more than one.
void touchBegin(Vec2 point, int id = 0);
void touchMove(Vec2 point, int id = 0);
void touchEnd(Vec2 point, int id = 0);
void touchCancel(Vec2 point, int id = 0);

void keyDown(int keyCode);
void keyUp(int keyCode);

}  // namespace engine::driver
