// The demo player's frame and its report of heights.
#include "host/app/Autoplay.h"

#include <cstdio>

#include "game/shell/GameConfig.h"

namespace host {

void Autoplay::step() {
    pilot_.step();
    const auto& heights = pilot_.heights();
    for (; told_ < heights.size(); ++told_) {
        std::printf("run %zu: height %d\n", told_ + 1, heights[told_]);
        std::fflush(stdout);
    }
}

void Autoplay::tellRunningHeight() const {
    if (const std::optional<int> height = runningHeight())
        std::printf("run %zu (still climbing): height %d\n", told_ + 1, *height);
}

}  // namespace host
