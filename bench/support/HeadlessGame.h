// What the benchmarks that play the real game share: a fresh headless engine on the packaged
// pictures, as the program sets it up, without the journal. Depends on the engine's Director,
// View, Files, Journal, Log and Random.
#pragma once

#include "engine/app/Director.h"
#include "engine/app/View.h"
#include "engine/platform/Files.h"
#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"

namespace bench {

constexpr engine::Size kDesign{800, 1280};

inline void freshEngine() {
    using namespace engine;
    setLogEchoPriority(LogPriority::Error);
    Director& director = Director::instance();
    director.reset();
    View* view = View::create("Zorbolt bench", kDesign);
    view->setDesignResolutionSize(kDesign, ResolutionPolicy::ExactFit);
    director.setView(view);
    Files::instance().setAssetRoot(ZORBOLT_ASSET_DIR);
    Files::instance().setSearchPaths({"gfx"});
    Journal::instance().setEnabled(false);
    Random::instance().seed(42);
}

}  // namespace bench
