// Simulated frames per wall-clock second, headless with no renderer: the game scene played by
// the demo player (hazards, pickups, contacts, the height label, deaths, game overs and
// restarts), against the same run with the text layout of the scene's labels skipped (their
// font made missing, so a new height is stored but not measured): the simulation's own floor.
// Both runs play the same frames (same seeds), each in a worker process of its own, taking turns
// in short batches (bench/support/Workers.h); the benchmark reports both rates from the median
// batches, time_vs_text_skipped (time per frame ÷ the floor's; goal ≤ 1.3), the goal of at least
// 2,000,000 frames a second as frames_vs_goal, and the same ratio in instructions per frame
// counted by callgrind.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/HeadlessGame.h"
#include "bench/support/Workers.h"
#include "engine/nodes/Label.h"
#include "engine/scene/Scene.h"
#include "game/gameplay/Autopilot.h"
#include "game/gameplay/HelloWorld.h"

using namespace engine;

namespace {

constexpr double kGoalFramesPerSecond = 2'000'000;

void skipTextLayout(Node* node) {
    if (auto* label = dynamic_cast<Label*>(node)) label->setFontName("");
    for (Node* child : node->children()) skipTextLayout(child);
}

// The game scene with the bot, in the worker that plays it.
std::unique_ptr<Autopilot>& bot() {
    static std::unique_ptr<Autopilot> playing;
    return playing;
}

bench::Variant play(bool withTextLayout) {
    return {[withTextLayout] {
                bench::freshEngine();
                Director::instance().runWithScene(HelloWorld::scene());
                Director::instance().mainLoop();
                if (!withTextLayout) skipTextLayout(Director::instance().runningScene());
                bot() = std::make_unique<Autopilot>(0.1f, 7);
            },
            [](long frames) {
                for (long i = 0; i < frames; ++i) {
                    bot()->step();
                    Director::instance().mainLoop();
                }
            }};
}

// The floor first, then the game as it is.
const std::vector<bench::Variant>& variants() {
    static const std::vector<bench::Variant> both{play(false), play(true)};
    return both;
}

void BM_GameSceneWithBot(benchmark::State& state) {
    for (auto _ : state) {
        const std::vector<double> ns = bench::interleaved(variants(), 15, 50);
        if (ns.size() != 2) {
            state.SkipWithError("a worker failed");
            return;
        }
        const double rate = 1e9 / ns[1];
        state.counters["frames_per_s"] = rate;
        state.counters["text_skipped_frames_per_s"] = 1e9 / ns[0];
        state.counters["time_vs_text_skipped"] = ns[1] / ns[0];
        state.counters["frames_vs_goal"] = rate / kGoalFramesPerSecond;
        const auto floor = bench::instructionsPerFrame(bench::thisProgram(), 0, 20000);
        const auto game = bench::instructionsPerFrame(bench::thisProgram(), 1, 20000);
        if (floor && game) {
            state.counters["instructions_per_frame"] = *game;
            state.counters["instructions_vs_text_skipped"] = *game / *floor;
        }
    }
}

}  // namespace

BENCHMARK(BM_GameSceneWithBot)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, variants()); }
