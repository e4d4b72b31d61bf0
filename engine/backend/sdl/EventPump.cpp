// SDL events into the engine's touch, key and text input.
#include "engine/backend/sdl/EventPump.h"

#include "engine/app/Director.h"
#include "engine/app/Driver.h"
#include "engine/scene/Scene.h"
#include "engine/input/EventDispatcher.h"
#include "engine/widgets/EditBox.h"

namespace engine {

PumpResult EventPump::pump() {
    PumpResult result;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle(event, result);
    return result;
}

EventPump::~EventPump() {
    for (const auto& [id, controller] : controllers_) SDL_GameControllerClose(controller);
}

Vec2 EventPump::toDesign(float windowX, float windowY) const {
    // The view maps frame pixels to design units; its frame is the part of the window the
    // canvas shows in as it is now (all of it, or the letterboxed middle in full screen).
    const Rect shown = display_.viewport();
    if (View* view = Director::instance().view(); view && view->frameSize() != shown.size)
        view->setFrameSize(shown.size);
    return Director::instance().convertToDesign({windowX - shown.minX(), windowY - shown.minY()});
}

void EventPump::handle(const SDL_Event& event, PumpResult& result) {
    switch (event.type) {
    case SDL_QUIT: result.quitRequested = true; break;
    case SDL_MOUSEBUTTONDOWN:
        // Touch screens also send mouse events; their fingers arrive below.
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT || mouseDown_) break;
        mouseDown_ = true;
        mouseAt_ = toDesign(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        driver::touchBegin(mouseAt_, kMouseTouch);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) break;
        mouseAt_ = toDesign(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
        driver::touchMove(mouseAt_, kMouseTouch);
        break;
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
        mouseDown_ = false;
        mouseAt_ = toDesign(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
        driver::touchEnd(mouseAt_, kMouseTouch);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const Size window = display_.windowSize();
        const Vec2 at = toDesign(event.tfinger.x * window.width, event.tfinger.y * window.height);
        const auto known = fingers_.find(event.tfinger.fingerId);
        if (event.type == SDL_FINGERDOWN) {
            if (known != fingers_.end()) break;
            const int id = nextFinger_++;
            fingers_.emplace(event.tfinger.fingerId, id);
            fingerAt_[id] = at;
            driver::touchBegin(at, id);
        } else if (known != fingers_.end()) {
            const int id = known->second;
            fingerAt_[id] = at;
            if (event.type == SDL_FINGERMOTION) {
                driver::touchMove(at, id);
            } else {
                fingers_.erase(known);
                fingerAt_.erase(id);
                driver::touchEnd(at, id);
            }
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: key(event.key); break;
    case SDL_CONTROLLERDEVICEADDED: controllerAdded(event.cdevice.which); break;
    case SDL_CONTROLLERDEVICEREMOVED: controllerRemoved(event.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: controllerButton(event.cbutton); break;
    case SDL_TEXTINPUT:
        if (EditBox* box = EditBox::focused()) box->typeText(event.text.text);
        break;
    case SDL_WINDOWEVENT: window(event.window, result); break;
    case SDL_RENDER_DEVICE_RESET: result.graphicsReset = result.exposed = true; break;
    // The canvas texture kept nothing, so a frame drawn only in parts into it would show them alone.
    case SDL_RENDER_TARGETS_RESET: result.exposed = true; break;
    case SDL_APP_WILLENTERBACKGROUND:
        minimised_ = true;
        setBackground(true, result);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        minimised_ = false;
        setBackground(unfocused_, result);
        break;
    default: break;
    }
}

void EventPump::key(const SDL_KeyboardEvent& event) {
    const SDL_Keycode code = event.keysym.sym;
    const bool down = event.type == SDL_KEYDOWN;
    // The desktop's own full-screen keys; the game never sees them.
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    if (code == SDLK_F11 || (alt && (code == SDLK_RETURN || code == SDLK_KP_ENTER))) {
        if (down && !event.repeat) display_.setFullscreen(!display_.isFullscreen());
        return;
    }
    EditBox* box = EditBox::focused();
    if (box && down) {
        if (code == SDLK_BACKSPACE) {
            box->deleteBackward();
            return;
        }
        if (code == SDLK_RETURN || code == SDLK_KP_ENTER) {
            box->pressReturn();
            return;
        }
    }
    if (code == SDLK_TAB) {
        if (down) {
            if (Scene* scene = Director::instance().runningScene())
                EditBox::moveFocus(*scene, (event.keysym.mod & KMOD_SHIFT) != 0);
        }
        return;
    }
    // Space and Enter reach the engine as its own keys (the game leaps on them); a held
    // key's repeats do not.
    if (code == SDLK_SPACE || code == SDLK_RETURN || code == SDLK_KP_ENTER) {
        if (event.repeat) return;
        const int engineKey = code == SDLK_SPACE ? kKeySpace : kKeyEnter;
        if (down) driver::keyDown(engineKey);
        else driver::keyUp(engineKey);
        return;
    }
    if (code != SDLK_ESCAPE && code != SDLK_BACKSPACE && code != SDLK_AC_BACK) return;
    if (down) {
        if (event.repeat || backDown_) return;
        backDown_ = true;
        driver::keyDown(kKeyBack);
    } else if (backDown_) {
        // Only a back key that went down here comes up: Backspace that edited text does not.
        backDown_ = false;
        driver::keyUp(kKeyBack);
    }
}

// The south face button is Enter (a leap in a run, "play" on the menu, "again" after a run),
// east and Back are the back key, and Start is the pause key.
void EventPump::controllerButton(const SDL_ControllerButtonEvent& event) {
    int engineKey = 0;
    switch (event.button) {
    case SDL_CONTROLLER_BUTTON_A: engineKey = kKeyEnter; break;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: engineKey = kKeyBack; break;
    case SDL_CONTROLLER_BUTTON_START: engineKey = kKeyStart; break;
    default: return;
    }
    if (event.type == SDL_CONTROLLERBUTTONDOWN) driver::keyDown(engineKey);
    else driver::keyUp(engineKey);
}

// A controller present at start arrives here too, as SDL reports every one it finds.
void EventPump::controllerAdded(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    if (!controllers_.emplace(id, controller).second) SDL_GameControllerClose(controller);
}

void EventPump::controllerRemoved(SDL_JoystickID id) {
    if (const auto found = controllers_.find(id); found != controllers_.end()) {
        SDL_GameControllerClose(found->second);
        controllers_.erase(found);
    }
}

void EventPump::window(const SDL_WindowEvent& event, PumpResult& result) {
    if (event.event == SDL_WINDOWEVENT_EXPOSED || event.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
        event.event == SDL_WINDOWEVENT_SHOWN || event.event == SDL_WINDOWEVENT_RESTORED ||
        event.event == SDL_WINDOWEVENT_MAXIMIZED)
        result.exposed = true;
    switch (event.event) {
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_HIDDEN: minimised_ = true; break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_MAXIMIZED: minimised_ = false; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: unfocused_ = true; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: unfocused_ = false; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (View* view = Director::instance().view()) view->setFrameSize(display_.viewport().size);
        return;
    default: return;
    }
    setBackground(minimised_ || unfocused_, result);
}

void EventPump::setBackground(bool background, PumpResult& result) {
    if (background == background_) return;
    background_ = background;
    if (background) cancelTouches();
    result.appEvents.push_back(background ? AppEvent::Background : AppEvent::Foreground);
}

// A finger or button held while the window goes away never comes up here.
void EventPump::cancelTouches() {
    if (mouseDown_) driver::touchCancel(mouseAt_, kMouseTouch);
    mouseDown_ = false;
    for (const auto& [id, at] : fingerAt_) driver::touchCancel(at, id);
    fingers_.clear();
    fingerAt_.clear();
    backDown_ = false;
}

}  // namespace engine
