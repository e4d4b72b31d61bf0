// Simulated frames per wall-clock second, headless with no renderer: the game scene played by
// the demo player (hazards, pickups, contacts, the height label, deaths, game overs and
// restarts) against the same engine running an empty scene, measured in the same run. The
// game benchmark reports both rates and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/app/Director.h"
#include "engine/app/View.h"
#include "engine/platform/Files.h"
#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/scene/Scene.h"
#include "game/gameplay/Autopilot.h"
#include "game/gameplay/HelloWorld.h"

using namespace engine;

namespace {

constexpr Size kDesign{800, 1280};

// A fresh headless engine on the packaged pictures, with the journal off.
void freshEngine() {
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

double& emptyRate() {
    static double rate = 0;
    return rate;
}

// Runs the frames of the benchmark loop; before each one, step (if any) has its turn.
template <class Step>
double framesPerSecond(benchmark::State& state, Step step) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        step();
        Director::instance().mainLoop();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = static_cast<double>(state.iterations()) / seconds;
    state.counters["frames_per_s"] = rate;
    return rate;
}

void BM_EmptyScene(benchmark::State& state) {
    freshEngine();
    Director::instance().runWithScene(Scene::create());
    Director::instance().mainLoop();
    emptyRate() = framesPerSecond(state, [] {});
    Director::instance().reset();
}

void BM_GameSceneWithBot(benchmark::State& state) {
    freshEngine();
    Director::instance().runWithScene(HelloWorld::scene());
    Director::instance().mainLoop();
    Autopilot bot(0.1f, 7);
    const double rate = framesPerSecond(state, [&bot] { bot.step(); });
    if (emptyRate() > 0) {
        state.counters["empty_frames_per_s"] = emptyRate();
        state.counters["vs_empty"] = rate / emptyRate();
    }
    state.counters["runs_ended"] = static_cast<double>(bot.heights().size());
    Director::instance().reset();
}

}  // namespace

// The reference first: the game benchmark reports the ratio against it.
BENCHMARK(BM_EmptyScene)->Unit(benchmark::kNanosecond)->MinTime(1.0);
BENCHMARK(BM_GameSceneWithBot)->Unit(benchmark::kNanosecond)->MinTime(3.0);

BENCHMARK_MAIN();
