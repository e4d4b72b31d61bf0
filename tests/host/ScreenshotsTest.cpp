// Screenshots of the game's screens through the desktop program, compared pixel by pixel with
// golden pictures kept in tests/host/golden/: a change to drawing (formats, blend modes, batching,
// skipped pictures, text) that alters a single pixel fails here and names the screen.
//
// The goldens are what the program drew when they were made. After an intended change of the
// picture (new art, a mended seam), make them again and commit them with that change:
//   ZORBOLT_UPDATE_GOLDENS=1 build/tests/host_tests --gtest_filter='*Screenshots*'
// which writes every screenshot over its golden (the test then passes); `git diff --stat
// tests/host/golden` shows which screens moved.
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoldenDir = fs::path(ZORBOLT_TEST_DIR) / "host" / "golden";

// The screens, and the script (seed 5, launch with consent) that shows each. The taps follow
// the whole flow of the flow tests: close the promotion, play, lose two runs, go to the menu,
// options, help and the more-games list.
const std::vector<std::string> kScreens = {"promo", "splash", "menu", "fade", "game", "over",
                                           "pause", "slide", "options", "help", "games"};

std::string screensScript() {
    return "frames 1\nscreenshot @/promo.png\ntap 770 1248\n"
           "frames 1\nscreenshot @/splash.png\n"
           "frames 61\nscreenshot @/menu.png\n"
           "frames 4\ntap 400 600\nframes 12\nscreenshot @/fade.png\n"
           "frames 520\nscreenshot @/game.png\n"
           "frames 2030\nscreenshot @/over.png\nkey back\ntap 309 496\ntap 309 496\n"
           "frames 60\nkey back\nframes 1\nscreenshot @/pause.png\ntap 409 596\n"
           "frames 300\ntap 400 760\nframes 110\nkey back\ntap 336 291\nframes 1\ntap 730 1210\n"
           "frames 1\ntap 311 399\nframes 10\nscreenshot @/slide.png\n"
           "frames 30\ntap 400 460\nframes 1\nkey back\nscreenshot @/options.png\ntap 401 364\n"
           "frames 3\ntap 335 295\nframes 1\nscreenshot @/help.png\ntap 730 1210\n"
           "frames 3\ntap 698 1215\nframes 1\nscreenshot @/games.png\n";
}

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Picture = std::unique_ptr<SDL_Surface, SurfaceFree>;

Picture loadRgba(const fs::path& file) {
    Picture loaded(IMG_Load(file.c_str()));
    if (!loaded) return nullptr;
    return Picture(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
}

// How many pixels differ, and the first one that does ("" when none).
std::string firstDifference(const SDL_Surface& a, const SDL_Surface& b, long& differing) {
    differing = 0;
    std::string first;
    for (int y = 0; y < a.h; ++y) {
        const auto* rowA = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(a.pixels) + y * a.pitch);
        const auto* rowB = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(b.pixels) + y * b.pitch);
        for (int x = 0; x < a.w; ++x) {
            if (rowA[x] == rowB[x]) continue;
            if (differing++ == 0) first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    }
    return first;
}

// Each screen's screenshot of run against its golden (or over it when the goldens are made again).
void expectGoldens(const ProgramRun& run, const std::vector<std::string>& screens) {
    const bool update = std::getenv("ZORBOLT_UPDATE_GOLDENS") != nullptr;
    for (const std::string& screen : screens) {
        SCOPED_TRACE(screen);
        const fs::path shot = run.path(screen + ".png"), golden = kGoldenDir / (screen + ".png");
        if (update) {
            fs::create_directories(kGoldenDir);
            fs::copy_file(shot, golden, fs::copy_options::overwrite_existing);
            continue;
        }
        const Picture actual = loadRgba(shot), expected = loadRgba(golden);
        ASSERT_NE(actual, nullptr) << "no screenshot: " << IMG_GetError();
        ASSERT_NE(expected, nullptr) << "no golden " << golden << " (see how to make them at the top of this file)";
        ASSERT_EQ(actual->w, expected->w);
        ASSERT_EQ(actual->h, expected->h);
        long differing = 0;
        const std::string first = firstDifference(*actual, *expected, differing);
        EXPECT_EQ(differing, 0) << differing << " pixels differ, the first at " << first;
    }
}

class Screenshots : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run_ = std::make_unique<ProgramRun>();
        status_ = run_->run(screensScript(), "--bridge record --seed 5 --consent 1");
    }
    static void TearDownTestSuite() { run_.reset(); }
    static inline std::unique_ptr<ProgramRun> run_;
    static inline int status_ = -1;
};

TEST_F(Screenshots, EveryScreenMatchesItsGoldenPixelForPixel) {
    ASSERT_EQ(status_, 0) << run_->read("stderr");
    expectGoldens(*run_, kScreens);
}

// The online screens, as the docs/screenshots scripts show them (replies given by the script).
struct OnlineTour {
    const char* script;
    std::vector<std::string> screens;
};

class OnlineScreenshots : public ::testing::TestWithParam<OnlineTour> {};

TEST_P(OnlineScreenshots, EveryScreenMatchesItsGoldenPixelForPixel) {
    std::ifstream in(fs::path(ZORBOLT_ASSET_DIR) / ".." / "docs" / "screenshots" / "scripts" / GetParam().script);
    std::stringstream script;
    script << in.rdbuf();
    ASSERT_FALSE(script.str().empty()) << GetParam().script;
    ProgramRun run;
    ASSERT_EQ(run.run(script.str(), "--bridge record --seed 5 --consent 0"), 0) << run.read("stderr");
    expectGoldens(run, GetParam().screens);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, OnlineScreenshots,
    ::testing::Values(OnlineTour{"leaderboard.txt",
                                 {"leaderboard-submit", "leaderboard-today", "leaderboard-ahead", "login", "signup"}},
                      OnlineTour{"recovery.txt", {"forgot-password"}}, OnlineTour{"profile.txt", {"profile"}}),
    [](const ::testing::TestParamInfo<OnlineTour>& info) {
        const std::string name = info.param.script;
        return name.substr(0, name.find('.'));
    });

}  // namespace
