// The cost of one offscreen frame of a busy scene (a full-screen opaque background, 60 sprites
// turned and faded, 10 labels, 2 nine-slices) drawn by the engine, against plain SDL drawing the
// same textured quads from a prepared list (one SDL_RenderGeometry call per run of quads sharing
// a texture, as the engine batches; a picture without alpha in the canvas format, copied
// unblended where drawn at full opacity). Both run in the same process; the ratio counter is
// engine ÷ plain (goal ≤ 1.15). bench_game_scene_frame compares a real game frame with an SDL
// program that makes its own choices.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "engine/backend/sdl/Display.h"
#include "engine/backend/sdl/SdlRenderer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Fonts.h"
#include "engine/scene/Scene.h"

namespace {

using engine::Vec2;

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

// Records what the engine asks to draw, in canvas pixels, so plain SDL can replay it.
class Recorder final : public engine::Renderer {
public:
    struct Run {
        std::string picture;  // a file, or a label line as "font|size|text"
        bool text = false;
        bool fullOpacity = true;  // every quad of the run; an opaque picture is then copied unblended
        float pointSize = 0;
        std::string fontPath, line;
        std::vector<SDL_Vertex> vertices;
        std::vector<int> indices;
    };
    std::vector<Run> runs;

    void drawTriangles(engine::Texture& texture, std::span<const engine::Vertex> vertices, std::span<const int> indices,
                       const engine::Affine& toWorld, engine::Color3 color, float opacity) override {
        Run& run = runFor(texture.path(), false, alpha(opacity));
        add(run, vertices, indices, toWorld, {color.r, color.g, color.b, alpha(opacity)});
    }
    void drawText(const engine::TextBlock& block, const engine::Affine& toWorld, engine::Color3 color,
                  float opacity) override {
        for (const engine::TextLine& line : block.lines) {
            Run& run = runFor(block.fontPath + "|" + std::to_string(block.pointSize) + "|" + line.text, true,
                              alpha(opacity));
            run.fontPath = block.fontPath;
            run.pointSize = block.pointSize;
            run.line = line.text;
            const engine::Rect& b = line.box;
            const engine::Vertex quad[4] = {{{b.minX(), b.minY()}, {0, 1}}, {{b.maxX(), b.minY()}, {1, 1}},
                                            {{b.minX(), b.maxY()}, {0, 0}}, {{b.maxX(), b.maxY()}, {1, 0}}};
            static constexpr int kIndices[6] = {0, 1, 2, 2, 1, 3};
            add(run, quad, kIndices, toWorld, {color.r, color.g, color.b, alpha(opacity)});
        }
    }

private:
    static Uint8 alpha(float opacity) { return static_cast<Uint8>(std::lround(opacity * 255)); }
    Run& runFor(const std::string& picture, bool text, Uint8 alpha) {
        if (runs.empty() || runs.back().picture != picture || runs.back().fullOpacity != (alpha == 255))
            runs.push_back(Run{picture, text, alpha == 255, 0, "", "", {}, {}});
        return runs.back();
    }
    static void add(Run& run, std::span<const engine::Vertex> vertices, std::span<const int> indices,
                    const engine::Affine& toWorld, SDL_Color color) {
        const int base = static_cast<int>(run.vertices.size());
        for (const engine::Vertex& v : vertices) {
            const Vec2 p = toWorld.apply(v.position);
            run.vertices.push_back({{p.x, 1280 - p.y}, color, {v.uv.x, v.uv.y}});
        }
        for (int i : indices) run.indices.push_back(base + i);
    }
};

// The prepared list: SDL textures made once, then every frame is clear + one call per run.
class PlainFrame {
public:
    PlainFrame(SDL_Renderer* sdl, std::vector<Recorder::Run> runs) : sdl_(sdl), runs_(std::move(runs)) {
        for (const Recorder::Run& run : runs_) {
            if (textures_.contains(run.picture)) continue;
            SDL_Surface* s = run.text ? TTF_RenderUTF8_Blended(engine::Fonts::instance().open(run.fontPath, run.pointSize),
                                                               run.line.c_str(), SDL_Color{255, 255, 255, 255})
                                      : IMG_Load(run.picture.c_str());
            const bool opaque = s->format->Amask == 0 && !SDL_HasColorKey(s);
            if (opaque) {
                SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
                SDL_FreeSurface(s);
                s = converted;
            }
            SDL_Texture* t = SDL_CreateTextureFromSurface(sdl_, s);
            SDL_FreeSurface(s);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            textures_[run.picture] = {t, opaque};
        }
    }
    ~PlainFrame() {
        for (auto& [name, t] : textures_) SDL_DestroyTexture(t.first);
    }
    void draw() {
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        SDL_RenderClear(sdl_);
        for (const Recorder::Run& run : runs_) {
            const auto& [texture, opaque] = textures_[run.picture];
            SDL_SetTextureBlendMode(texture, opaque && run.fullOpacity ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_RenderGeometry(sdl_, texture, run.vertices.data(), static_cast<int>(run.vertices.size()),
                               run.indices.data(), static_cast<int>(run.indices.size()));
        }
        SDL_RenderFlush(sdl_);
    }

private:
    SDL_Renderer* sdl_;
    std::vector<Recorder::Run> runs_;
    std::map<std::string, std::pair<SDL_Texture*, bool>> textures_;  // and whether it is opaque
};

struct Setup {
    Setup() {
        engine::View* view = engine::View::create("bench", {800, 1280});
        view->setDesignResolutionSize({800, 1280}, engine::ResolutionPolicy::ExactFit);
        engine::Director::instance().setView(view);
        display = engine::Display::openOffscreen();
        renderer = std::make_unique<engine::SdlRenderer>(*display);
        scene = busyScene(makePictures());
        Recorder recorder;
        scene->visit(recorder, engine::Affine(), 1.0f);
        plain = std::make_unique<PlainFrame>(display->renderer(), std::move(recorder.runs));
    }
    void engineFrame() {
        renderer->drawScene(scene.get());
        SDL_RenderFlush(display->renderer());
    }
    std::unique_ptr<engine::Display> display;
    std::unique_ptr<engine::SdlRenderer> renderer;
    engine::RefPtr<engine::Scene> scene;
    std::unique_ptr<PlainFrame> plain;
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
}
BENCHMARK(BM_EngineOverPlain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
