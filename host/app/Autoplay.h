// --autoplay: the demo player plays every frame and the program tells the height of each run
// as it ends. Depends on the game's Autopilot.
#pragma once

#include <cstddef>

#include "game/gameplay/Autopilot.h"

namespace host {

class Autoplay {
public:
    // Before every frame.
    void step();
    // At the end: the height of the run still going, if one is.
    void tellRunningHeight() const;

private:
    Autopilot pilot_;
    std::size_t told_ = 0;
};

}  // namespace host
