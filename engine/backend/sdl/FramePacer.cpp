// The frame-interval cap of the windowed loop.
#include "engine/backend/sdl/FramePacer.h"

#include <SDL2/SDL.h>

#include <cmath>

namespace engine {

FramePacer::FramePacer()
    : last_(SDL_GetPerformanceCounter()), frequency_(static_cast<double>(SDL_GetPerformanceFrequency())) {}

void FramePacer::reset() { last_ = SDL_GetPerformanceCounter(); }

double FramePacer::wait(double interval) {
    auto elapsed = [&] { return static_cast<double>(SDL_GetPerformanceCounter() - last_) / frequency_; };
    // Slept out to the nearest millisecond, never spun: a frame shown half a millisecond early
    // or late is not seen, a core kept busy waiting is.
    if (const double left = interval - elapsed(); left >= 0.0005)
        SDL_Delay(static_cast<Uint32>(std::lround(left * 1000)));
    const double passed = elapsed();
    last_ = SDL_GetPerformanceCounter();
    return passed;
}

}  // namespace engine
