// The window on SDL's dummy video driver (title, size and flags, the same picture as the offscreen
// canvas, mouse points mapped from the stretched window) and the backend the host drives.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <memory>

#include "engine/backend/sdl/Display.h"
#include "engine/backend/sdl/EventPump.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/SdlRenderer.h"
#include "engine/backend/sdl/WindowState.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/Sprite.h"
#include "engine/scene/Layer.h"
#include "support/EngineFixture.h"

namespace {

// Remembers where the last touch began.
class Probe : public engine::Layer {
public:
    // In design units with y growing upwards.
    engine::Vec2 seen;
    bool onTouchBegan(engine::Touch* t, engine::Event*) override {
        seen = t->location();
        return true;
    }
};

const std::string kFixtures = std::string(ZORBOLT_TEST_DIR) + "/engine/fixtures/";

class WindowTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Set before the window is opened, because SDL picks its video driver when the video
        // subsystem starts. The final 1 replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        window = engine::Display::openWindow({});
        // A fatal failure here makes GoogleTest skip the test's body, so the tests use the window
        // without checking it again.
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        window.reset();
        EngineFixture::TearDown();
        // Comes last: until the base fixture has taken the scene down, its nodes may still be
        // using their textures.
        engine::TextureCache::instance().removeUnusedTextures();
    }
    std::unique_ptr<engine::Display> window;
};

TEST_F(WindowTest, APortraitResizableWindowTitledZorboltThatFitsTheScreen) {
    SDL_Window* w = window->window();
    EXPECT_STREQ(SDL_GetWindowTitle(w), "Zorbolt");
    EXPECT_TRUE(SDL_GetWindowFlags(w) & SDL_WINDOW_RESIZABLE);
    const engine::Size size = window->windowSize();
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    EXPECT_LE(size.height, std::min(960, usable.h));
    // The design's 0.625, as in 600 × 960. The tolerance leaves room for rounding to whole pixels.
    EXPECT_NEAR(size.width / size.height, 800.0 / 1280.0, 0.01);
    EXPECT_EQ(window->designSize(), engine::Size(800, 1280));
}

TEST_F(WindowTest, TheWindowDrawsTheSamePictureAsTheOffscreenCanvas) {
    window.reset();
    engine::WindowOptions designSize;
    // At the design size one canvas pixel is one design unit, so the two pictures can be compared
    // pixel by pixel. The fixture's own window is at most 960 high, so it is replaced.
    designSize.width = 800;
    designSize.height = 1280;
    window = engine::Display::openWindow(designSize);
    ASSERT_NE(window, nullptr);
    // Three kinds of drawing in one scene: a picture scaled and turned, a stretched nine-slice
    // panel and text.
    engine::Sprite* sprite = engine::Sprite::create(kFixtures + "draw_quadrants.png");
    sprite->setPosition(300, 900);
    sprite->setScale(3);
    sprite->setRotation(30);
    engine::NineSlice* panel = engine::NineSlice::create(kFixtures + "draw_nine.png");
    panel->setPreferredSize({300, 120});
    panel->setPosition(400, 400);
    engine::Label* label = engine::Label::create("Zorbolt", "Arial Bold", 50);
    label->setPosition(400, 640);
    runScene({sprite, panel, label});

    std::unique_ptr<engine::Display> offscreen = engine::Display::openOffscreen();
    SDL_Surface* frames[2] = {};
    engine::Display* displays[2] = {window.get(), offscreen.get()};
    for (int i = 0; i < 2; ++i) {
        // Each display gets its own renderer, which is gone again at the end of the pass, before
        // either display closes.
        engine::SdlRenderer renderer(*displays[i]);
        renderer.drawScene(engine::Director::instance().runningScene());
        // Read before present, as SDL promises nothing about a back buffer's contents once it has
        // been presented. The test owns both surfaces and frees them at the end.
        frames[i] = displays[i]->readCanvas();
        ASSERT_NE(frames[i], nullptr);
        displays[i]->present();
    }
    ASSERT_EQ(frames[0]->w, 800);
    ASSERT_EQ(frames[0]->h, 1280);
    int differing = 0, lit = 0;
    for (int y = 0; y < 1280; ++y) {
        // Rows are found by pitch, the surface's own row length in bytes, which may be more than
        // 800 × 4.
        const auto* a = static_cast<const Uint8*>(frames[0]->pixels) + y * frames[0]->pitch;
        const auto* b = static_cast<const Uint8*>(frames[1]->pixels) + y * frames[1]->pitch;
        for (int x = 0; x < 800 * 4; x += 4) {
            // Counts pixels that aren't black, so that two empty pictures can't pass as equal.
            if (a[x] + a[x + 1] + a[x + 2] > 0) ++lit;
            // The differences of the first three bytes are added up and the fourth is ignored.
            // Being off by 2 in each still passes with a sum of 6; 3, 2 and 2 make 7 and count as
            // different.
            if (std::abs(a[x] - b[x]) + std::abs(a[x + 1] - b[x + 1]) + std::abs(a[x + 2] - b[x + 2]) > 6) ++differing;
        }
    }
    EXPECT_GT(lit, 40000);
    EXPECT_EQ(differing, 0);
    SDL_FreeSurface(frames[0]);
    SDL_FreeSurface(frames[1]);
}

TEST_F(WindowTest, MousePointsInTheStretchedWindowAreDesignUnits) {
    // Each axis has its own scale: 800 / 400 is 2 across and 1280 / 500 is 2.56 down. The click at
    // (100, 125) is thus 200 from the left and 320 from the top, and with y growing upwards that
    // is 1280 - 320 = 960.
    SDL_SetWindowSize(window->window(), 400, 500);  // squashed: exact fit stretches anyway
    auto* probe = engine::createInitialised<Probe>();
    probe->setTouchEnabled(true);
    runScene({probe});
    engine::EventPump pump(*window);
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 125;
    engine::PumpResult result;
    // Handed to the pump directly, past SDL's queue, so no other waiting event can interfere.
    pump.handle(down, result);
    EXPECT_EQ(probe->seen, engine::Vec2(200, 960));
}

// Builds a key press with its other fields zero. The modifier bits tell Alt+Enter from a plain
// Return.
SDL_Event keyDown(SDL_Keycode code, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = code;
    e.key.keysym.mod = mod;
    return e;
}

// Full screen keeps the design's 5:8 shape with bars beside it, and a click on the picture
// still lands where it points; F11 and Alt+Enter switch, and the game never sees those keys.
TEST_F(WindowTest, FullScreenIsLetterboxedAndTheKeysSwitchIt) {
    auto* probe = engine::createInitialised<Probe>();
    probe->setTouchEnabled(true);
    runScene({probe});
    engine::EventPump pump(*window);
    engine::PumpResult result;
    pump.handle(keyDown(SDLK_F11), result);
    ASSERT_TRUE(window->isFullscreen());
    const engine::Size screen = window->windowSize();
    const engine::Rect shown = window->viewport();
    EXPECT_NEAR(shown.size.width / shown.size.height, 800.0 / 1280.0, 0.001);
    // The picture fills the screen along one axis, and bars take up what is left of the other.
    EXPECT_TRUE(shown.size.height == screen.height || shown.size.width == screen.width);
    // The left bar counted twice plus the picture must make up the full width. On a screen of 1920
    // × 1080 that would be 2 × 622.5 + 675.
    EXPECT_NEAR(shown.minX() * 2 + shown.size.width, screen.width, 0.01);  // centred

    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    // A quarter in from the picture's left and top edges, bars included in the offset, is design
    // point (200, 960). The cast drops a fraction of a pixel, and on a screen lower than 1280 a
    // pixel is more than one design unit, hence the tolerance of 2 below.
    down.button.x = static_cast<int>(shown.minX() + shown.size.width / 4);
    down.button.y = static_cast<int>(shown.minY() + shown.size.height / 4);
    pump.handle(down, result);
    EXPECT_NEAR(probe->seen.x, 200, 2);
    EXPECT_NEAR(probe->seen.y, 960, 2);

    pump.handle(keyDown(SDLK_RETURN, KMOD_LALT), result);
    EXPECT_FALSE(window->isFullscreen());
    // Back in a window there are no bars: the picture is stretched over all of it.
    EXPECT_EQ(window->viewport().size, window->windowSize());
}

// The window comes back where it was, as large and as full-screen; a damaged file gives the
// default window and loses nothing else.
TEST_F(WindowTest, ItsPlaceSizeAndFullScreenAreKeptBetweenLaunches) {
    SDL_SetWindowSize(window->window(), 500, 800);
    SDL_SetWindowPosition(window->window(), 40, 30);
    // Switched after the size and place are set, so the saved state must hold the window's own 500
    // × 800 and not the screen's size.
    window->setFullscreen(true);
    const std::string path = ::testing::TempDir() + "/window-state.txt";
    ASSERT_TRUE(engine::saveWindowState(path, window->windowState()));
    window.reset();

    const engine::WindowOptions state = engine::loadWindowState(path);
    EXPECT_EQ(state.width, 500);
    EXPECT_EQ(state.height, 800);
    EXPECT_EQ(state.x, 40);
    EXPECT_EQ(state.y, 30);
    EXPECT_TRUE(state.fullscreen);
    window = engine::Display::openWindow(state);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isFullscreen());
    // Leaving full screen shows that the reopened window still knew the size to return to.
    window->setFullscreen(false);
    EXPECT_EQ(window->windowSize(), engine::Size(500, 800));

    // The samples are, in turn, empty, too short, with a full-screen value other than 0 or 1, not
    // numbers, and with something after the fifth value.
    for (const char* damaged : {"", "40 30 500", "40 30 500 800 2", "a b c d e", "40 30 500 800 1 9"}) {
        // The temporary stream empties the old file when it opens and closes at the end of the
        // statement, so the text is on disk before it is loaded.
        std::ofstream(path) << damaged;
        const engine::WindowOptions fallback = engine::loadWindowState(path);
        // Everything falls back together: width 0 and no position, even where the first four
        // numbers could be read.
        EXPECT_EQ(fallback.width, 0) << damaged;
        EXPECT_FALSE(fallback.x.has_value()) << damaged;
        EXPECT_FALSE(fallback.fullscreen) << damaged;
    }
    std::remove(path.c_str());
}

}  // namespace

namespace {

class SdlBackendTest : public EngineFixture {
protected:
    void TearDown() override {
        EngineFixture::TearDown();
        engine::TextureCache::instance().removeUnusedTextures();
    }
};

TEST_F(SdlBackendTest, HeadlessScreenshotsDrawTheRunningSceneWithoutADisplay) {
    // Cleared first, so that the view found below must have been set by openHeadless.
    engine::Director::instance().setView(nullptr);
    std::unique_ptr<engine::SdlBackend> backend = engine::SdlBackend::openHeadless();
    ASSERT_NE(backend, nullptr);
    EXPECT_FALSE(backend->isWindow());
    // Earlier tests in the same process may have opened windows, so this also needs their closing
    // to have shut the video subsystem down.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    ASSERT_NE(engine::Director::instance().view(), nullptr) << "a view to map input through";
    EXPECT_EQ(engine::Director::instance().view()->frameSize(), engine::Size(800, 1280));
    engine::Sprite* s = engine::Sprite::create(kFixtures + "draw_white.png");
    // The 16 × 16 picture centred here covers x 0..16 and y 1264..1280, the very top left corner.
    s->setPosition(8, 1272);
    runScene({s});
    backend->presentFrame();  // headless: draws nothing until asked
    EXPECT_TRUE(backend->pumpEvents().appEvents.empty());
    const std::string path = ::testing::TempDir() + "backend_shot.png";
    std::string error;
    ASSERT_TRUE(backend->screenshot(path, error)) << error;
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    // RGBA32 fixes the byte order on every platform, so byte 0 of a pixel is its red.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
    EXPECT_EQ(static_cast<const Uint8*>(rgba->pixels)[0], 255);  // the top-left pixel is the sprite's
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(png);
}

// A window smaller than the design is drawn at its own pixels, yet its screenshot is drawn at the
// design size: a picture's edges there are as sharp as headless, not blown up from the window.
TEST_F(SdlBackendTest, ASmallWindowsScreenshotIsDrawnAtTheDesignSize) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    engine::WindowOptions half;
    half.width = 400;
    half.height = 640;
    std::unique_ptr<engine::SdlBackend> backend = engine::SdlBackend::openWindow(half);
    ASSERT_NE(backend, nullptr);
    engine::Sprite* s = engine::Sprite::create(kFixtures + "draw_white.png");  // 16 x 16
    s->setPosition(108, 1172);  // design pixels 100..115 from the top-left
    runScene({s});
    backend->presentFrame();
    EXPECT_EQ(backend->display().canvasSize(), engine::Size(400, 640));
    const std::string path = ::testing::TempDir() + "small_window_shot.png";
    std::string error;
    ASSERT_TRUE(backend->screenshot(path, error)) << error;
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(png);
    ASSERT_NE(rgba, nullptr);
    ASSERT_EQ(rgba->w, 800);
    const auto red = [&](int x, int y) { return static_cast<const Uint8*>(rgba->pixels)[y * rgba->pitch + x * 4]; };
    // Row 108 runs through the middle of the square. Red must jump between 0 and 255 from one
    // pixel to the next, where a smooth enlargement of the 400 wide picture would blend the edge.
    EXPECT_EQ(red(99, 108), 0);
    EXPECT_EQ(red(100, 108), 255);
    EXPECT_EQ(red(115, 108), 255);
    EXPECT_EQ(red(116, 108), 0);
    SDL_FreeSurface(rgba);
    std::filesystem::remove(path);
    // The window goes on at its own pixels, drawn whole again.
    backend->presentFrame();
    EXPECT_EQ(backend->display().canvasSize(), engine::Size(400, 640));
    EXPECT_TRUE(backend->renderer().drawnParts().empty());
}

TEST_F(SdlBackendTest, AWindowPumpsPresentsAndHearsTheQuit) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::unique_ptr<engine::SdlBackend> backend = engine::SdlBackend::openWindow();
    ASSERT_NE(backend, nullptr);
    // With a window the view takes the window's size, not the design's as when headless.
    EXPECT_EQ(engine::Director::instance().view()->frameSize(), backend->display().windowSize());
    runScene({engine::Sprite::create(kFixtures + "draw_white.png")});
    backend->presentFrame();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL copies the event into its queue, and pumpEvents has to fetch it from there.
    SDL_PushEvent(&quit);
    EXPECT_TRUE(backend->pumpEvents().quitRequested);
}

}  // namespace
