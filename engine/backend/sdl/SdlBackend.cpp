// Wiring of the desktop backend's parts to the director and the audio engine.
#include "engine/backend/sdl/SdlBackend.h"

#include <SDL2/SDL_error.h>

#include "engine/app/Director.h"
#include "engine/backend/sdl/MixerAudio.h"
#include "engine/platform/Audio.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

// Input is mapped through the director's view, so its frame must be the window; a game that
// sets its design resolution later finds this view and keeps it.
void frameTheView(const Display& display) {
    Director& director = Director::instance();
    if (!director.view()) director.setView(View::create("Zorbolt", display.viewport().size));
    director.view()->setFrameSize(display.viewport().size);
}

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::openWindow(const WindowOptions& options) {
    std::unique_ptr<Display> display = Display::openWindow(options);
    if (!display) return nullptr;
    Audio::instance().setBackend(std::make_unique<MixerAudio>());
    return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(display), true));
}

std::unique_ptr<SdlBackend> SdlBackend::openHeadless() {
    std::unique_ptr<Display> display = Display::openOffscreen();
    if (!display) return nullptr;
    return std::unique_ptr<SdlBackend>(new SdlBackend(std::move(display), false));
}

SdlBackend::SdlBackend(std::unique_ptr<Display> display, bool ownsAudio)
    : display_(std::move(display)),
      renderer_(std::make_unique<SdlRenderer>(*display_)),
      pump_(*display_),
      ownsAudio_(ownsAudio) {
    frameTheView(*display_);
}

SdlBackend::~SdlBackend() {
    if (ownsAudio_) Audio::instance().setBackend(nullptr);
}

PumpResult SdlBackend::pumpEvents() {
    if (!isWindow()) return {};
    PumpResult result = pump_.pump();
    if (result.graphicsReset) renewDisplay();
    if (result.exposed) mustShow_ = true;
    return result;
}

// The renderer's textures go first, while the SDL renderer they belong to still exists.
void SdlBackend::renewDisplay() {
    renderer_.reset();
    if (!display_->renew()) logf(LogPriority::Error, "SdlBackend", "the window could not be made again: %s", SDL_GetError());
    renderer_ = std::make_unique<SdlRenderer>(*display_);
    frameTheView(*display_);
}

void SdlBackend::drawRunningScene() { renderer_->drawScene(Director::instance().runningScene()); }

// A still screen costs no drawing and no showing, a changed one only the parts that changed;
// the window is drawn and shown whole again when the desktop lost its pixels (which also may have
// given the window new ones).
void SdlBackend::presentFrame() {
    if (!isWindow()) return;
    if (mustShow_) renderer_->forgetLastFrame();
    if (renderer_->drawSceneIfChanged(Director::instance().runningScene())) display_->presentParts(renderer_->drawnParts());
    mustShow_ = false;
#ifndef __EMSCRIPTEN__  // the browser's animation frames pace its loop
    pacer_.wait(Director::instance().animationInterval());
#endif
}

// A window's screenshot is drawn at the design size too, not blown up from a small window.
bool SdlBackend::screenshot(const std::string& path, std::string& error) {
    display_->setDesignCanvas(true);
    drawRunningScene();
    const bool saved = display_->saveScreenshot(path, error);
    display_->setDesignCanvas(false);
    return saved;
}

}  // namespace engine
