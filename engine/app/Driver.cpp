// Input goes where the director says it may: nowhere during a transition or after the end.
#include "engine/app/Driver.h"

#include "engine/app/Director.h"
#include "engine/input/EventDispatcher.h"

namespace engine::driver {

void advance(long long frames) {
    for (long long i = 0; i < frames; ++i) Director::instance().mainLoop();
}

void touchBegin(Vec2 point, int id) { EventDispatcher::instance().touchBegan(Director::instance().inputScene(), id, point); }
void touchMove(Vec2 point, int id) { EventDispatcher::instance().touchMoved(id, point); }
void touchEnd(Vec2 point, int id) { EventDispatcher::instance().touchEnded(id, point); }
void touchCancel(Vec2 point, int id) { EventDispatcher::instance().touchCancelled(id, point); }

void keyDown(int keyCode) { EventDispatcher::instance().keyPressed(Director::instance().inputScene(), keyCode); }
void keyUp(int keyCode) { EventDispatcher::instance().keyReleased(Director::instance().inputScene(), keyCode); }

}  // namespace engine::driver
