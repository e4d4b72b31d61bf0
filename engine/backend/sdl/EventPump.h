// The window's input for the engine: mouse and touch become touches in design coordinates,
// Escape and Backspace the back key (Backspace edits the focused edit box instead), typed text
// goes to the focused edit box, F11 and Alt+Enter switch full screen, game controllers (also
// plugged in later) press keys, and minimising or leaving the window is reported as the app
// going to the background. Depends on Display, Director, Driver, EditBox and SDL2.
#pragma once

#include <SDL2/SDL.h>

#include <map>
#include <vector>

#include "engine/backend/sdl/Display.h"

namespace engine {

enum class AppEvent { Background, Foreground };

struct PumpResult {
    bool quitRequested = false;
    // The window's pixels must be shown again: it was uncovered, resized or shown.
    bool exposed = false;
    // The graphics context lost every texture (SDL_RENDER_DEVICE_RESET): the renderer must be
    // made again.
    bool graphicsReset = false;
    // In the order they happened; the host turns them into Application calls.
    std::vector<AppEvent> appEvents;
};

class EventPump {
public:
    // Mouse touches use id 0, fingers ids from 1.
    static constexpr int kMouseTouch = 0;

    explicit EventPump(Display& display) : display_(display) {}
    ~EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    // Handles every waiting event.
    PumpResult pump();
    // Handles one event.
    void handle(const SDL_Event& event, PumpResult& result);

    bool inBackground() const { return background_; }

private:
    Vec2 toDesign(float windowX, float windowY) const;
    void key(const SDL_KeyboardEvent& event);
    void controllerButton(const SDL_ControllerButtonEvent& event);
    void controllerAdded(int deviceIndex);
    void controllerRemoved(SDL_JoystickID id);
    void window(const SDL_WindowEvent& event, PumpResult& result);
    void setBackground(bool background, PumpResult& result);
    void cancelTouches();

    Display& display_;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
    bool mouseDown_ = false;
    Vec2 mouseAt_;
    std::map<SDL_FingerID, int> fingers_;  // finger -> touch id
    std::map<int, Vec2> fingerAt_;
    int nextFinger_ = 1;
    bool backDown_ = false;
    bool minimised_ = false;
    bool unfocused_ = false;
    bool background_ = false;
};

}  // namespace engine
