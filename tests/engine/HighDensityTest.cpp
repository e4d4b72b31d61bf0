// A window with more pixels than the design (a large or high-density screen) on SDL's dummy
// video driver: the frame is drawn at the window's own pixels, pictures keep detail finer than
// a design unit, text is rendered as large as it is shown, the fade's layer follows the canvas,
// and screenshots still have the design size.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/backend/sdl/Display.h"
#include "engine/backend/sdl/SdlRenderer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Sprite.h"
#include "engine/scene/Transition.h"
#include "support/EngineFixture.h"

namespace {

const std::string kFixtures = std::string(ZORBOLT_TEST_DIR) + "/engine/fixtures/";

// Pixels of a frame read back from the canvas, freed with it.
class Frame {
public:
    explicit Frame(SDL_Surface* pixels) : pixels_(pixels) {}
    ~Frame() {
        if (pixels_) SDL_FreeSurface(pixels_);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    bool valid() const { return pixels_ != nullptr; }
    int width() const { return pixels_->w; }
    int height() const { return pixels_->h; }
    // The red, green and blue of a pixel counted from the top-left.
    const Uint8* at(int x, int y) const { return static_cast<const Uint8*>(pixels_->pixels) + y * pixels_->pitch + x * 4; }
    int brightness(int x, int y) const { return (at(x, y)[0] + at(x, y)[1] + at(x, y)[2]) / 3; }
    // Pixels of the whole frame neither near black nor near white: a picture's soft edges.
    int softPixels() const {
        int soft = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (const int b = brightness(x, y); b > 40 && b < 215) ++soft;
        return soft;
    }

private:
    SDL_Surface* pixels_;
};

class HighDensityTest : public EngineFixture {
protected:
    static constexpr int kWide = 1600, kHigh = 2560;  // twice the design's pixels each way

    void SetUp() override {
        EngineFixture::SetUp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        engine::WindowOptions large;
        large.width = kWide;
        large.height = kHigh;
        window = engine::Display::openWindow(large);
        ASSERT_NE(window, nullptr);
        renderer = std::make_unique<engine::SdlRenderer>(*window);
    }
    void TearDown() override {
        renderer.reset();
        window.reset();
        EngineFixture::TearDown();
        engine::TextureCache::instance().removeUnusedTextures();
    }
    static void drawInto(engine::SdlRenderer& target) { target.drawScene(engine::Director::instance().runningScene()); }

    std::unique_ptr<engine::Display> window;
    std::unique_ptr<engine::SdlRenderer> renderer;
};

// An 8 × 8 picture of single black and white pixels, shown at half a design unit a pixel: one
// screen pixel each on the large window, where a design-size canvas would blur it to grey.
TEST_F(HighDensityTest, PicturesKeepDetailFinerThanADesignUnit) {
    const std::string path = ::testing::TempDir() + "/checker_8x8.png";
    SDL_Surface* checker = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(checker, nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            auto* p = static_cast<Uint8*>(checker->pixels) + y * checker->pitch + x * 3;
            p[0] = p[1] = p[2] = (x + y) % 2 ? 255 : 0;
        }
    ASSERT_EQ(IMG_SavePNG(checker, path.c_str()), 0);
    SDL_FreeSurface(checker);
    engine::Sprite* sprite = engine::Sprite::create(path);
    sprite->setScale(0.5f);
    sprite->setPosition(400, 640);  // covers design 398..402 each way: pixels 796..803 here
    runScene({sprite});

    drawInto(*renderer);
    ASSERT_EQ(window->canvasSize(), engine::Size(kWide, kHigh));
    const Frame frame(window->readCanvas());
    ASSERT_TRUE(frame.valid());
    ASSERT_EQ(frame.width(), kWide);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(frame.brightness(796 + x, 1276 + y), (x + y) % 2 ? 255 : 0) << x << "," << y;
}

// Text rendered at the shown size and drawn at its own pixels has edges one pixel soft, as at
// the design size: the soft pixels grow with the outline's length (twice as long), not also
// with its width, as they do when design-size text is stretched (about 8 times as many) or
// larger text is stretched to the box it was measured in (about 4 times).
TEST_F(HighDensityTest, TextIsRenderedAsLargeAsItIsShown) {
    engine::Label* label = engine::Label::create("Zorbolt 0123", "Arial Bold", 60);
    label->setPosition(400, 640);
    runScene({label});
    drawInto(*renderer);
    const Frame large(window->readCanvas());

    std::unique_ptr<engine::Display> offscreen = engine::Display::openOffscreen();
    engine::SdlRenderer designSize(*offscreen);
    drawInto(designSize);
    const Frame small(offscreen->readCanvas());
    ASSERT_TRUE(large.valid() && small.valid());
    ASSERT_GT(small.softPixels(), 100);
    EXPECT_LT(large.softPixels(), small.softPixels() * 5 / 2);
}

// The tiled fade draws the outgoing scene into a layer of the canvas's size: its top-right
// corner, beyond the design's pixel count, is still there when the fade begins.
TEST_F(HighDensityTest, TheFadeLayerCoversTheWholeLargeCanvas) {
    engine::Sprite* corner = engine::Sprite::create(kFixtures + "draw_white.png");  // 16 × 16
    corner->setPosition(780, 1260);
    runScene({corner});
    engine::Scene* incoming = engine::Scene::create();
    engine::Director::instance().replaceScene(
        engine::TransitionScene::create(engine::TransitionKind::FadeTopRight, 1.0f, incoming));
    frames(1);
    drawInto(*renderer);
    const Frame frame(window->readCanvas());
    ASSERT_TRUE(frame.valid());
    EXPECT_EQ(frame.brightness(1560, 40), 255);
}

// A screenshot has the design size whatever the window, and shows what the window shows.
TEST_F(HighDensityTest, ScreenshotsKeepTheDesignSize) {
    engine::Sprite* corner = engine::Sprite::create(kFixtures + "draw_white.png");
    corner->setScale(10);
    corner->setPosition(100, 1180);
    runScene({corner});
    drawInto(*renderer);
    const std::string path = ::testing::TempDir() + "/large_window_shot.png";
    std::string error;
    ASSERT_TRUE(window->saveScreenshot(path, error)) << error;
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    const Frame shot(SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0));
    SDL_FreeSurface(png);
    ASSERT_EQ(shot.width(), 800);
    ASSERT_EQ(shot.height(), 1280);
    EXPECT_EQ(shot.brightness(100, 100), 255);  // inside the 160 × 160 square at the top-left
    EXPECT_EQ(shot.brightness(300, 300), 0);
}

// The canvas follows the window pixel for pixel, smaller than the design too (shown unscaled),
// and a picture over the whole design reaches every corner of it at each size.
TEST_F(HighDensityTest, TheCanvasHasTheWindowsOwnPixels) {
    engine::Sprite* white = engine::Sprite::create(kFixtures + "draw_white.png");
    white->setAnchorPoint({0, 0});
    white->setScale(800.0f / 16, 1280.0f / 16);
    runScene({white});
    for (const engine::Size size : {engine::Size{600, 960}, engine::Size{1000, 1280}, engine::Size{kWide, kHigh},
                                    engine::Size{441, 706}}) {
        const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
        SDL_SetWindowSize(window->window(), w, h);
        drawInto(*renderer);
        window->present();
        EXPECT_EQ(window->canvasSize(), size) << w << " x " << h;
        const Frame frame(window->readCanvas());
        ASSERT_TRUE(frame.valid());
        ASSERT_EQ(frame.width(), w);
        for (const SDL_Point corner : {SDL_Point{0, 0}, SDL_Point{w - 1, 0}, SDL_Point{0, h - 1}, SDL_Point{w - 1, h - 1}})
            EXPECT_EQ(frame.brightness(corner.x, corner.y), 255) << w << " x " << h << " at " << corner.x << "," << corner.y;
    }
}

}  // namespace
