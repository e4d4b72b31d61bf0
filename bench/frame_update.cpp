// One frame of a scene of 2,000 or 20,000 sprites (groups of 100) through the director's frame
// loop, update only (no renderer): with every sprite running a repeated action (moves with a
// call-back, spins, breathing scales, frame animations) against two references measured in
// the same run at the same size: the same tree with no actions, and the same changes written by
// hand from one per-frame update. Counters give the ratios of the time per frame (goal for
// vs_by_hand: at most 3 at 2,000 sprites, at most 4 at 20,000).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "engine/actions/Animate.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/Composite.h"
#include "engine/actions/Motion.h"
#include "engine/app/Director.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Files.h"
#include "engine/platform/Log.h"
#include "engine/scene/Scene.h"

using namespace engine;

namespace {

constexpr int kPerGroup = 100;
const std::vector<std::string> kFrames = {"f1.png", "f2.png", "f3.png", "f4.png"};

enum class Mode { Empty, ByHand, Actions };

// Four tiny pictures in a scratch directory for the frame animations.
void preparePictures() {
    static const std::filesystem::path dir = std::filesystem::temp_directory_path() / "zorbolt-bench-frames";
    std::filesystem::create_directories(dir);
    for (const std::string& name : kFrames) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
        if (!surface) continue;
        IMG_SavePNG(surface, (dir / name).c_str());
        SDL_FreeSurface(surface);
    }
    Files::instance().setAssetRoot(dir.string());
    Files::instance().setSearchPaths({});
}

// The scene's per-frame update changes every sprite the way the actions would.
class HandScene : public Scene {
public:
    static HandScene* create() {
        auto* scene = new HandScene();
        scene->init();
        scene->autorelease();
        return scene;
    }
    std::vector<Sprite*> sprites;
    void update(float dt) override {
        time_ += dt;
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            Sprite* s = sprites[i];
            switch (i % 4) {
                case 0: s->setPosition(s->position() + Vec2(dt * 80, 0)); break;
                case 1: s->setRotation(s->rotation() + dt * 360 / 0.22f); break;
                case 2: s->setScale(s->scaleX() * (1 + dt * 0.08f)); break;
                default: s->setImage(kFrames[static_cast<std::size_t>(time_ / 0.04) % kFrames.size()]); break;
            }
        }
    }

private:
    double time_ = 0;
};

void runActions(Sprite* sprite, int i, long long& calls) {
    switch (i % 4) {
        case 0: {
            MoveBy* move = MoveBy::create(0.5f, {40, 0});
            sprite->runAction(RepeatForever::create(
                Sequence::create({move, move->reverse(), CallFunc::create([&calls] { ++calls; })})));
            break;
        }
        case 1: sprite->runAction(RepeatForever::create(RotateBy::create(0.22f, 360))); break;
        case 2: {
            ScaleBy* grow = ScaleBy::create(1.0f, 1.08f);
            sprite->runAction(RepeatForever::create(Sequence::create({grow, grow->reverse()})));
            break;
        }
        default:
            sprite->runAction(RepeatForever::create(Animate::create(Animation::create(kFrames, 0.04f, true))));
            break;
    }
}

// The references' time per frame, by mode and sprite count.
double& referenceNs(Mode mode, std::int64_t sprites) {
    static std::map<std::pair<Mode, std::int64_t>, double> times;
    return times[{mode, sprites}];
}

void frameLoop(benchmark::State& state, Mode mode) {
    const std::int64_t sprites = state.range(0);
    const int groups = static_cast<int>(sprites / kPerGroup);
    setLogEchoPriority(LogPriority::Error);
    preparePictures();
    Director& director = Director::instance();
    director.reset();
    HandScene* scene = HandScene::create();
    long long calls = 0;
    for (int g = 0; g < groups; ++g) {
        Node* group = Node::create();
        scene->addChild(group);
        for (int k = 0; k < kPerGroup; ++k) {
            Sprite* sprite = Sprite::create(kFrames[0]);
            sprite->setPosition(static_cast<float>(k * 8), static_cast<float>(g * 64));
            group->addChild(sprite);
            const int i = g * kPerGroup + k;
            if (mode == Mode::Actions) runActions(sprite, i, calls);
            if (mode == Mode::ByHand) scene->sprites.push_back(sprite);
        }
    }
    if (mode == Mode::ByHand) scene->scheduleUpdate();
    director.runWithScene(scene);
    director.mainLoop();  // the scene enters

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) director.mainLoop();
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                      static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * sprites);
    if (mode != Mode::Actions) {
        referenceNs(mode, sprites) = ns;
    } else {
        if (const double empty = referenceNs(Mode::Empty, sprites); empty > 0) state.counters["vs_no_actions"] = ns / empty;
        if (const double byHand = referenceNs(Mode::ByHand, sprites); byHand > 0) state.counters["vs_by_hand"] = ns / byHand;
        state.counters["callbacks"] = static_cast<double>(calls);
    }
    director.reset();
}

void BM_FrameNoActions(benchmark::State& state) { frameLoop(state, Mode::Empty); }
void BM_FrameChangesByHand(benchmark::State& state) { frameLoop(state, Mode::ByHand); }
void BM_FrameWithActions(benchmark::State& state) { frameLoop(state, Mode::Actions); }

}  // namespace

// The references first: the last one reports the ratios against them.
BENCHMARK(BM_FrameNoActions)->Unit(benchmark::kMicrosecond)->Arg(2000)->Arg(20000);
BENCHMARK(BM_FrameChangesByHand)->Unit(benchmark::kMicrosecond)->Arg(2000)->Arg(20000);
BENCHMARK(BM_FrameWithActions)->Unit(benchmark::kMicrosecond)->Arg(2000)->Arg(20000);

BENCHMARK_MAIN();
