// The cost of one offscreen frame of a busy scene (a full-screen opaque background, 60 sprites
// turned and faded, 10 labels, 2 nine-slices) drawn by the engine, against the plain SDL program
// of bench/support/PlainFrame.h drawing the same scene from a dump of it, its own best way (each
// turned sprite one textured quad, the opaque background copied unblended, each text rendered
// once, a nine-slice as nine copies). Both run in the same process, in turn; the ratio counter is
// engine ÷ plain (goal ≤ 1.15); differing_pixels_pct says how alike the two frames are.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/PlainFrame.h"
#include "engine/app/Director.h"
#include "engine/backend/sdl/Display.h"
#include "engine/backend/sdl/SdlRenderer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/Sprite.h"
#include "engine/scene/Scene.h"
#include "host/script/Dump.h"

namespace {

// Pictures made for the run: three sprite pictures with alpha, one nine-slice source and a
// background without an alpha channel.
std::vector<std::string> makePictures() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zorbolt_bench_render";
    std::filesystem::create_directories(dir);
    std::vector<std::string> files;
    for (int k = 0; k < 4; ++k) {
        const int size = k == 3 ? 30 : 64;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
        auto* px = static_cast<Uint8*>(s->pixels);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                Uint8* p = px + y * s->pitch + x * 4;
                const float dx = x - size / 2.0f, dy = y - size / 2.0f;
                p[0] = static_cast<Uint8>(60 * k + x * 2);
                p[1] = static_cast<Uint8>(200 - y * 2);
                p[2] = static_cast<Uint8>(100 + 40 * k);
                p[3] = k == 3 || dx * dx + dy * dy < size * size / 4.0f ? 255 : 0;
            }
        const std::string file = (dir / ("bench_" + std::to_string(k) + ".png")).string();
        IMG_SavePNG(s, file.c_str());
        SDL_FreeSurface(s);
        files.push_back(file);
    }
    SDL_Surface* background = SDL_CreateRGBSurfaceWithFormat(0, 800, 1280, 24, SDL_PIXELFORMAT_RGB24);
    for (int y = 0; y < background->h; ++y)
        for (int x = 0; x < background->w; ++x) {
            Uint8* p = static_cast<Uint8*>(background->pixels) + y * background->pitch + x * 3;
            p[0] = static_cast<Uint8>(y / 6);
            p[1] = static_cast<Uint8>(120 + x / 8);
            p[2] = static_cast<Uint8>(200 - y / 8);
        }
    files.push_back((dir / "bench_background.png").string());
    IMG_SavePNG(background, files.back().c_str());
    SDL_FreeSurface(background);
    return files;
}

engine::Scene* busyScene(const std::vector<std::string>& pictures) {
    engine::Scene* scene = engine::Scene::create();
    engine::Sprite* background = engine::Sprite::create(pictures[4]);
    background->setPosition(400, 640);
    scene->addChild(background, -1);
    for (int i = 0; i < 60; ++i) {
        // Runs of ten sprites share a picture, as a game's layers tend to.
        engine::Sprite* s = engine::Sprite::create(pictures[(i / 10) % 3]);
        s->setPosition(40 + (i * 137) % 720, 40 + (i * 211) % 1200);
        s->setRotation(static_cast<float>((i * 37) % 360));
        s->setScale(1.0f + (i % 5) * 0.25f);
        s->setOpacity(static_cast<std::uint8_t>(120 + (i * 29) % 135));
        s->setFlippedX(i % 2 == 0);
        scene->addChild(s, i % 3);
    }
    for (int i = 0; i < 10; ++i) {
        engine::Label* l = engine::Label::create("Height " + std::to_string(1000 + i * 731), "Arial Bold", 28 + i,
                                                 {360, 60}, engine::TextHAlign::Center, engine::TextVAlign::Center);
        l->setPosition(400, 100 + i * 110);
        l->setColor({255, static_cast<std::uint8_t>(i * 25), 40});
        scene->addChild(l, 5);
    }
    for (int i = 0; i < 2; ++i) {
        engine::NineSlice* n = engine::NineSlice::create(pictures[3]);
        n->setPreferredSize({300, 200});
        n->setPosition(220 + i * 360, 640);
        scene->addChild(n, 4);
    }
    return scene;
}

struct Setup {
    Setup() {
        engine::View* view = engine::View::create("bench", {800, 1280});
        view->setDesignResolutionSize({800, 1280}, engine::ResolutionPolicy::ExactFit);
        engine::Director::instance().setView(view);
        display = engine::Display::openOffscreen();
        renderer = std::make_unique<engine::SdlRenderer>(*display);
        scene = busyScene(makePictures());
        rapidjson::Document dump;
        dump.Parse(host::dumpScene(scene.get(), {}).c_str());
        plain = std::make_unique<bench::PlainFrame>(display->renderer(), dump["scene"], 1280);
        differingPct = bench::differingPercent([this] { engineFrame(); }, *plain, [this] { return display->readCanvas(); });
    }
    void engineFrame() {
        renderer->drawScene(scene.get());
        SDL_RenderFlush(display->renderer());
    }
    std::unique_ptr<engine::Display> display;
    std::unique_ptr<engine::SdlRenderer> renderer;
    engine::RefPtr<engine::Scene> scene;
    std::unique_ptr<bench::PlainFrame> plain;
    double differingPct = 0;
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_EngineFrame(benchmark::State& state) {
    for (auto _ : state) setup().engineFrame();
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond);

void BM_PlainSdlFrame(benchmark::State& state) {
    for (auto _ : state) setup().plain->draw();
}
BENCHMARK(BM_PlainSdlFrame)->Unit(benchmark::kMillisecond);

// Both in turn, frame by frame, so machine noise hits them alike.
void BM_EngineOverPlain(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Clock::duration engineTime{}, plainTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        setup().engineFrame();
        const auto t1 = Clock::now();
        setup().plain->draw();
        const auto t2 = Clock::now();
        engineTime += t1 - t0;
        plainTime += t2 - t1;
    }
    const double engineMs = std::chrono::duration<double, std::milli>(engineTime).count();
    const double plainMs = std::chrono::duration<double, std::milli>(plainTime).count();
    state.counters["engine_ms"] = benchmark::Counter(engineMs / state.iterations());
    state.counters["plain_ms"] = benchmark::Counter(plainMs / state.iterations());
    state.counters["ratio"] = engineMs / plainMs;
    state.counters["plain_items"] = static_cast<double>(setup().plain->itemCount());
    state.counters["differing_pixels_pct"] = setup().differingPct;
}
BENCHMARK(BM_EngineOverPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
