// Keeps a windowed frame loop at most at the frame interval: vsync paces the frames that are
// shown where the driver has it; this timer paces the rest (no vsync, a software renderer, a
// screen faster than the interval, frames left undrawn because nothing changed).
// Depends on SDL2's performance counter.
#pragma once

#include <cstdint>

namespace engine {

class FramePacer {
public:
    FramePacer();
    // Sleeps until interval seconds have passed since the previous call; returns the seconds
    // that really passed (for the frame's delta).
    double wait(double interval);
    // Forgets the previous frame, so the next wait does not count time spent in the background.
    void reset();

private:
    std::uint64_t last_;
    double frequency_;
};

}  // namespace engine
