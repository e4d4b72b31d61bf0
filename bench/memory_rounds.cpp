// Peak memory of the headless program and its growth over 500 rounds of menu → game → game over
// → menu. The game runs as `zorbolt --headless` runs it (the same session: offscreen backend
// that draws only for screenshots, settings store in a data directory, the record-mode Java
// part), driven by real taps: the menu's play button, the demo player (slipping often, so runs
// end by real contacts) and the game-over dialog's menu button. Resident memory, heap in use,
// live engine objects and cached textures are taken at the same moment of round 10 (the
// reference, once every screen has been seen) and of round 500. The program exits 1 when
// resident memory grew by 1 MiB or more, or live objects or cached textures grew at all, so it
// serves as a check too. Nothing is drawn, as headless: a frame drawn once a round would only
// show the text cache filling up, since it keeps lines for 120 drawn frames (2 s in a window).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "engine/app/Director.h"
#include "engine/base/Ref.h"
#include "engine/platform/Log.h"
#include "engine/render/Texture.h"
#include "engine/widgets/Menu.h"
#include "game/gameplay/Autopilot.h"
#include "game/gameplay/HelloWorld.h"
#include "game/menus/ExitLayer.h"
#include "game/menus/menuscene.h"
#include "host/app/GameSession.h"

namespace {

using engine::Director;
using host::GameSession;

constexpr int kWarmRounds = 10;
constexpr int kRounds = 500;
constexpr double kGrowthGoalBytes = 1 << 20;
// A run the bot has not lost in ten minutes of game time means the flow is stuck.
constexpr long long kMaxFramesPerStep = 60 * 600;
// How long a player looks at a screen before tapping its button.
constexpr long long kLookFrames = 30;

struct Memory {
    double residentBytes = 0;
    double heapBytes = 0;
    double liveObjects = 0;
    double textures = 0;
};

// A "VmRSS:"-style line of /proc/self/status, in bytes (the kernel's own figures, so that the
// peak is never below a current reading).
double statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string name; status >> name;) {
        double kib = 0;
        if (name == field && status >> kib) return kib * 1024;
        status.ignore(1 << 10, '\n');
    }
    return 0;
}

Memory measure() {
    return {statusBytes("VmRSS:"), static_cast<double>(mallinfo2().uordblks),
            static_cast<double>(engine::Ref::liveCount()),
            static_cast<double>(engine::TextureCache::instance().textureCount())};
}

// The first node of type T in the tree under node, depth first.
template <class T>
T* findNode(engine::Node* node) {
    if (auto* found = dynamic_cast<T*>(node)) return found;
    for (engine::Node* child : node->children())
        if (T* found = findNode<T>(child)) return found;
    return nullptr;
}

// The screen of type T taking input with no transition running, or null.
template <class T>
T* settledScreen() {
    Director& director = Director::instance();
    engine::Scene* scene = director.inputScene();
    if (!scene || director.transition()) return nullptr;
    return findNode<T>(scene);
}

// One run of the program, played round after round.
class Rounds {
public:
    explicit Rounds(GameSession& session) : session_(session) {}

    // Frames until ready() holds (false, with the reason, when it never does).
    bool waitFor(const char* what, const std::function<bool()>& ready, const std::function<void()>& beforeFrame = {}) {
        for (long long i = 0; i < kMaxFramesPerStep; ++i) {
            if (ready()) return true;
            if (beforeFrame) beforeFrame();
            session_.advanceFrames(1);
        }
        error_ = std::string("never reached: ") + what;
        return false;
    }

    // From a settled menu to the next settled menu.
    bool play() {
        session_.advanceFrames(kLookFrames);
        menuscene* menu = settledScreen<menuscene>();
        if (!menu) return fail("the menu is not showing");
        tap(*menu->playButton);
        if (!waitFor("the game scene", [] { return settledScreen<HelloWorld>() != nullptr; })) return false;

        Autopilot bot(0.5f, ++rounds_);
        const auto over = [] {
            const HelloWorld* game = settledScreen<HelloWorld>();
            return game && game->bStopped && game->bDialogShown;
        };
        if (!waitFor("game over", over, [&bot] { bot.step(); })) return false;
        heights_ += settledScreen<HelloWorld>()->nScore;

        session_.advanceFrames(kLookFrames);
        ExitLayer* dialog = findNode<ExitLayer>(settledScreen<HelloWorld>());
        if (!dialog || !dialog->menuButton) return fail("no game-over dialog");
        tap(*dialog->menuButton);
        return waitFor("the menu again", [] { return settledScreen<menuscene>() != nullptr; });
    }

    const std::string& error() const { return error_; }
    double meanHeight() const { return rounds_ ? static_cast<double>(heights_) / rounds_ : 0; }

private:
    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }
    void tap(const engine::MenuItemImage& button) {
        const engine::Rect box = button.worldBoundingBox();
        const float x = box.minX() + box.size.width / 2, y = box.minY() + box.size.height / 2;
        session_.touch(GameSession::TouchPhase::Began, x, y);
        session_.touch(GameSession::TouchPhase::Ended, x, y);
    }

    GameSession& session_;
    std::string error_;
    unsigned rounds_ = 0;
    long long heights_ = 0;
};

bool goalMet = true;

void BM_MemoryRounds(benchmark::State& state) {
    // The packaged assets of this source tree, unless told otherwise.
    setenv("ZORBOLT_ASSETS", ZORBOLT_ASSET_DIR, 0);
    engine::setLogEchoPriority(engine::LogPriority::Error);
    char pattern[] = "/tmp/zorbolt-bench-memory-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern) ? pattern : "";
    if (dir.empty()) {
        state.SkipWithError("cannot make a data directory");
        goalMet = false;
        return;
    }

    for (auto _ : state) {
        host::Options options;
        options.headless = true;
        options.bridge = host::BridgeMode::Record;
        options.consent = "0";  // straight to the splash and the menu
        options.dataDir = (dir / "data").string();
        options.seed = 42;
        std::string error;
        std::unique_ptr<GameSession> session = GameSession::open(options, "bench_memory_rounds", error);
        if (!session) {
            state.SkipWithError(error.c_str());
            goalMet = false;
            break;
        }
        Rounds rounds(*session);
        Memory warm, last;
        bool ok = rounds.waitFor("the first menu", [] { return settledScreen<menuscene>() != nullptr; });
        for (int round = 1; ok && round <= kRounds; ++round) {
            ok = rounds.play();
            if (round == kWarmRounds) warm = measure();
        }
        last = measure();
        if (!ok) {
            state.SkipWithError(rounds.error().c_str());
            goalMet = false;
            break;
        }
        const double growth = last.residentBytes - warm.residentBytes;
        state.counters["rounds"] = kRounds;
        state.counters["mean_height"] = rounds.meanHeight();
        const double peak = statusBytes("VmHWM:");
        state.counters["peak_rss_MiB"] = peak / (1 << 20);
        state.counters["peak_vs_round10"] = peak / warm.residentBytes;
        state.counters["rss_round10_MiB"] = warm.residentBytes / (1 << 20);
        state.counters["rss_round500_MiB"] = last.residentBytes / (1 << 20);
        state.counters["rss_growth_KiB"] = growth / 1024;
        state.counters["rss_round500_vs_round10"] = last.residentBytes / warm.residentBytes;
        state.counters["rss_growth_vs_goal"] = growth / kGrowthGoalBytes;
        state.counters["heap_growth_KiB"] = (last.heapBytes - warm.heapBytes) / 1024;
        state.counters["live_round10"] = warm.liveObjects;
        state.counters["live_growth"] = last.liveObjects - warm.liveObjects;
        state.counters["textures_round10"] = warm.textures;
        state.counters["textures_growth"] = last.textures - warm.textures;
        if (growth >= kGrowthGoalBytes || last.liveObjects > warm.liveObjects || last.textures > warm.textures) {
            goalMet = false;
            const auto whole = [](double v) { return std::to_string(std::llround(v)); };
            const std::string why = "memory grew over the rounds: resident " + whole(growth / 1024) + " KiB, heap " +
                                    whole((last.heapBytes - warm.heapBytes) / 1024) + " KiB, live objects " +
                                    whole(last.liveObjects - warm.liveObjects) + ", textures " +
                                    whole(last.textures - warm.textures);
            state.SkipWithError(why.c_str());
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_MemoryRounds)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!goalMet) std::fputs("memory_rounds: the growth goal was missed\n", stderr);
    return goalMet ? 0 : 1;
}
