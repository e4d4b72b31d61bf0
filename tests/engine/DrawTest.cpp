// Offscreen drawing checked on the pixels that matter: where a transformed sprite's corners
// land, nine-slice corners, label colour and alignment, z-order, tint and opacity, the two
// transitions, texture loading and the screenshot file itself; frames skipped or drawn in parts,
// offscreen and straight into a window.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "engine/backend/sdl/Display.h"
#include "engine/backend/sdl/SdlRenderer.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/Transition.h"
#include "engine/widgets/ScrollView.h"
#include "support/EngineFixture.h"

namespace {

using engine::Color3;
using engine::Vec2;

const std::string kFixtures = std::string(ZORBOLT_TEST_DIR) + "/engine/fixtures/";

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "(" << c.r << "," << c.g << "," << c.b << ")"; }

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0}, kBlack{0, 0, 0};

class DrawTest : public EngineFixture {
protected:
    void TearDown() override {
        if (canvas) SDL_FreeSurface(canvas);
        renderer.reset();
        display.reset();
        EngineFixture::TearDown();
        engine::TextureCache::instance().removeUnusedTextures();
    }

    // Draws the running scene (a transition while one runs) and keeps its pixels.
    void draw() {
        renderer->drawScene(engine::Director::instance().runningScene());
        if (canvas) SDL_FreeSurface(canvas);
        canvas = display->readCanvas();
        ASSERT_NE(canvas, nullptr);
    }
    // The colour at a point in design units (origin bottom-left, y up).
    Rgb at(float x, float y) const {
        const int px = static_cast<int>(x), py = static_cast<int>(1280 - y);
        const auto* p = static_cast<const Uint8*>(canvas->pixels) + py * canvas->pitch + px * 4;
        return {p[0], p[1], p[2]};
    }
    // The centre of the pixels close to a colour inside a design rectangle, and how many there are.
    struct Ink {
        Vec2 centre;
        int count = 0;
    };
    Ink inkOf(Rgb colour, engine::Rect area) const {
        Ink ink;
        double sx = 0, sy = 0;
        for (int y = static_cast<int>(area.minY()); y < static_cast<int>(area.maxY()); ++y)
            for (int x = static_cast<int>(area.minX()); x < static_cast<int>(area.maxX()); ++x) {
                const Rgb c = at(x + 0.5f, y + 0.5f);
                if (std::abs(c.r - colour.r) + std::abs(c.g - colour.g) + std::abs(c.b - colour.b) > 90) continue;
                sx += x;
                sy += y;
                ++ink.count;
            }
        if (ink.count) ink.centre = {static_cast<float>(sx / ink.count), static_cast<float>(sy / ink.count)};
        return ink;
    }
    static engine::Sprite* block(Color3 colour, Vec2 position, float size) {
        engine::Sprite* s = engine::Sprite::create(kFixtures + "draw_white.png");
        s->setColor(colour);
        s->setScale(size / 16);
        s->setPosition(position);
        return s;
    }

    std::unique_ptr<engine::Display> display = engine::Display::openOffscreen();
    std::unique_ptr<engine::SdlRenderer> renderer = std::make_unique<engine::SdlRenderer>(*display);
    SDL_Surface* canvas = nullptr;
};

TEST_F(DrawTest, ARotatedMirroredSpriteInAScaledParentPutsEachCornerWhereTheTransformSays) {
    engine::Node* parent = engine::Node::create();
    parent->setScale(2);
    engine::Sprite* sprite = engine::Sprite::create(kFixtures + "draw_quadrants.png");  // 40 x 24
    sprite->setPosition(200, 300);
    sprite->setRotation(90);
    sprite->setFlippedX(true);
    parent->addChild(sprite);
    runScene({parent});
    draw();
    // Quadrant centres are 10 and 6 from the anchor; ×2, mirrored, then turned a quarter clockwise.
    EXPECT_EQ(at(412, 580), kRed);     // the picture's top-left
    EXPECT_EQ(at(412, 620), kGreen);   // top-right
    EXPECT_EQ(at(388, 580), kBlue);    // bottom-left
    EXPECT_EQ(at(388, 620), kYellow);  // bottom-right
    // Turned, the picture covers 48 × 80 around (400, 600) and nothing beyond.
    EXPECT_NE(at(422.5f, 638.5f), kBlack);
    EXPECT_EQ(at(425.5f, 600), kBlack);
    EXPECT_EQ(at(400, 641.5f), kBlack);
    EXPECT_EQ(at(374.5f, 600), kBlack);
    EXPECT_EQ(at(400, 558.5f), kBlack);
}

TEST_F(DrawTest, AnchorAndPlainRotationPlaceThePicture) {
    engine::Sprite* sprite = engine::Sprite::create(kFixtures + "draw_quadrants.png");
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(100, 100);
    sprite->setRotation(180);
    runScene({sprite});
    draw();
    // Turned half round about its bottom-left corner, it lies left of and below (100, 100).
    EXPECT_EQ(at(95, 82), kRed);
    EXPECT_EQ(at(65, 82), kGreen);
    EXPECT_EQ(at(95, 97), kBlue);
    EXPECT_EQ(at(65, 97), kYellow);
    EXPECT_EQ(at(105, 105), kBlack);
}

TEST_F(DrawTest, ANineSliceKeepsItsCornersUnscaled) {
    engine::NineSlice* panel = engine::NineSlice::create(kFixtures + "draw_nine.png");  // 30 x 30, 10 px corners
    panel->setPreferredSize({200, 100});
    panel->setPosition(400, 300);  // covers x 300..500, y 250..350
    runScene({panel});
    draw();
    for (Vec2 corner : {Vec2(305, 345), Vec2(495, 345), Vec2(305, 255), Vec2(495, 255)})
        EXPECT_EQ(at(corner.x, corner.y), kRed) << corner.x << "," << corner.y;
    EXPECT_EQ(at(311, 345), kGreen);  // just past a corner: the stretched edge
    EXPECT_EQ(at(305, 339), kGreen);
    EXPECT_EQ(at(400, 345), kGreen);
    EXPECT_EQ(at(400, 300), kBlue);
    EXPECT_EQ(at(311, 339), kBlue);
    EXPECT_EQ(at(299, 300), kBlack);
}

// A graphics card leaves no gap where two quads share an edge; the offscreen canvas must not
// either, or screenshots show black lines the window does not (slices of a stretched picture,
// tiles laid side by side, meeting between pixels).
TEST_F(DrawTest, SlicesAndTilesMeetWithoutAGapBetweenPixels) {
    engine::NineSlice* panel = engine::NineSlice::create(kFixtures + "draw_white.png");  // 16 x 16: slices at 5.33
    panel->setPreferredSize({100, 100});
    panel->setPosition(400, 300);  // covers x 350..450, y 250..350
    // Three tiles of 33.3 over x 350..450, y 500..533.3.
    const auto tile = [](int i) {
        return block({255, 255, 255}, {350 + 100.0f / 6 + i * 100.0f / 3, 500 + 100.0f / 6}, 100.0f / 3);
    };
    runScene({panel, tile(0), tile(1), tile(2)});
    draw();
    for (const engine::Rect area : {engine::Rect(350, 250, 100, 100), engine::Rect(350, 501, 100, 31)})
        EXPECT_EQ(inkOf(kBlack, area).count, 0) << area.minX() << "," << area.minY();
}

struct AlignCase {
    engine::TextHAlign h;
    engine::TextVAlign v;
    float minX, maxX, minY, maxY;  // where the ink's centre must lie
};

class LabelAlignTest : public DrawTest, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(LabelAlignTest, TextSitsInItsBoxByTheAlignmentsInTheLabelsColour) {
    const AlignCase& c = GetParam();
    // The box spans x 200..600 and y 590..690.
    engine::Label* label = engine::Label::create("Hi", "Arial Bold", 40, {400, 100}, c.h, c.v);
    label->setPosition(400, 640);
    label->setColor({255, 0, 0});
    runScene({label});
    draw();
    const Ink ink = inkOf(kRed, {150, 540, 500, 200});
    ASSERT_GT(ink.count, 200);
    EXPECT_GE(ink.centre.x, c.minX);
    EXPECT_LE(ink.centre.x, c.maxX);
    EXPECT_GE(ink.centre.y, c.minY);
    EXPECT_LE(ink.centre.y, c.maxY);
    EXPECT_EQ(inkOf(kRed, {0, 0, 800, 540}).count, 0);
    EXPECT_EQ(inkOf(kGreen, {150, 540, 500, 200}).count + inkOf(kBlue, {150, 540, 500, 200}).count, 0);
}

INSTANTIATE_TEST_SUITE_P(Alignments, LabelAlignTest,
                         ::testing::Values(AlignCase{engine::TextHAlign::Right, engine::TextVAlign::Top, 540, 600, 655, 690},
                                           AlignCase{engine::TextHAlign::Left, engine::TextVAlign::Bottom, 200, 260, 590, 625},
                                           AlignCase{engine::TextHAlign::Center, engine::TextVAlign::Center, 385, 415, 628, 652}));

TEST_F(DrawTest, ALabelIsRenderedOnceUntilItsTextChanges) {
    engine::Label* label = engine::Label::create("Score", "Arial Bold", 30);
    label->setPosition(400, 640);
    runScene({label});
    draw();
    const std::size_t first = renderer->textCache().renderCount();
    EXPECT_EQ(first, 1u);
    draw();
    label->setColor({0, 0, 255});  // a tint, not a new rendering
    draw();
    EXPECT_EQ(renderer->textCache().renderCount(), first);
    EXPECT_GT(inkOf(kBlue, {300, 600, 200, 80}).count, 50);
    label->setString("Score 2");
    draw();
    EXPECT_EQ(renderer->textCache().renderCount(), first + 1);
    label->setFontSize(31);
    draw();
    EXPECT_EQ(renderer->textCache().renderCount(), first + 2);
}

TEST_F(DrawTest, ZOrderThenArrivalDecidesWhatIsOnTop) {
    engine::Scene* scene = runScene();
    engine::Node* parent = block({0, 0, 255}, {200, 200}, 40);
    parent->addChild(block({255, 0, 0}, {8, 8}, 8), -1);  // under its parent
    scene->addChild(block({0, 255, 0}, {400, 400}, 40), 2);
    scene->addChild(block({255, 0, 0}, {410, 410}, 40), 1);
    scene->addChild(block({255, 255, 0}, {600, 600}, 40));
    scene->addChild(block({0, 0, 255}, {610, 610}, 40));  // same z, later: on top
    scene->addChild(parent);
    draw();
    EXPECT_EQ(at(405, 405), kGreen);
    EXPECT_EQ(at(425, 425), kRed);
    EXPECT_EQ(at(605, 605), kBlue);
    EXPECT_EQ(at(585, 585), kYellow);
    EXPECT_EQ(at(200, 200), kBlue);
}

TEST_F(DrawTest, ColourTintsAndOpacityMultipliesDownTheTree) {
    engine::Node* parent = engine::Node::create();
    parent->setOpacity(128);
    engine::Sprite* child = block({0, 255, 0}, {300, 300}, 40);
    child->setOpacity(255);
    parent->addChild(child);
    engine::Sprite* invisible = block({255, 0, 0}, {500, 500}, 40);
    invisible->setOpacity(0);
    runScene({parent, invisible});
    draw();
    const Rgb c = at(300, 300);
    EXPECT_EQ(c.r, 0);
    EXPECT_NEAR(c.g, 128, 2);
    EXPECT_EQ(at(500, 500), kBlack);
}

TEST_F(DrawTest, AScrollViewShowsOnlyWhatIsInsideItsBox) {
    engine::ScrollView* view = engine::ScrollView::create({200, 100});  // x 100..300, y 100..200
    view->setPosition(100, 100);
    view->container()->addChild(block({0, 255, 0}, {100, 50}, 600));
    runScene({view, block({255, 0, 0}, {600, 600}, 20)});
    draw();
    EXPECT_EQ(at(101, 101), kGreen);
    EXPECT_EQ(at(299, 199), kGreen);
    EXPECT_EQ(at(99, 150), kBlack);
    EXPECT_EQ(at(150, 201), kBlack);
    EXPECT_EQ(at(301, 150), kBlack);
    EXPECT_EQ(at(600, 600), kRed) << "drawing after the view is not clipped";
}

// A picture without alpha is copied where drawn at full opacity and blended where faded, the
// same texture both ways in one frame; a tint colours it either way.
TEST_F(DrawTest, AnOpaquePictureCoversWhatLiesBelowAndBlendsWhenFaded) {
    const auto opaque = [](Vec2 position, Color3 tint, std::uint8_t opacity) {
        engine::Sprite* s = engine::Sprite::create(kFixtures + "draw_opaque.png");  // (200, 100, 50), no alpha
        s->setScale(40.0f / 16);
        s->setPosition(position);
        s->setColor(tint);
        s->setOpacity(opacity);
        return s;
    };
    runScene({block({255, 0, 0}, {100, 100}, 60), opaque({100, 100}, {255, 255, 255}, 255),
              block({255, 0, 0}, {300, 100}, 60), opaque({300, 100}, {255, 255, 255}, 128),
              block({255, 0, 0}, {500, 100}, 60), opaque({500, 100}, {255, 0, 255}, 255)});
    draw();
    EXPECT_EQ(at(100, 100), (Rgb{200, 100, 50}));
    const Rgb faded = at(300, 100);
    EXPECT_NEAR(faded.r, (200 + 255) / 2, 2);
    EXPECT_NEAR(faded.g, 100 / 2, 2);
    EXPECT_NEAR(faded.b, 50 / 2, 2);
    EXPECT_EQ(at(500, 100), (Rgb{200, 0, 50}));
}

// A picture wholly beside the canvas colours nothing, so it is not even decoded until it
// comes on.
TEST_F(DrawTest, APictureWhollyOffTheCanvasIsNotLoadedUntilItComesOn) {
    engine::Sprite* waiting = block({0, 255, 0}, {900, 640}, 20);
    runScene({waiting, block({0, 255, 0}, {-50, 640}, 20), block({0, 255, 0}, {400, 1400}, 20)});
    draw();
    EXPECT_EQ(renderer->textureLoads(), 0u);
    waiting->setPosition(795, 640);  // x 785..805: partly on
    draw();
    EXPECT_EQ(renderer->textureLoads(), 1u);
    EXPECT_EQ(at(790, 640), kGreen);
}

TEST_F(DrawTest, AMissingPictureDrawsAsNothing) {
    runScene({engine::Sprite::create("no/such/picture.png"), block({0, 255, 0}, {100, 100}, 10)});
    draw();
    EXPECT_EQ(at(100, 100), kGreen);
    EXPECT_EQ(at(400, 640), kBlack);
}

// Two full-screen scenes: red goes out, green comes in, over one second.
class TransitionDrawTest : public DrawTest {
protected:
    static engine::Sprite* fullScreen(Color3 colour) {
        engine::Sprite* s = block(colour, {400, 640}, 16);
        s->setScale(800.0f / 16, 1280.0f / 16);
        return s;
    }
    void start(engine::TransitionKind kind) {
        runScene({fullScreen({255, 0, 0})});
        engine::Scene* incoming = engine::Scene::create();
        incoming->addChild(fullScreen({0, 255, 0}));
        engine::Director::instance().replaceScene(engine::TransitionScene::create(kind, 1.0f, incoming));
    }
};

TEST_F(TransitionDrawTest, TheTiledFadeSweepsFromTheTopRightCorner) {
    start(engine::TransitionKind::FadeTopRight);
    frames(1);
    draw();
    EXPECT_EQ(at(400, 640), kRed);
    frames(29);
    draw();
    EXPECT_EQ(at(770, 1250), kGreen);  // the top-right tiles are gone
    EXPECT_EQ(at(30, 30), kRed);       // the bottom-left ones still whole
    // A tile on its way out is shrunk about its centre: its centre still shows it, its rim does not.
    const Ink middle = inkOf(kRed, {0, 0, 800, 1280});
    EXPECT_GT(middle.count, 0);
    EXPECT_LT(middle.centre.x + middle.centre.y, 800 + 1280 - 200);
    frames(40);
    draw();
    EXPECT_EQ(inkOf(kRed, {0, 0, 800, 1280}).count, 0);
}

TEST_F(TransitionDrawTest, TheSlideBringsTheNewSceneInFromTheRight) {
    start(engine::TransitionKind::SlideInRight);
    frames(31);  // half-way: the incoming scene's left edge is at 800 × 0.5² = 200
    draw();
    EXPECT_EQ(at(150, 640), kRed);
    EXPECT_EQ(at(250, 640), kGreen);
    EXPECT_EQ(at(790, 640), kGreen);
    frames(40);
    draw();
    EXPECT_EQ(at(10, 640), kGreen);
}

TEST_F(DrawTest, PicturesLoadOncePerFileAndGoWithTheirRecord) {
    engine::Scene* scene = runScene({block({255, 0, 0}, {100, 100}, 20), block({0, 255, 0}, {200, 200}, 20)});
    draw();
    draw();
    EXPECT_EQ(renderer->textureLoads(), 1u);
    engine::Texture* texture = engine::TextureCache::instance().find(kFixtures + "draw_white.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->backendData(), nullptr);
    scene->removeAllChildren();
    engine::AutoreleasePool::instance().drain();
    engine::TextureCache::instance().removeUnusedTextures();
    EXPECT_EQ(engine::TextureCache::instance().find(kFixtures + "draw_white.png"), nullptr);
    scene->addChild(block({0, 0, 255}, {100, 100}, 20));
    draw();
    EXPECT_EQ(renderer->textureLoads(), 2u);
    EXPECT_EQ(at(100, 100), kBlue);
}

TEST_F(DrawTest, AScreenshotIsAnEightHundredByTwelveEightyPng) {
    runScene({block({0, 0, 255}, {100, 1200}, 20)});
    draw();
    const std::string path = (std::filesystem::temp_directory_path() / "draw_screenshot_test.png").string();
    std::string error;
    ASSERT_TRUE(display->saveScreenshot(path, error)) << error;
    SDL_Surface* png = IMG_Load(path.c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, 800);
    EXPECT_EQ(png->h, 1280);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
    const auto* p = static_cast<const Uint8*>(rgba->pixels) + 80 * rgba->pitch + 100 * 4;  // design (100, 1200)
    EXPECT_EQ((Rgb{p[0], p[1], p[2]}), kBlue);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(png);
    std::filesystem::remove(path);
    EXPECT_FALSE(display->saveScreenshot("/no/such/dir/shot.png", error));
    EXPECT_FALSE(error.empty());
}

}  // namespace

// A frame just like the last one is left undrawn; every kind of change is drawn, and what the
// canvas shows after skipped frames is what a full drawing shows.
TEST_F(DrawTest, OnlyAFrameThatDiffersFromTheLastIsDrawn) {
    engine::Sprite* sprite = engine::Sprite::create(kFixtures + "draw_white.png");
    sprite->setPosition(200, 300);
    engine::Label* label = engine::Label::create("12", "Arial Bold", 30);
    label->setPosition(400, 600);
    runScene({sprite, label});
    engine::Node* scene = engine::Director::instance().runningScene();
    EXPECT_TRUE(renderer->drawSceneIfChanged(scene));
    EXPECT_FALSE(renderer->drawSceneIfChanged(scene));
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"moved", [&] { sprite->setPosition(201, 300); }},
        {"tinted", [&] { sprite->setColor({255, 0, 0}); }},
        {"faded", [&] { sprite->setOpacity(128); }},
        {"another picture of the same size", [&] { sprite->setImage(kFixtures + "draw_opaque.png"); }},
        {"new text", [&] { label->setString("13"); }},
        {"hidden", [&] { label->setVisible(false); }},
    };
    for (const auto& c : changes) {
        c.apply();
        EXPECT_TRUE(renderer->drawSceneIfChanged(scene)) << c.change;
        EXPECT_FALSE(renderer->drawSceneIfChanged(scene)) << c.change << ", then nothing";
    }
    SDL_Surface* kept = display->readCanvas();
    ASSERT_NE(kept, nullptr);
    draw();
    EXPECT_EQ(std::memcmp(kept->pixels, canvas->pixels, static_cast<std::size_t>(kept->pitch) * kept->h), 0);
    SDL_FreeSurface(kept);
    // Drawn whole in between, the canvas is compared with nothing: the next frame is drawn.
    EXPECT_TRUE(renderer->drawSceneIfChanged(scene));
}

// Where the frame is drawn: the offscreen canvas of the design size, or a window smaller than
// the design drawn straight into at its own pixels (where every picture is scaled as it is
// drawn, and only the parts drawn are shown).
class DrawInPartsTest : public DrawTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        if (!GetParam()) return;
        renderer.reset();
        display.reset();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        engine::WindowOptions small;
        small.width = 588;
        small.height = 942;
        display = engine::Display::openWindow(small);
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(display->drawsIntoWindow());
        renderer = std::make_unique<engine::SdlRenderer>(*display);
    }
};

INSTANTIATE_TEST_SUITE_P(Canvases, DrawInPartsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Window" : "Offscreen"; });

// Frames where only some pictures change are drawn again only where they were and are, and look
// as the same frames drawn whole: over a picture at its own size (a background), a
// scaled one (batched with a twin) and a turned one that the moving picture passes, one that
// pulses, and text. Every
// pixel that changed from one frame to the next lies in the parts drawn (which are all a window
// shows again).
TEST_P(DrawInPartsTest, AFrameDrawnInPartsEqualsTheFrameDrawnWhole) {
    const std::string assets = std::string(ZORBOLT_ASSET_DIR) + "/gfx/";
    engine::Sprite* background = engine::Sprite::create(assets + "bg1.png");  // 800 x 1280, opaque
    background->setAnchorPoint({0, 0});
    engine::Sprite* overlay = engine::Sprite::create(assets + "zorbopath.png");  // 800 x 1441, alpha
    overlay->setAnchorPoint({0, 0});
    engine::Sprite* scaled = engine::Sprite::create(kFixtures + "draw_quadrants.png");
    scaled->setPosition(300, 500);
    scaled->setScale(2.3f, 1.7f);
    // Drawn in one batch with the scaled one, away from where anything moves.
    engine::Sprite* twin = engine::Sprite::create(kFixtures + "draw_quadrants.png");
    twin->setPosition(650, 200);
    twin->setScale(1.3f);
    engine::Sprite* turned = engine::Sprite::create(kFixtures + "draw_bar.png");
    turned->setPosition(500, 700);
    turned->setRotation(30);
    engine::Sprite* pulsing = engine::Sprite::create(kFixtures + "draw_nine.png");
    pulsing->setPosition(400, 300);
    engine::Sprite* mover = engine::Sprite::create(kFixtures + "red_10x20.png");
    mover->setScale(3);
    engine::Label* label = engine::Label::create("0", "Arial Bold", 40);
    label->setPosition(600, 1100);
    runScene({background, overlay, scaled, twin, turned, pulsing, mover, label});
    engine::Node* scene = engine::Director::instance().runningScene();

    // Every fifth frame is drawn whole as well (which the next frame then is too): what the
    // parts drawn since left on the canvas must be exactly that.
    SDL_Surface* before = nullptr;
    for (int frame = 0; frame < 50; ++frame) {
        mover->setPosition(250 + frame * 7.5f, 480 + frame * 5.25f);  // across the scaled and turned ones
        pulsing->setScale(1 + 0.05f * static_cast<float>(frame % 7));
        if (frame % 10 == 3) label->setString(std::to_string(frame));
        ASSERT_TRUE(renderer->drawSceneIfChanged(scene));
        SDL_Surface* parts = display->readCanvas();
        ASSERT_NE(parts, nullptr);
        if (before && !renderer->drawnParts().empty()) {
            int outside = 0;
            for (int y = 0; y < parts->h; ++y)
                for (int x = 0; x < parts->w; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y * parts->pitch + x * 4);
                    if (std::memcmp(static_cast<Uint8*>(parts->pixels) + at, static_cast<Uint8*>(before->pixels) + at, 4) == 0)
                        continue;
                    const SDL_Point p{x, y};
                    const auto& drawn = renderer->drawnParts();
                    if (std::none_of(drawn.begin(), drawn.end(), [&](const SDL_Rect& r) { return SDL_PointInRect(&p, &r); }))
                        ++outside;
                }
            EXPECT_EQ(outside, 0) << "frame " << frame;
        }
        if (before) SDL_FreeSurface(before);
        before = parts;
        if (frame % 5 != 4) continue;
        renderer->drawScene(scene);
        SDL_Surface* all = display->readCanvas();
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(std::memcmp(parts->pixels, all->pixels, static_cast<std::size_t>(all->pitch) * all->h), 0)
            << "frame " << frame;
        SDL_FreeSurface(all);
    }
    if (before) SDL_FreeSurface(before);
    EXPECT_GE(renderer->framesDrawnInParts(), 30u);
    // In the window the background and the overlay are kept scaled, and nothing else is.
    EXPECT_EQ(renderer->scaledCopies(), GetParam() ? 2u : 0u);
}
