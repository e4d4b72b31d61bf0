// The demo player's frame and its report of heights.
#include "host/app/Autoplay.h"

#include <cstdio>

#include "engine/app/Director.h"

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
    const engine::Scene* scene = engine::Director::instance().runningScene();
    if (!scene || scene->children().empty()) return;
    const auto* game = dynamic_cast<const HelloWorld*>(scene->children().front());
    if (game && !game->bStopped) std::printf("run %zu (still climbing): height %d\n", told_ + 1, game->nScore);
}

}  // namespace host
