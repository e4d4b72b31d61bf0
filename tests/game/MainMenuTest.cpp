// The main menu and the help screen: layout, the runner's attract animation, the pulse, every
// way out of the menu with its Java calls and scene changes, and the help screen's close.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "engine/platform/SettingsStore.h"
#include "game/gameplay/HelloWorld.h"
#include "game/menus/ExitLayer.h"
#include "game/menus/help.h"
#include "game/menus/menuscene.h"
#include "game/promotion/GamesLayer.h"
#include "game/scores/LeaderboardScene.h"
#include "game/ScreenFixture.h"

using engine::Vec2;

// Runs the main menu and the help screen frame by frame and reads the results from the scene tree
// and from a journal of Java calls and scene changes. start() puts a theme in the shared record,
// builds the menu and makes it the running scene, so anything else the menu reads while it is
// built must be set before start(). Time is counted in frames, 60 to the second, and framesUntil()
// turns an animation into a number of frames. Tests about leaving the menu call clearJournal()
// after start(), because entering the menu already makes Java calls.
class MainMenuTest : public ScreenFixture {
protected:
    void start(int theme = 1) {
        // Goes in before create(), which picks the background picture by it.
        data->nTheme = theme;
        menu = menuscene::create();
        ASSERT_NE(menu, nullptr);
        runScene({menu});
    }
    static Vec2 topLeft(const engine::Node* node) { return topLeftIn(node, 0, 1280); }
    // Runs frames until the condition holds; how many it took (limit + 1 when it never did).
    static int framesUntil(const std::function<bool()>& condition, int limit) {
        // The frame runs before the condition is looked at, so the smallest answer is 1, even for
        // a condition that already held.
        for (int n = 1; n <= limit; ++n) {
            frames(1);
            if (condition()) return n;
        }
        // A value no successful run can return, so comparisons with the expected count fail when
        // the condition never came true.
        return limit + 1;
    }

    menuscene* menu = nullptr;
};

constexpr const char* kUnsaved = "Your progress cannot be saved!";

TEST_F(MainMenuTest, APlayerWhoseProgressCannotBeSavedIsToldOnceOnScreen) {
    // An ordinary file named "plain" stands where the path of the store needs a directory. The
    // store cannot be opened there and works in memory only.
    std::ofstream(record_.dir / "plain") << "";
    engine::SettingsStore::instance().open((record_.dir / "plain" / "x.db").string());  // memory only
    start();
    ASSERT_NE(label(menu, kUnsaved), nullptr);
    // Four seconds, long enough for the bubble to go.
    frames(240);  // the bubble floats away
    EXPECT_EQ(label(menu, kUnsaved), nullptr);
    // Another save and another menu under the same conditions: the message must not come a second
    // time.
    data->save();
    menu = menuscene::create();
    runScene({menu});
    EXPECT_EQ(label(menu, kUnsaved), nullptr);
}

TEST_F(MainMenuTest, NothingIsSaidWhileProgressIsSaved) {
    start();
    data->save();
    frames(1);
    EXPECT_EQ(label(menu, kUnsaved), nullptr);
}

TEST_F(MainMenuTest, Layout) {
    start();
    struct Element {
        const char* image;
        Vec2 topLeft;
    };
    for (const Element& e : {Element{"bg1.png", {0, 0}}, Element{"zorbopath.png", {0, 0}},
                             Element{"stand.png", {135, 220}}, Element{"hut2.png", {624, 600}},
                             Element{"pop-bg.png", {120, 350}}, Element{"zorbo-text.png", {178, 365}}}) {
        SCOPED_TRACE(e.image);
        ASSERT_NE(sprite(menu, e.image), nullptr);
        EXPECT_EQ(topLeft(sprite(menu, e.image)), e.topLeft);
    }
    // Two huts use the same picture, so a search by picture could not tell them apart. All sprites
    // are walked and the matches kept in tree order.
    std::vector<Vec2> huts;
    for (engine::Sprite* s : all<engine::Sprite>(menu))
        if (s->image() == "hut1.png") huts.push_back(topLeft(s));
    EXPECT_EQ(huts, (std::vector<Vec2>{{0, 55}, {0, 960}}));
    // The menu's own pointers must be the very nodes on screen, because the animation and the
    // change of theme work through them.
    EXPECT_EQ(menu->bgSprite, sprite(menu, "bg1.png"));
    EXPECT_EQ(menu->runner, sprite(menu, "stand.png"));

    EXPECT_EQ(menu->playButton, button(menu, "play.png"));
    EXPECT_EQ(menu->optionButton, button(menu, "option.png"));
    EXPECT_EQ(topLeft(menu->playButton), Vec2(262, 630));
    EXPECT_EQ(topLeft(menu->optionButton), Vec2(262, 770));
    // Four small buttons 120 apart from x = 160 (adverts are supported in this build).
    float x = 160;
    // The pictures are not in the order of their numbers: 4.png comes third. The places are x =
    // 160, 280, 400 and 520.
    for (const char* image : {"1.png", "2.png", "4.png", "3.png"}) {
        SCOPED_TRACE(image);
        ASSERT_NE(button(menu, image), nullptr);
        EXPECT_EQ(topLeft(button(menu, image)), Vec2(x, 930));
        // The same picture is used pressed and unpressed.
        EXPECT_EQ(button(menu, image)->selectedImage(), image);
        x += 120;
    }
    // Each element is drawn above the one before it.
    const auto& rows = menu->children();
    for (std::size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i]->localZOrder(), rows[i - 1]->localZOrder());
}

TEST_F(MainMenuTest, ThemeOutsideItsRangeShowsTheFirstAndIsNotSaved) {
    // Valid themes run from 1 to 4. The values cover both neighbours of that range, a negative one
    // and one far outside.
    for (const int theme : {0, 5, -3, 1000}) {
        SCOPED_TRACE(theme);
        start(theme);
        EXPECT_EQ(menu->bgSprite->image(), "bg1.png");
        // The record in memory is put right, but nothing is written: the store still answers with
        // the default of -1 that is passed in.
        EXPECT_EQ(data->nTheme, 1);
        EXPECT_EQ(engine::SettingsStore::instance().getInt("avatar", -1), -1);
        // Each round needs a fresh engine. The reset is followed by setting the search path again,
        // so that the next menu finds its pictures.
        resetEngine();
        engine::Files::instance().setSearchPaths({pictureDir().string()});
    }
    // The highest theme in the range is taken as it is.
    start(4);
    EXPECT_EQ(menu->bgSprite->image(), "bg4.png");
}

TEST_F(MainMenuTest, ChangeBGShowsTheCurrentTheme) {
    start();
    // Setting the field does not touch the picture by itself; changeBG() reads it and applies it.
    data->nTheme = 3;
    menu->changeBG();
    EXPECT_EQ(menu->bgSprite->image(), "bg3.png");
    EXPECT_EQ(menu->bgSprite, sprite(menu, "bg3.png"));
}

TEST_F(MainMenuTest, AsksForTheBannerThenAnInterstitialOnEntry) {
    start();
    // Both requests go through the same Java call and differ in the argument: [1] for the banner
    // and an empty list for the interstitial. The order is part of the check.
    EXPECT_EQ(javaCalls(), (std::vector<std::string>{"showAds [1]", "showAds []"}));
}

// ---- the attract animation

TEST_F(MainMenuTest, RunnerLeapsFromWallToWallEverySecond) {
    start();
    engine::Sprite* runner = menu->runner;
    const Vec2 home = runner->position();
    EXPECT_EQ(menu->nSide, 0);

    // One second is 60 frames, with one frame of play for where the timer's sum falls.
    EXPECT_NEAR(framesUntil([&] { return menu->bJumping; }, 120), 60, 1);
    // The side changes when the leap starts and not when it lands.
    EXPECT_EQ(menu->nSide, 1);
    // The first picture is taken here because framesUntil() runs a frame before it looks, and
    // would miss it.
    std::vector<std::string> shown{runner->image()};
    const int apex = framesUntil([&] {
        shown.push_back(runner->image());
        // The top of the leap lies halfway between the two landing points: (230 + 580) / 2 = 405.
        return runner->position() == Vec2(405, 1100);
    }, 30);
    EXPECT_NEAR(apex, 12, 1);
    // framesUntil() counts from its own start, so the frames up to the apex are added. The whole
    // leap takes about 24 frames, which is 0.4 s.
    const int landing = apex + framesUntil([&] {
        if (menu->bJumping) shown.push_back(runner->image());
        return !menu->bJumping;
    }, 30);
    EXPECT_NEAR(landing, 24, 1);
    EXPECT_EQ(runner->position(), Vec2(580, 985));
    EXPECT_EQ(runner->image(), "stand.png");
    EXPECT_TRUE(runner->flippedX());
    // The flip frames in their order, one a frame, round and round.
    std::erase(shown, "stand.png");
    // There are seven flip pictures, so at least eight entries are needed to see the cycle start
    // over: entry 6 is "flip (7)" and entry 7 is "flip (1)" again.
    ASSERT_GE(shown.size(), 8u);
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], "flip (" + std::to_string(i % 7 + 1) + ").png") << i;
    const int frameAfterFirst = menu->nFrame;

    // A second after landing it leaps back, carrying on the frame cycle where it stopped.
    EXPECT_NEAR(framesUntil([&] { return menu->bJumping; }, 120), 60, 1);
    EXPECT_EQ(menu->nSide, 0);
    EXPECT_LE(framesUntil([&] { return runner->image() != "stand.png"; }, 2), 1);
    // nFrame counts from 0 and the picture names from 1, so a cycle that stopped with nFrame at 3
    // goes on with "flip (4).png".
    EXPECT_EQ(runner->image(), "flip (" + std::to_string(frameAfterFirst + 1) + ").png");
    framesUntil([&] { return !menu->bJumping; }, 30);
    EXPECT_EQ(runner->position(), Vec2(230, 985));
    EXPECT_FALSE(runner->flippedX());
    EXPECT_EQ(runner->image(), "stand.png");
    // The runner never lands on its starting place. It stands there only until the first leap, and
    // afterwards moves between x = 230 and x = 580.
    EXPECT_NE(runner->position(), home);
}

TEST_F(MainMenuTest, PlayAndOptionButtonsPulse) {
    start();
    // 0.3 s is frame 18, so frame 23 is a few frames into the shrinking and the scale is still on
    // its way.
    frames(23);  // the first step at 0.3 s shrinks both towards 0.9
    EXPECT_LT(menu->playButton->scaleX(), 1.0f);
    EXPECT_GT(menu->playButton->scaleX(), 0.9f);
    EXPECT_FLOAT_EQ(menu->optionButton->scaleX(), menu->playButton->scaleX());
    // This makes 50 frames in all. 0.6 s is frame 36, so the buttons are growing, and two readings
    // two frames apart show the direction.
    frames(27);  // the second at 0.6 s grows them towards 1.05
    const float before = menu->playButton->scaleX();
    frames(2);
    EXPECT_GT(menu->playButton->scaleX(), before);
    EXPECT_LT(menu->playButton->scaleX(), 1.05f);
}

// ---- ways out

TEST_F(MainMenuTest, PlayReplacesTheMenuWithTheGameThroughATiledFade) {
    start();
    clearJournal();
    tapOn(menu->playButton);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"replace HelloWorld fade-tr 0.5"});
    // The fade of 0.5 s takes 30 frames, and one more lets it finish and drop the transition.
    frames(31);
    EXPECT_EQ(engine::Director::instance().transition(), nullptr);
    EXPECT_NE(first<HelloWorld>(running()), nullptr);
    // The menu was replaced and not covered, so the game is the only scene on the stack.
    EXPECT_EQ(engine::Director::instance().stackDepth(), 1u);
}

// Enter is also a game controller's south button.
TEST_F(MainMenuTest, EnterPressesPlayUnlessTheOptionsAreOpen) {
    start();
    // With the options open, the same key press must not start the game. Closing them below and
    // pressing again shows that it was the dialog that held it back.
    tapOn(menu->optionButton);
    clearJournal();
    engine::driver::keyDown(engine::kKeyEnter);
    engine::driver::keyUp(engine::kKeyEnter);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{});

    first<ExitLayer>(menu)->closeCallback(nullptr);
    engine::driver::keyDown(engine::kKeyEnter);
    engine::driver::keyUp(engine::kKeyEnter);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"replace HelloWorld fade-tr 0.5"});
}

TEST_F(MainMenuTest, LeaderboardIsPushedInItsVisibleMode) {
    start();
    clearJournal();
    // Starts from another mode on purpose, so the 0 found below must have been set by the menu.
    LeaderboardScene::UIType = 3;
    data->devid = "D-1";  // a stored device key: the leaderboard asks for none
    tapOn(button(menu, "1.png"));
    EXPECT_EQ(javaCalls(), std::vector<std::string>{"showAds [0]"});
    EXPECT_EQ(LeaderboardScene::UIType, 0);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"push LeaderboardScene"});
    EXPECT_EQ(engine::Director::instance().stackDepth(), 2u);
}

TEST_F(MainMenuTest, HelpIsPushedAndClosingItReturnsToTheMenu) {
    start();
    clearJournal();
    tapOn(button(menu, "2.png"));
    EXPECT_EQ(javaCalls(), std::vector<std::string>{"showAds [0]"});
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"push help"});
    help* screen = first<help>(running());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(topLeft(sprite(screen, "zorbohelp.png")), Vec2(0, 0));
    EXPECT_EQ(topLeft(button(screen, "close.png")), Vec2(680, 20));

    // The menu's animation waits underneath.
    const Vec2 runnerAt = menu->runner->position();
    // Two seconds would hold at least one leap if the covered menu were still running.
    frames(120);
    EXPECT_EQ(menu->runner->position(), runnerAt);

    // The back key does nothing here.
    pressBack();
    frames(1);
    EXPECT_EQ(first<help>(running()), screen);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"push help"});

    clearJournal();
    tapOn(button(screen, "close.png"));
    // The journal names the scene that comes back, not the one that goes.
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"pop menuscene"});
    // Back on the menu, which asks for an interstitial again.
    EXPECT_EQ(javaCalls(), (std::vector<std::string>{"showAds [1]", "showAds []"}));
    EXPECT_EQ(first<menuscene>(running()), menu);
    // With 1 as the centre and 60 as the tolerance, anything up to 61 passes. A runner that never
    // moved gives 121 and fails.
    EXPECT_NEAR(framesUntil([&] { return menu->runner->position() != runnerAt; }, 120), 1, 60);
}

// Where the platform has no social page, the social button is left out and the row of the
// three that remain is centred.
TEST_F(MainMenuTest, WithNoSocialPageTheRowLeavesItsButtonOut) {
    // Set before start(), since the row is laid out when the menu is built.
    setSocialPage(false);
    start();
    EXPECT_EQ(button(menu, "4.png"), nullptr);
    // Half a step further right than the row of four. Three buttons at 220, 340 and 460 have the
    // same middle, 340, as four from 160 to 520.
    float x = 220;
    for (const char* image : {"1.png", "2.png", "3.png"}) {
        SCOPED_TRACE(image);
        ASSERT_NE(button(menu, image), nullptr);
        EXPECT_EQ(topLeft(button(menu, image)), Vec2(x, 930));
        x += 120;
    }
}

TEST_F(MainMenuTest, SocialAndShareButtonsHandOverToTheJavaPart) {
    start();
    clearJournal();
    tapOn(button(menu, "4.png"));
    tapOn(button(menu, "3.png"));
    EXPECT_EQ(javaCalls(), (std::vector<std::string>{"showFB []", R"(showAppSharing ["Zorbolt","com.kelto.zorbo",1])"}));
    // Both buttons hand over to Java and leave the scene stack as it was.
    EXPECT_EQ(sceneOps(), std::vector<std::string>{});
}

TEST_F(MainMenuTest, BackKeyPushesTheMoreGamesListInItsExitMode) {
    start();
    clearJournal();
    // Cleared first, so that finding it true later shows that the back key set it.
    GamesLayer::bExitAd = false;
    engine::driver::keyDown(engine::kKeyBack);
    frames(1);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{});  // on the key going up, not down
    engine::driver::keyUp(engine::kKeyBack);
    frames(1);
    EXPECT_EQ(javaCalls(), std::vector<std::string>{"showAds [0]"});
    EXPECT_TRUE(GamesLayer::bExitAd);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"push GamesLayer"});
}

TEST_F(MainMenuTest, EveryReturnToTheMenuAsksForAnInterstitial) {
    const std::function<void(menuscene*)> opens[] = {
        [](menuscene* m) { tapOn(button(m, "1.png")); },  // leaderboard
        [](menuscene* m) { tapOn(button(m, "2.png")); },  // help
        [](menuscene*) {                                  // more games
            pressBack();
            frames(1);
        },
    };
    start();
    for (const auto& open : opens) {
        open(menu);
        // Makes sure a screen really opened; otherwise the pop below would take away the menu
        // itself.
        ASSERT_EQ(engine::Director::instance().stackDepth(), 2u);
        clearJournal();
        // Popped directly and not through the screen's close button. Only the interstitial is
        // asked for then, while closing help by its button asks for the banner as well.
        engine::Director::instance().popScene();
        frames(1);
        EXPECT_EQ(first<menuscene>(running()), menu);
        EXPECT_EQ(javaCalls(), std::vector<std::string>{"showAds []"});
    }
}

TEST_F(MainMenuTest, OtherKeysAreIgnored) {
    start();
    clearJournal();
    // Each key goes down and up, so a reaction to either half would show in the journal.
    for (const int key : {4, 5, 7, 62}) {
        engine::driver::keyDown(key);
        engine::driver::keyUp(key);
    }
    frames(1);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{});
    EXPECT_EQ(javaCalls(), std::vector<std::string>{});
}
