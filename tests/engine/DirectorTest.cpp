// The scene stack, transitions, the frame loop and the application's lifecycle.
#include "engine/app/Director.h"

#include <algorithm>

#include "engine/actions/Motion.h"
#include "engine/app/Application.h"
#include "engine/nodes/Sprite.h"
#include "engine/render/Renderer.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Transition.h"
#include "tests/support/EngineFixture.h"

using engine::Director;
using engine::Scene;
using engine::TransitionKind;
using engine::TransitionScene;
using engine::Vec2;

namespace {

using Log = std::vector<std::string>;

// A screen that records its lifecycle as "name:event" and counts its timer's ticks.
class Screen : public engine::Layer {
public:
    // The timer's lambda holds a bare pointer to the screen and the log is kept by address, so
    // neither extends a lifetime: the log has to outlive any screen that may still record into it.
    static Screen* make(std::string name, Log& log) {
        auto* screen = new Screen();
        screen->init();
        screen->autorelease();
        screen->name_ = std::move(name);
        screen->log_ = &log;
        // Interval 0 means one tick per frame while the screen runs, which is what lets the tests
        // below read ticks as a count of frames.
        screen->schedule([screen](float) { ++screen->ticks; }, "tick", 0);
        return screen;
    }
    // A new scene holding a new screen.
    static Scene* scene(const std::string& name, Log& log, Screen** out = nullptr) {
        Scene* scene = Scene::create();
        Screen* screen = make(name, log);
        scene->addChild(screen);
        // The pointer handed out is borrowed. It is good only while the scene holds the screen, so
        // tests stop using it once that scene has been replaced.
        if (out) *out = screen;
        return scene;
    }
    // In each of these overrides the base class handles the event before it is recorded, so a log
    // entry means the layer's own handling has already returned.
    void onEnter() override { Layer::onEnter(); record("enter"); }
    void onEnterTransitionDidFinish() override { Layer::onEnterTransitionDidFinish(); record("entered"); }
    void onExitTransitionDidStart() override { Layer::onExitTransitionDidStart(); record("leaving"); }
    void onExit() override { Layer::onExit(); record("exit"); }
    void cleanup() override { Layer::cleanup(); record("cleanup"); }
    int ticks = 0;

private:
    void record(const char* what) { log_->push_back(name_ + ":" + what); }
    std::string name_;
    // Dereferenced without a check by record(), so make() must set it before any lifecycle event
    // can arrive.
    Log* log_ = nullptr;
};

class DirectorTest : public EngineFixture {
protected:
    // A shared instance, yet the tests count on a fresh start: no running scene and a frame count
    // of zero, so that 123 frames read as exactly 123.
    Director& director = Director::instance();
    Log log;
};

TEST_F(DirectorTest, SceneChangesHappenAtTheEndOfTheFrameInOrder) {
    Screen* a = nullptr;
    director.runWithScene(Screen::scene("a", log, &a));
    // runWithScene() only queues the scene; nothing runs until a frame has ended.
    EXPECT_EQ(director.runningScene(), nullptr);
    frames(1);
    EXPECT_EQ(director.runningScene(), a->parent());
    director.replaceScene(Screen::scene("b", log));
    EXPECT_EQ(director.runningScene(), a->parent());
    frames(1);
    // The old scene goes through its whole exit, cleanup included, before the new one enters, so
    // two plainly replaced scenes are never on together.
    EXPECT_EQ(log, (Log{"a:enter", "a:entered", "a:leaving", "a:exit", "a:cleanup", "b:enter", "b:entered"}));
    EXPECT_EQ(director.stackDepth(), 1u);
}

TEST_F(DirectorTest, APushedOverSceneStandsStillUntilPoppedAndIsThenToldItsEntryFinished) {
    Screen* menu = nullptr;
    director.runWithScene(Screen::scene("menu", log, &menu));
    frames(1);
    auto* sprite = engine::Node::create();
    menu->addChild(sprite);
    // 600 units in 10 seconds is about one unit per frame at 60 frames a second. The move needs
    // 600 frames, far more than this test runs, so a sprite at rest below has been paused and has
    // not simply arrived.
    sprite->runAction(engine::MoveBy::create(10.0f, Vec2(600, 0)));
    frames(10);
    const int ticks = menu->ticks;
    const float x = sprite->position().x;

    director.pushScene(Screen::scene("help", log));
    frames(1);
    EXPECT_EQ(director.stackDepth(), 2u);
    frames(120);
    EXPECT_EQ(menu->ticks, ticks + 1);  // the frame of the push itself still ran it
    // Read after the push has taken effect, because the frame that carried out the push still
    // moved the sprite once more.
    const float xAfterPush = sprite->position().x;
    EXPECT_GT(xAfterPush, x);
    frames(5);
    EXPECT_EQ(sprite->position().x, xAfterPush);

    // Drops the entries of the first entry and the push, leaving just what the pop causes.
    log.clear();
    director.popScene();
    frames(1);
    EXPECT_EQ(log, (Log{"help:leaving", "help:exit", "help:cleanup", "menu:enter", "menu:entered"}));
    frames(1);
    // The pop takes effect at the end of its frame, after the timers have run, so menu gets no
    // tick there. Its second extra tick comes from the one frame after it; the first was the push
    // frame's.
    EXPECT_EQ(menu->ticks, ticks + 2);
    EXPECT_GT(sprite->position().x, xAfterPush);
}

TEST_F(DirectorTest, PoppingTheLastSceneEndsTheApplication) {
    director.runWithScene(Screen::scene("only", log));
    frames(1);
    director.popScene();
    frames(1);
    EXPECT_TRUE(director.hasEnded());
    EXPECT_EQ(director.runningScene(), nullptr);
    EXPECT_EQ(log.back(), "only:cleanup");
    // Once the director has ended, further frames are ignored and not even counted.
    const long long frame = director.frameCount();
    frames(3);
    EXPECT_EQ(director.frameCount(), frame);
}

// The name is the spelling the journal uses for the kind, and it also serves as the test's suffix.
struct TransitionCase {
    TransitionKind kind;
    const char* name;
};

class DirectorTransitionTest : public DirectorTest, public ::testing::WithParamInterface<TransitionCase> {};

// At 60 frames a second 0.5 s is 30 steps. The frame that starts the transition does not advance
// it, so 15 frames give progress 0.5, 14 more leave it at 29/30, and the next one finishes it.
TEST_P(DirectorTransitionTest, FinishesAfterItsDurationWithTheNotificationsInOrder) {
    director.runWithScene(Screen::scene("out", log));
    frames(1);
    log.clear();
    Screen* in = nullptr;
    Scene* incoming = Screen::scene("in", log, &in);
    director.replaceScene(TransitionScene::create(GetParam().kind, 0.5f, incoming));
    frames(1);
    TransitionScene* transition = director.transition();
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(director.runningScene(), transition);
    // While a transition runs neither scene is offered input, although a scene is running.
    EXPECT_EQ(director.inputScene(), nullptr);
    // Both scenes are alive during the transition: the outgoing one has been told it is leaving
    // but has not exited, and the incoming one has entered but not heard that its entry finished.
    EXPECT_EQ(log, (Log{"out:leaving", "in:enter"}));

    frames(15);
    EXPECT_NEAR(transition->progress(), 0.5f, 1e-4);
    frames(14);
    EXPECT_EQ(director.transition(), transition);
    frames(1);
    EXPECT_EQ(director.transition(), nullptr);
    EXPECT_EQ(director.runningScene(), incoming);
    // The incoming scene takes the transition's place on the stack, so the depth does not grow.
    EXPECT_EQ(director.stackDepth(), 1u);
    EXPECT_EQ(log, (Log{"out:leaving", "in:enter", "out:exit", "out:cleanup", "in:entered"}));
    // Matters for the slide, which moves the incoming scene: it has to end exactly at the origin.
    EXPECT_EQ(incoming->position(), Vec2());
    EXPECT_EQ(in->ticks, 30);  // the incoming scene runs from the start of the transition
    EXPECT_EQ(journalLines("scene").back().find("\"transition\":\"" + std::string(GetParam().name) + "\"") !=
                  std::string::npos,
              true);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DirectorTransitionTest,
                         ::testing::Values(TransitionCase{TransitionKind::FadeTopRight, "fade-tr"},
                                           TransitionCase{TransitionKind::SlideInRight, "slide-in-r"}),
                         [](const auto& info) {
                             // GoogleTest does not accept a hyphen in a parameter name, so
                             // "fade-tr" becomes "fade_tr".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(DirectorTest, TheSlideBringsTheNewSceneInFromTheRightAndTheFadeSweepsFromTheTopRight) {
    director.runWithScene(Screen::scene("out", log));
    frames(1);
    Scene* incoming = Screen::scene("in", log);
    director.replaceScene(TransitionScene::create(TransitionKind::SlideInRight, 1.0f, incoming));
    frames(1);
    TransitionScene* slide = director.transition();
    // The start is one design width to the right. With the ease the offset at half time is 800 ×
    // 0.5² = 200, and the outgoing scene, kept 800 to the left of it, is then at -600.
    EXPECT_FLOAT_EQ(incoming->position().x, 800);
    frames(30);
    EXPECT_GT(incoming->position().x, 0);
    EXPECT_LT(incoming->position().x, 400);  // eases out: more than half way at half time
    EXPECT_FLOAT_EQ(slide->outgoing()->position().x, incoming->position().x - 800);

    // This transition is never given to the director; the test advances it by hand. Columns count
    // from the left and rows from the bottom, so the last of both is the top-right tile and (0, 0)
    // the bottom-left one.
    auto* fade = TransitionScene::create(TransitionKind::FadeTopRight, 1.0f, Scene::create());
    const int lastColumn = TransitionScene::kTileColumns - 1, lastRow = TransitionScene::kTileRows - 1;
    EXPECT_EQ(fade->tileScale(lastColumn, lastRow), 1.0f);
    fade->advance(0.5f);
    EXPECT_LT(fade->tileScale(lastColumn, lastRow), fade->tileScale(0, 0));
    EXPECT_EQ(fade->tileScale(lastColumn, lastRow), 0.0f);
    EXPECT_EQ(fade->tileScale(0, 0), 1.0f);
    fade->advance(0.5f);
    EXPECT_EQ(fade->tileScale(0, 0), 0.0f);
}

TEST_F(DirectorTest, ANewChangeCutsARunningTransitionShort) {
    director.runWithScene(Screen::scene("a", log));
    frames(1);
    director.replaceScene(TransitionScene::create(TransitionKind::FadeTopRight, 0.5f, Screen::scene("b", log)));
    frames(5);
    log.clear();
    Scene* c = Screen::scene("c", log);
    director.replaceScene(c);
    frames(1);
    EXPECT_EQ(director.runningScene(), c);
    EXPECT_EQ(director.transition(), nullptr);
    // The cut transition is first completed as if it had run out, so a exits and b hears that it
    // entered. Then b is taken down like any running scene and c comes in, all within one frame.
    // The log was cleared mid-transition, which is why a:leaving and b:enter are absent.
    EXPECT_EQ(log, (Log{"a:exit", "a:cleanup", "b:entered", "b:leaving", "b:exit", "b:cleanup", "c:enter",
                        "c:entered"}));
}

// No frame runs here, so the five lines show that an operation is journaled when it is called, not
// when it takes effect.
TEST_F(DirectorTest, EverySceneOperationIsJournaled) {
    director.runWithScene(Screen::scene("a", log));
    director.pushScene(Screen::scene("b", log));
    // The journal looks through the transition: the layer it names is that of the incoming scene.
    director.replaceScene(TransitionScene::create(TransitionKind::FadeTopRight, 0.5f, Screen::scene("c", log)));
    director.popScene();
    director.end();
    const std::vector<std::string> lines = journalLines("scene");
    // Stops the test on a wrong count, since the loop below indexes the five expected entries by
    // the number of lines found.
    ASSERT_EQ(lines.size(), 5u);
    const char* expected[] = {
        R"("op":"run","layer":"Screen","transition":null,"duration":null)",
        R"("op":"push","layer":"Screen","transition":null,"duration":null)",
        R"("op":"replace","layer":"Screen","transition":"fade-tr","duration":0.5)",
        R"("op":"pop","layer":"Screen","transition":null,"duration":null)",
        R"("op":"end","layer":null,"transition":null,"duration":null)",
    };
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
}

// Where each picture drawn this frame lands: its first corner in scene coordinates.
class CornerRenderer : public engine::Renderer {
public:
    std::vector<Vec2> corners;
    // Needs at least one vertex, as front() of an empty span is undefined. Corners are kept in
    // drawing order, so the list also tells which picture lies on top.
    void drawTriangles(engine::Texture&, std::span<const engine::Vertex> vertices, std::span<const int>,
                       const engine::Affine& nodeToWorld, engine::Color3, float) override {
        corners.push_back(nodeToWorld.apply(vertices.front().position));
    }
    void drawText(const engine::TextBlock&, const engine::Affine&, engine::Color3, float) override {}
};

Scene* pictureScene(Vec2 at) {
    engine::Files::instance().setSearchPaths({ZORBOLT_TEST_DIR "/engine/fixtures"});
    Scene* scene = Scene::create();
    engine::Sprite* sprite = engine::Sprite::create("red_10x20.png");
    // With the anchor at the bottom-left, the first corner lands exactly on the given position,
    // and the tests can compare it with that directly.
    sprite->setAnchorPoint({0, 0});
    sprite->setPosition(at);
    scene->addChild(sprite);
    return scene;
}

// Frames as a host runs them: each one advanced, then the running scene drawn while the
// director is not stopped.
void drawnFrames(engine::Renderer& renderer, int count) {
    Director& director = Director::instance();
    for (int i = 0; i < count; ++i) {
        // Asked anew for each frame, because a frame may itself stop the director. A skipped frame
        // is neither advanced nor drawn.
        if (!director.isAnimating()) continue;
        director.mainLoop();
        // Drawn after the advance, so a scene change made at the end of this frame already shows
        // in it. Nothing is drawn if the frame left no running scene.
        if (Scene* scene = director.runningScene()) scene->visit(renderer, engine::Affine(), 1.0f);
    }
}

TEST_F(DirectorTest, EachFrameDrawsTheRunningSceneAndBothScenesOfASlide) {
    CornerRenderer renderer;
    director.runWithScene(pictureScene({10, 10}));
    drawnFrames(renderer, 2);
    EXPECT_EQ(renderer.corners, (std::vector<Vec2>{{10, 10}, {10, 10}}));

    renderer.corners.clear();
    director.replaceScene(TransitionScene::create(TransitionKind::SlideInRight, 0.5f, pictureScene({20, 20})));
    drawnFrames(renderer, 1);
    // The incoming scene first, still off to the right; the outgoing one over it.
    EXPECT_EQ(renderer.corners, (std::vector<Vec2>{{820, 20}, {10, 10}}));
    renderer.corners.clear();
    drawnFrames(renderer, 30);
    EXPECT_EQ(renderer.corners.back(), Vec2(20, 20));
    // The first 29 of these frames draw both scenes. The 30th finishes the slide before it draws,
    // so it adds the incoming picture alone: 59 in total.
    EXPECT_EQ(renderer.corners.size(), 2u * 29 + 1);
    director.stopAnimation();
    const long long stoppedAt = director.frameCount();
    // Called directly, past the check in drawnFrames(), to show that the main loop itself refuses
    // to advance while stopped.
    director.mainLoop();
    EXPECT_EQ(director.frameCount(), stoppedAt);
}

// A renderer that records the tiled fade it is asked for.
class TileRenderer : public CornerRenderer {
public:
    int columns = 0, rows = 0;
    std::vector<float> scales;
    // How many corners were recorded before the tiles and how many the callback added. Each tiled
    // draw overwrites both, so they describe the latest one.
    std::size_t cornersBefore = 0, cornersInside = 0;
    void drawTiled(int c, int r, std::span<const float> s, const std::function<void()>& draw) override {
        columns = c;
        rows = r;
        // Copied, because the span only views the caller's values and the test reads them after
        // the call.
        scales.assign(s.begin(), s.end());
        cornersBefore = corners.size();
        // The callback draws the outgoing scene back into this same renderer, so its pictures join
        // the corners list too.
        draw();
        cornersInside = corners.size() - cornersBefore;
    }
};

TEST_F(DirectorTest, AFadeDrawsTheIncomingSceneThenHandsTheOutgoingOneToTheRendererAsTiles) {
    TileRenderer renderer;
    director.runWithScene(pictureScene({10, 10}));
    frames(1);
    director.replaceScene(TransitionScene::create(TransitionKind::FadeTopRight, 1.0f, pictureScene({20, 20})));
    // One frame starts the fade and 29 advance it out of 60, so it is still running when its tiles
    // are compared.
    drawnFrames(renderer, 30);
    TransitionScene* fade = director.transition();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(renderer.columns, TransitionScene::kTileColumns);
    EXPECT_EQ(renderer.rows, TransitionScene::kTileRows);
    ASSERT_EQ(renderer.scales.size(), static_cast<std::size_t>(TransitionScene::kTileColumns * TransitionScene::kTileRows));
    // The scales arrive row by row. No frame runs after the last drawing, so the fade still
    // reports the values it drew with.
    for (int row = 0; row < TransitionScene::kTileRows; ++row)
        for (int column = 0; column < TransitionScene::kTileColumns; ++column)
            EXPECT_EQ(renderer.scales[row * TransitionScene::kTileColumns + column], fade->tileScale(column, row));
    EXPECT_EQ(renderer.corners[renderer.cornersBefore - 1], Vec2(20, 20));  // the incoming scene, under the tiles
    EXPECT_EQ(renderer.cornersInside, 1u);
    EXPECT_EQ(renderer.corners.back(), Vec2(10, 10));
}

TEST_F(DirectorTest, TheClockCountsWholeFramesOfTheInterval) {
    frames(123);
    EXPECT_EQ(director.frameCount(), 123);
    // 123 frames of 1/60 s make 2.05 s.
    EXPECT_NEAR(director.time(), 2.05, 1e-9);
    director.setAnimationInterval(0.5);
    frames(2);
    // Time is summed frame by frame: two frames of 0.5 s add 1 s, and the earlier frames keep the
    // length they had.
    EXPECT_NEAR(director.time(), 3.05, 1e-9);
    // An interval of zero is ignored and the previous one stays.
    director.setAnimationInterval(0);
    EXPECT_EQ(director.animationInterval(), 0.5);
}

TEST_F(DirectorTest, FramePixelsMapOntoTheStretchedDesignArea) {
    // Half the design's width at its full height, so x is scaled by 0.5 and y by 1. Frame pixels
    // count down from the top and design units up from the bottom: design (400, 320) lands at x
    // 200, y 1280 - 320 = 960.
    director.view()->setFrameSize({400, 1280});
    EXPECT_EQ(director.convertToDesign({200, 0}), Vec2(400, 1280));
    EXPECT_EQ(director.convertToDesign({0, 1280}), Vec2(0, 0));
    EXPECT_EQ(director.view()->designToFrame({400, 320}), Vec2(200, 960));
    // Each axis is stretched on its own, so the whole design area stays visible whatever the
    // frame's shape.
    EXPECT_EQ(director.visibleSize(), kDesign);
    EXPECT_EQ(director.visibleOrigin(), Vec2());
}

// A delegate that does what the game's does with the loop.
class Delegate : public engine::Application {
public:
    bool applicationDidFinishLaunching() override {
        Director::instance().runWithScene(Screen::scene("game", *log));
        return true;
    }
    void applicationDidEnterBackground() override { Director::instance().stopAnimation(); }
    void applicationWillEnterForeground() override { Director::instance().startAnimation(); }
    // Must be set before launch(), which dereferences it to build the first scene.
    Log* log = nullptr;
};

TEST_F(DirectorTest, InTheBackgroundNothingAdvances) {
    Delegate app;
    app.log = &log;
    EXPECT_EQ(engine::Application::instance(), &app);
    ASSERT_TRUE(app.launch());
    // A second launch is refused and leaves no trace in the journal, which holds just three lines
    // at the end.
    EXPECT_FALSE(app.launch());
    frames(10);
    // The cast holds because Screen::scene() gives the scene a single child, the screen. The
    // frames above are needed first, or there would be no running scene.
    auto* screen = static_cast<Screen*>(director.runningScene()->children().front());
    const int ticks = screen->ticks;
    const long long frame = director.frameCount();

    app.enterBackground();
    frames(100);
    EXPECT_EQ(screen->ticks, ticks);
    EXPECT_EQ(director.frameCount(), frame);
    app.enterForeground();
    frames(1);
    // Exactly one tick more: the 100 frames spent in the background are not made up for on return.
    EXPECT_EQ(screen->ticks, ticks + 1);

    const std::vector<std::string> lines = journalLines("app");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(R"("op":"launch")"), std::string::npos);
    EXPECT_NE(lines[1].find(R"("op":"background")"), std::string::npos);
    EXPECT_NE(lines[2].find(R"("op":"foreground")"), std::string::npos);
}

}  // namespace
