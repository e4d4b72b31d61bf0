// The desktop backend in one piece for the host: a window (with SDL_mixer audio, input and a
// paced frame loop) or a headless offscreen canvas, each drawing the running scene and taking
// screenshots. Depends on Display, SdlRenderer, EventPump, FramePacer, MixerAudio, Director.
#pragma once

#include <memory>
#include <string>

#include "engine/backend/sdl/Display.h"
#include "engine/backend/sdl/EventPump.h"
#include "engine/backend/sdl/FramePacer.h"
#include "engine/backend/sdl/SdlRenderer.h"

namespace engine {

class SdlBackend {
public:
    // A window, and the audio engine on SDL_mixer; null (logged) when there is no display.
    static std::unique_ptr<SdlBackend> openWindow(const WindowOptions& options = {});
    // The offscreen canvas only: no SDL video, no sound device (the audio engine stays silent).
    static std::unique_ptr<SdlBackend> openHeadless();
    // Gives the audio engine its silent backend back if it installed SDL_mixer.
    ~SdlBackend();
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    Display& display() { return *display_; }
    SdlRenderer& renderer() { return *renderer_; }
    bool isWindow() const { return display_->isWindow(); }

    // Window: every waiting event into the engine (nothing headless).
    PumpResult pumpEvents();
    // Window: draws the running scene and shows it, both only when the frame differs from the
    // last one (or the window must be shown again) and only where it does, then waits out the
    // rest of the frame interval.
    // Headless: nothing, frames are drawn only when a screenshot asks for one.
    void presentFrame();
    // Draws the running scene at the design size and writes it as an 800 × 1280 PNG.
    bool screenshot(const std::string& path, std::string& error);

private:
    SdlBackend(std::unique_ptr<Display> display, bool ownsAudio);
    void drawRunningScene();
    void renewDisplay();

    // The renderer and the pump refer to the display, so it is declared first and goes last.
    std::unique_ptr<Display> display_;
    std::unique_ptr<SdlRenderer> renderer_;
    EventPump pump_;
    FramePacer pacer_;
    bool ownsAudio_;
    bool mustShow_ = true;  // the window lost what it showed (uncovered, resized)
};

}  // namespace engine
