// The frame-interval cap of the windowed loop.
#include "engine/backend/sdl/FramePacer.h"

#include <SDL2/SDL.h>

namespace engine {

FramePacer::FramePacer()
    : last_(SDL_GetPerformanceCounter()), frequency_(static_cast<double>(SDL_GetPerformanceFrequency())) {}

void FramePacer::reset() { last_ = SDL_GetPerformanceCounter(); }

double FramePacer::wait(double interval) {
    auto elapsed = [&] { return static_cast<double>(SDL_GetPerformanceCounter() - last_) / frequency_; };
    // Sleep in whole milliseconds while far from the deadline, then spin the last one out.
    for (double left = interval - elapsed(); left > 0.002; left = interval - elapsed())
        SDL_Delay(static_cast<Uint32>((left - 0.001) * 1000));
    while (elapsed() < interval) {
    }
    const double passed = elapsed();
    last_ = SDL_GetPerformanceCounter();
    return passed;
}

}  // namespace engine
