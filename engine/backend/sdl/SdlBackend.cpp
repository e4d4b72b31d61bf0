// Wiring of the desktop backend's parts to the director and the audio engine.
#include "engine/backend/sdl/SdlBackend.h"

#include "engine/app/Director.h"
#include "engine/backend/sdl/MixerAudio.h"
#include "engine/platform/Audio.h"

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
    if (result.exposed) mustShow_ = true;
    return result;
}

void SdlBackend::drawRunningScene() { renderer_->drawScene(Director::instance().runningScene()); }

// A still screen costs no drawing and no showing; the window is shown again when the desktop
// lost its pixels.
void SdlBackend::presentFrame() {
    if (!isWindow()) return;
    const bool drawn = renderer_->drawSceneIfChanged(Director::instance().runningScene());
    if (drawn || mustShow_) display_->present();
    mustShow_ = false;
    pacer_.wait(Director::instance().animationInterval());
}

bool SdlBackend::screenshot(const std::string& path, std::string& error) {
    drawRunningScene();
    return display_->saveScreenshot(path, error);
}

}  // namespace engine
