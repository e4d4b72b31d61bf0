// One frame of a scene of 2,000 or 20,000 sprites (groups of 100) through the director's frame
// loop, update only (no renderer): with every sprite running a repeated action (moves with a
// call-back, spins, breathing scales, frame animations) against two references measured in
// the same run at the same size: the same tree with no actions, and the same changes written by
// hand from one per-frame update. Each of the three runs in a worker process of its own and they
// take turns in short batches (bench/support/Workers.h); the counters are the ratios of the
// median times per frame, and of the instructions per frame counted by callgrind (goal for
// vs_by_hand: at most 3 at 2,000 sprites, at most 4 at 20,000, in both).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/Workers.h"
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

// The scene of one mode and size, built in the process that runs it.
void buildScene(Mode mode, int sprites) {
    static long long calls = 0;
    setLogEchoPriority(LogPriority::Error);
    preparePictures();
    Director& director = Director::instance();
    director.reset();
    HandScene* scene = HandScene::create();
    for (int g = 0; g < sprites / kPerGroup; ++g) {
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
}

constexpr int kSizes[] = {2000, 20000};
constexpr Mode kModes[] = {Mode::Empty, Mode::ByHand, Mode::Actions};

// Every mode at every size, in the order kSizes × kModes.
const std::vector<bench::Variant>& variants() {
    static const std::vector<bench::Variant> all = [] {
        std::vector<bench::Variant> v;
        for (const int sprites : kSizes)
            for (const Mode mode : kModes)
                v.push_back({[mode, sprites] { buildScene(mode, sprites); },
                             [](long frames) {
                                 for (long i = 0; i < frames; ++i) Director::instance().mainLoop();
                             }});
        return v;
    }();
    return all;
}

std::vector<bench::Variant> atSize(std::int64_t sprites) {
    const std::size_t first = sprites == kSizes[0] ? 0 : std::size(kModes);
    return {variants().begin() + first, variants().begin() + first + std::size(kModes)};
}

void report(benchmark::State& state, const std::vector<double>& perFrame, const char* unit) {
    if (perFrame.size() != 3) {
        state.SkipWithError("a worker failed");
        return;
    }
    state.counters[std::string("no_actions_") + unit] = perFrame[0];
    state.counters[std::string("by_hand_") + unit] = perFrame[1];
    state.counters[std::string("with_actions_") + unit] = perFrame[2];
    state.counters["vs_no_actions"] = perFrame[2] / perFrame[0];
    state.counters["vs_by_hand"] = perFrame[2] / perFrame[1];
}

void BM_FrameUpdate(benchmark::State& state) {
    for (auto _ : state) report(state, bench::interleaved(atSize(state.range(0)), 15, 20), "ns");
}

void BM_FrameUpdateInstructions(benchmark::State& state) {
    const std::size_t first = state.range(0) == kSizes[0] ? 0 : std::size(kModes);
    for (auto _ : state) {
        std::vector<double> counts;
        for (std::size_t k = 0; k < std::size(kModes); ++k) {
            const auto one = bench::instructionsPerFrame(bench::thisProgram(), first + k, 20);
            if (!one) break;
            counts.push_back(*one);
        }
        report(state, counts, "instructions");
    }
}

}  // namespace

BENCHMARK(BM_FrameUpdate)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameUpdateInstructions)->Arg(2000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, variants()); }
