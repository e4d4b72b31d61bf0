// One drawn frame of the real game scene in the middle of a run (the background, the shaft's
// walls, huts, the runner, the head-up display and its labels), offscreen at 800 × 1280, drawn
// by the engine against the plain SDL program of bench/support/PlainFrame.h drawing the same
// picture from a dump of the scene. Both draw in turn in the same process; the ratio counter is
// engine ÷ plain (goal ≤ 1.1). differing_pixels_pct says how alike the two frames are.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/HeadlessGame.h"
#include "bench/support/PlainFrame.h"
#include "engine/backend/sdl/Display.h"
#include "engine/backend/sdl/SdlRenderer.h"
#include "engine/render/Fonts.h"
#include "game/gameplay/Autopilot.h"
#include "game/gameplay/HelloWorld.h"
#include "host/script/Dump.h"

namespace {

using namespace engine;

using bench::kDesign;
// Frames of play before the frame that is drawn: well into the first run, the bot climbing.
constexpr int kFramesIntoTheRun = 600;

struct Setup {
    Setup() {
        bench::freshEngine();
        Director& director = Director::instance();
        director.runWithScene(HelloWorld::scene());
        Autopilot bot(0, 7);
        for (int i = 0; i < kFramesIntoTheRun; ++i) {
            bot.step();
            director.mainLoop();
        }
        display = Display::openOffscreen();
        renderer = std::make_unique<SdlRenderer>(*display);
        rapidjson::Document dump;
        dump.Parse(host::dumpScene(director.runningScene(), {}).c_str());
        plain = std::make_unique<bench::PlainFrame>(display->renderer(), dump["scene"], kDesign.height);
        // Both once before timing: pictures and texts are loaded by then.
        differingPct = bench::differingPercent([this] { engineFrame(); }, *plain, [this] { return display->readCanvas(); });
    }
    void engineFrame() {
        renderer->drawScene(Director::instance().runningScene());
        SDL_RenderFlush(display->renderer());
    }
    std::unique_ptr<Display> display;
    std::unique_ptr<SdlRenderer> renderer;
    std::unique_ptr<bench::PlainFrame> plain;
    double differingPct = 0;
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_GameSceneEngineOverPlain(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Setup& s = setup();
    Clock::duration engineTime{}, plainTime{};
    // Both in turn, frame by frame, so machine noise hits them alike.
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s.engineFrame();
        const auto t1 = Clock::now();
        s.plain->draw();
        const auto t2 = Clock::now();
        engineTime += t1 - t0;
        plainTime += t2 - t1;
    }
    const double engineMs = std::chrono::duration<double, std::milli>(engineTime).count();
    const double plainMs = std::chrono::duration<double, std::milli>(plainTime).count();
    state.counters["engine_ms"] = engineMs / static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plainMs / static_cast<double>(state.iterations());
    state.counters["ratio"] = engineMs / plainMs;
    state.counters["plain_items"] = static_cast<double>(s.plain->itemCount());
    state.counters["differing_pixels_pct"] = s.differingPct;
}
BENCHMARK(BM_GameSceneEngineOverPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
