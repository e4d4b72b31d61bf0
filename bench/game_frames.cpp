// Simulated frames per wall-clock second, headless with no renderer: the game scene played by
// the demo player (hazards, pickups, contacts, the height label, deaths, game overs and
// restarts), against the same run with the text layout of the scene's labels skipped (their
// font made missing, so a new height is stored but not measured): the simulation's own floor.
// Both runs play the same frames (same seeds); the game benchmark reports both rates,
// time_vs_text_skipped (time per frame ÷ the floor's; goal ≤ 1.3) and the goal of at least
// 2,000,000 frames a second as frames_vs_goal.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/support/HeadlessGame.h"
#include "engine/nodes/Label.h"
#include "engine/scene/Scene.h"
#include "game/gameplay/Autopilot.h"
#include "game/gameplay/HelloWorld.h"

using namespace engine;

namespace {

constexpr double kGoalFramesPerSecond = 2'000'000;

double& floorRate() {
    static double rate = 0;
    return rate;
}

void skipTextLayout(Node* node) {
    if (auto* label = dynamic_cast<Label*>(node)) label->setFontName("");
    for (Node* child : node->children()) skipTextLayout(child);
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

// Runs the game scene with the bot; returns its frames per second.
double playWithBot(benchmark::State& state, bool withTextLayout) {
    bench::freshEngine();
    Director::instance().runWithScene(HelloWorld::scene());
    Director::instance().mainLoop();
    if (!withTextLayout) skipTextLayout(Director::instance().runningScene());
    Autopilot bot(0.1f, 7);
    const double rate = framesPerSecond(state, [&bot] { bot.step(); });
    state.counters["runs_ended"] = static_cast<double>(bot.heights().size());
    Director::instance().reset();
    return rate;
}

void BM_GameSceneTextSkipped(benchmark::State& state) { floorRate() = playWithBot(state, false); }

void BM_GameSceneWithBot(benchmark::State& state) {
    const double rate = playWithBot(state, true);
    state.counters["frames_vs_goal"] = rate / kGoalFramesPerSecond;
    if (floorRate() > 0) {
        state.counters["text_skipped_frames_per_s"] = floorRate();
        state.counters["time_vs_text_skipped"] = floorRate() / rate;
    }
}

}  // namespace

// The reference first: the game benchmark reports the ratio against it.
BENCHMARK(BM_GameSceneTextSkipped)->Unit(benchmark::kNanosecond)->MinTime(3.0);
BENCHMARK(BM_GameSceneWithBot)->Unit(benchmark::kNanosecond)->MinTime(3.0);

BENCHMARK_MAIN();
