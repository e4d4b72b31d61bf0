// One drawn frame of the real game scene in the middle of a run (the background, the shaft's
// walls, huts, the runner, the head-up display and its labels), offscreen at 800 × 1280, drawn
// by the engine against a plain SDL program written for the same picture: it is told only what
// a hand-written game would know (each picture or text, its place, turn, mirror and opacity,
// read from a dump of the scene) and draws it the best way SDL offers: pictures without alpha
// converted to the canvas format and copied unblended, one SDL_RenderCopy per picture, each text
// rendered once. Both draw in turn in the same process; the ratio counter is engine ÷ plain
// (goal ≤ 1.1). differing_pixels_pct says how alike the two frames are.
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

// What the plain program draws: a texture at a place, turned and mirrored, with a tint.
struct Item {
    SDL_Texture* texture;
    SDL_FRect where;
    double degrees;
    bool mirrored;
    SDL_Color tint;
};

// The plain SDL program: pictures and texts loaded once, then every frame is a clear and one
// copy per item.
class PlainFrame {
public:
    PlainFrame(SDL_Renderer* sdl, const rapidjson::Value& scene) : sdl_(sdl) { collect(scene, 0, 1, 1); }
    ~PlainFrame() {
        for (auto& [name, texture] : textures_) SDL_DestroyTexture(texture);
    }
    PlainFrame(const PlainFrame&) = delete;
    PlainFrame& operator=(const PlainFrame&) = delete;

    void draw() {
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        SDL_RenderClear(sdl_);
        for (const Item& item : items_) {
            SDL_SetTextureColorMod(item.texture, item.tint.r, item.tint.g, item.tint.b);
            SDL_SetTextureAlphaMod(item.texture, item.tint.a);
            if (item.degrees == 0 && !item.mirrored)
                SDL_RenderCopyF(sdl_, item.texture, nullptr, &item.where);
            else
                SDL_RenderCopyExF(sdl_, item.texture, nullptr, &item.where, item.degrees, nullptr,
                                  item.mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
        }
        SDL_RenderFlush(sdl_);
    }
    std::size_t itemCount() const { return items_.size(); }

private:
    SDL_Texture* picture(const std::string& path) {
        SDL_Texture*& texture = textures_[path];
        if (texture) return texture;
        SDL_Surface* loaded = IMG_Load(path.c_str());
        if (!loaded) return nullptr;
        const bool opaque = loaded->format->Amask == 0 && !SDL_HasColorKey(loaded);
        if (opaque) {
            SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(loaded);
            loaded = converted;
        }
        texture = SDL_CreateTextureFromSurface(sdl_, loaded);
        SDL_FreeSurface(loaded);
        SDL_SetTextureBlendMode(texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
        return texture;
    }
    SDL_Texture* text(const std::string& font, float size, const std::string& line, float& w, float& h) {
        TTF_Font* open = Fonts::instance().open(Fonts::instance().resolve(font), size);
        SDL_Surface* surface = open ? TTF_RenderUTF8_Blended(open, line.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr;
        if (!surface) return nullptr;
        SDL_Texture*& texture = textures_[font + "|" + std::to_string(size) + "|" + line];
        if (!texture) texture = SDL_CreateTextureFromSurface(sdl_, surface);
        w = static_cast<float>(surface->w);
        h = static_cast<float>(surface->h);
        SDL_FreeSurface(surface);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        return texture;
    }

    // Children below zero come before their parent, the rest after it, each in z order.
    void collect(const rapidjson::Value& node, double degrees, float scale, float opacity) {
        if (!node["visible"].GetBool()) return;
        degrees += node["rot"].GetDouble();
        scale *= node["sx"].GetFloat();
        opacity *= static_cast<float>(node["opacity"].GetInt()) / 255.0f;
        std::vector<const rapidjson::Value*> children;
        for (const auto& child : node["children"].GetArray()) children.push_back(&child);
        std::stable_sort(children.begin(), children.end(),
                         [](const auto* a, const auto* b) { return (*a)["z"].GetInt() < (*b)["z"].GetInt(); });
        auto child = children.begin();
        for (; child != children.end() && (**child)["z"].GetInt() < 0; ++child) collect(**child, degrees, scale, opacity);
        addItem(node, degrees, scale, opacity);
        for (; child != children.end(); ++child) collect(**child, degrees, scale, opacity);
    }
    void addItem(const rapidjson::Value& node, double degrees, float scale, float opacity) {
        const auto& box = node["bbox"];
        const float cx = (box[0].GetFloat() + box[2].GetFloat()) / 2;
        const float cy = kDesign.height - (box[1].GetFloat() + box[3].GetFloat()) / 2;
        const SDL_Color tint{static_cast<Uint8>(node["color"][0].GetInt()), static_cast<Uint8>(node["color"][1].GetInt()),
                             static_cast<Uint8>(node["color"][2].GetInt()), static_cast<Uint8>(std::lround(opacity * 255))};
        float w = node["w"].GetFloat() * scale, h = node["h"].GetFloat() * scale;
        SDL_Texture* texture = nullptr;
        if (node.HasMember("image") && node["image"].IsString() && node["image"].GetStringLength() > 0) {
            const std::string path = Files::instance().fullPathFor(node["image"].GetString());
            if (!path.empty()) texture = picture(path);
        } else if (node.HasMember("text") && node["text"].GetStringLength() > 0) {
            texture = text(node["font"].GetString(), node["size"].GetFloat(), node["text"].GetString(), w, h);
        }
        if (!texture || tint.a == 0) return;
        items_.push_back({texture, SDL_FRect{cx - w / 2, cy - h / 2, w, h}, degrees, node["flipX"].GetBool(), tint});
    }

    SDL_Renderer* sdl_;
    std::map<std::string, SDL_Texture*> textures_;
    std::vector<Item> items_;
};

long differingPixels(SDL_Surface* a, SDL_Surface* b) {
    long count = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* rowA = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a->pixels) + y * a->pitch);
        const auto* rowB = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x) count += rowA[x] != rowB[x];
    }
    return count;
}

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
        plain = std::make_unique<PlainFrame>(display->renderer(), dump["scene"]);
        // Both once before timing: pictures and texts are loaded by then.
        engineFrame();
        SDL_Surface* engineShot = display->readCanvas();
        plain->draw();
        SDL_Surface* plainShot = display->readCanvas();
        differingPct = 100.0 * static_cast<double>(differingPixels(engineShot, plainShot)) /
                       (kDesign.width * kDesign.height);
        SDL_FreeSurface(engineShot);
        SDL_FreeSurface(plainShot);
    }
    void engineFrame() {
        renderer->drawScene(Director::instance().runningScene());
        SDL_RenderFlush(display->renderer());
    }
    std::unique_ptr<Display> display;
    std::unique_ptr<SdlRenderer> renderer;
    std::unique_ptr<PlainFrame> plain;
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
