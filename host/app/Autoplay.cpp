// The demo player's frame and its report of heights.
#include "host/app/Autoplay.h"

#include <cstdio>

namespace host {

void Autoplay::step() {
    pilot_.step();
    const auto& heights = pilot_.heights();
    for (; told_ < heights.size(); ++told_) {
        std::printf("run %zu: height %d\n", told_ + 1, heights[told_]);
        std::fflush(stdout);
    }
}

}  // namespace host
