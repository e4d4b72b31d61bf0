// The pause and game-over dialogs over the game scene: the record a finished run leaves, the
// dialogs' layout and buttons, the scene changes they make and the modal protocol.
#include <gtest/gtest.h>

#include "engine/platform/Files.h"
#include "engine/render/Texture.h"
#include "engine/scene/Transition.h"
#include "game/gameplay/HelloWorld.h"
#include "game/menus/ExitLayer.h"
#include "game/menus/help.h"
#include "game/menus/menuscene.h"
#include "game/shell/GameConfig.h"
#include "game/scores/LeaderboardScene.h"
#include "game/ScreenFixture.h"

using engine::Vec2;

class GameDialogTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        engine::Director::instance().runWithScene(HelloWorld::scene());
        frames(1);
        game = first<HelloWorld>(running());
        ASSERT_NE(game, nullptr);
        clearJournal();
    }

    // The run ends with this height: the game-over dialog opens.
    ExitLayer* gameOver(int height) {
        game->nScore = height;
        game->showplaybutton(0);
        frames(1);
        return dialog();
    }
    ExitLayer* pause() {
        pressBack();
        frames(1);
        return dialog();
    }
    ExitLayer* dialog() const { return first<ExitLayer>(game); }

    HelloWorld* game = nullptr;
};

// ---- the record a finished run leaves

struct RecordCase {
    float best, total;
    int height;
    float newBest, newTotal;
};

class GameOverRecordTest : public GameDialogTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(GameOverRecordTest, RaisesTheBestOnlyWhenHigherAndAlwaysAddsToTheTotal) {
    const RecordCase c = GetParam();
    data->nBestScore = c.best;
    data->nTotalScore = c.total;
    data->nGamesPlayed = 4;
    ExitLayer* layer = gameOver(c.height);
    ASSERT_NE(layer, nullptr);
    EXPECT_FLOAT_EQ(data->nBestScore, c.newBest);
    EXPECT_FLOAT_EQ(data->nTotalScore, c.newTotal);
    EXPECT_EQ(data->nGamesPlayed, 5);  // every finished run counts, a run of 0 too
    // Saved before the dialog is shown: a new process on the same data finds all three.
    gameData* reloaded = record_.restart();
    EXPECT_FLOAT_EQ(reloaded->nBestScore, c.newBest);
    EXPECT_FLOAT_EQ(reloaded->nTotalScore, c.newTotal);
    EXPECT_EQ(reloaded->nGamesPlayed, 5);
}

INSTANTIATE_TEST_SUITE_P(Runs, GameOverRecordTest,
                         ::testing::Values(RecordCase{500, 1000, 499, 500, 1499},   // lower
                                           RecordCase{500, 1000, 500, 500, 1500},   // equal: unchanged
                                           RecordCase{500, 1000, 501, 501, 1501},   // higher
                                           RecordCase{0, 0, 0, 0, 0},               // a run of 0 adds 0
                                           RecordCase{7, 250000, 123456, 123456, 373456}),
                         [](const auto& info) {
                             return "best" + std::to_string(static_cast<int>(info.param.best)) + "_height" +
                                    std::to_string(info.param.height);
                         });

TEST_F(GameDialogTest, GameOverShowsTheRunAndTheUpdatedRecord) {
    data->nBestScore = 900;
    data->nTotalScore = 10000.4f;
    ExitLayer* layer = gameOver(1234);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->gameScreen, game);
    EXPECT_EQ(layer->parentScreen, game);
    EXPECT_TRUE(game->bDialogShown);
    EXPECT_TRUE(layer->bAdBeforeAgain);
    EXPECT_EQ(layer->position(), kDialogCorner);
    EXPECT_EQ(layer->contentSize(), engine::Size(1028, 612));

    struct Shown {
        const char* text;
        Vec2 centre;
        float points;
    };
    for (const Shown& shown : {Shown{"1234", {150, 140}, 42 * 1.1f}, Shown{"1234", {400, 240}, 35 * 1.1f},
                               Shown{"11234", {150, 330}, 35 * 1.1f}}) {
        SCOPED_TRACE(shown.text);
        engine::Label* found = nullptr;
        for (engine::Label* l : all<engine::Label>(layer))
            if (l->string() == shown.text && l->position() == Vec2(shown.centre.x, 612 - shown.centre.y)) found = l;
        ASSERT_NE(found, nullptr);
        EXPECT_FLOAT_EQ(found->fontSize(), shown.points);
        EXPECT_EQ(found->fontName(), "Arial Bold");
    }
}

// A game over frees the pictures no screen shows; the runner's and the enemy's frame cycles are
// not among them, or every run would read them from disk again.
TEST_F(GameDialogTest, GameOverKeepsThePicturesOfTheFrameCycles) {
    engine::Files::instance().setSearchPaths({"gfx"});  // the packaged pictures: every frame exists
    engine::Director::instance().replaceScene(HelloWorld::scene());
    frames(1);
    game = first<HelloWorld>(running());
    ASSERT_NE(game, nullptr);
    ASSERT_NE(gameOver(500), nullptr);
    engine::TextureCache::instance().removeUnusedTextures();
    for (const auto* cycle : {&game->runFrames, &game->enemyFrames, &game->flipFrames, &game->dieFrames})
        for (const std::string& frame : *cycle) EXPECT_NE(engine::TextureCache::instance().find(frame), nullptr) << frame;
}

TEST_F(GameDialogTest, GameOverLayout) {
    ExitLayer* layer = gameOver(10);
    struct Element {
        const char* image;
        Vec2 topLeft;
    };
    for (const Element& e : {Element{"pop-bg.png", {0, 0}}, Element{"height.png", {30, 40}},
                             Element{"best.png", {275, 135}}, Element{"total.png", {30, 230}},
                             Element{"zorbo.png", {370, 380}}}) {
        SCOPED_TRACE(e.image);
        ASSERT_NE(sprite(layer, e.image), nullptr);
        EXPECT_EQ(dialogTopLeft(sprite(layer, e.image)), e.topLeft);
    }
    // Four small buttons 110 apart from x = 50 (adverts are supported in this build).
    float x = 50;
    for (const char* image : {"1.png", "2.png", "4.png", "3.png"}) {
        SCOPED_TRACE(image);
        ASSERT_NE(button(layer, image), nullptr);
        EXPECT_EQ(dialogTopLeft(button(layer, image)), Vec2(x, 600));
        x += 110;
    }
    EXPECT_EQ(layer->playButton, button(layer, "again.png"));
    EXPECT_EQ(layer->menuButton, button(layer, "menu.png"));
    EXPECT_EQ(dialogTopLeft(layer->playButton), Vec2(50, 400));
    // The menu button is scaled about its centre: its unscaled box has its corner at (100, 515).
    EXPECT_FLOAT_EQ(layer->menuButton->scaleX(), 1.42f);
    EXPECT_EQ(layer->menuButton->position(), Vec2(100 + 90, 612 - (515 + 35)));
    // Rows are drawn in their order: the again button above the menu button.
    const auto& rows = layer->children();
    const auto at = [&](engine::Node* button) { return std::find(rows.begin(), rows.end(), button->parent()); };
    EXPECT_LT(at(layer->menuButton), at(layer->playButton));
}

// ---- again

TEST_F(GameDialogTest, WithNoSocialPageTheGameOverRowLeavesItsButtonOut) {
    setSocialPage(false);
    ExitLayer* layer = gameOver(10);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(button(layer, "4.png"), nullptr);
    float x = 105;
    for (const char* image : {"1.png", "2.png", "3.png"}) {
        SCOPED_TRACE(image);
        ASSERT_NE(button(layer, image), nullptr);
        EXPECT_EQ(dialogTopLeft(button(layer, image)), Vec2(x, 600));
        x += 110;
    }
}

TEST_F(GameDialogTest, FirstAgainShowsAnAdvertThenTheSecondRestartsInPlace) {
    game->nLives = 2;
    ExitLayer* layer = gameOver(2500);
    tapOn(layer->playButton);
    EXPECT_EQ(javaCalls(), std::vector<std::string>{"showAds []"});
    ASSERT_EQ(dialog(), layer);
    EXPECT_FALSE(layer->bAdBeforeAgain);

    tapOn(layer->playButton);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(game->bDialogShown);
    EXPECT_EQ(game->nScore, 1);  // set to 0 before the next run starts (no 1000 taken off); tapOn ran its first frame
    EXPECT_EQ(game->nLives, 0);
    EXPECT_FALSE(game->bStopped);
    EXPECT_EQ(running()->children().front(), game);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{});
    EXPECT_EQ(javaCalls(), std::vector<std::string>{"showAds []"});
}

// ---- leaving the game scene, and coming back to the dialog

TEST_F(GameDialogTest, TheRunningHeightIsTheClimbsUntilItStopsAndNoneOffTheGame) {
    game->nScore = 37;
    EXPECT_EQ(runningHeight(), 37);
    game->bStopped = true;
    EXPECT_EQ(runningHeight(), std::nullopt);
    gameOver(37);
    tapOn(dialog()->menuButton);
    frames(31);
    EXPECT_EQ(runningHeight(), std::nullopt);
}

TEST_F(GameDialogTest, MenuReplacesTheGameWithANewMenuSlidingInFromTheRight) {
    gameOver(10);
    tapOn(dialog()->menuButton);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"replace menuscene slide-in-r 0.5"});
    frames(31);
    EXPECT_EQ(engine::Director::instance().transition(), nullptr);
    EXPECT_EQ(engine::Director::instance().stackDepth(), 1u);
    EXPECT_NE(first<menuscene>(running()), nullptr);
    EXPECT_EQ(first<HelloWorld>(running()), nullptr);
    // The new menu asks for its banner as it is made and an interstitial once it has slid in.
    EXPECT_EQ(javaCalls(), (std::vector<std::string>{"showAds [1]", "showAds []"}));
}

TEST_F(GameDialogTest, HelpAndLeaderboardArePushedAndPopBackToTheSameDialog) {
    ExitLayer* layer = gameOver(10);
    tapOn(button(layer, "2.png"));
    EXPECT_EQ(javaCalls(), std::vector<std::string>{"showAds [0]"});
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"push help"});
    help* helpLayer = first<help>(running());
    ASSERT_NE(helpLayer, nullptr);

    // Nothing of the game advances underneath: the dialog's pulse stands still.
    const float scaleWhileCovered = layer->playButton->scaleX();
    frames(30);
    EXPECT_FLOAT_EQ(layer->playButton->scaleX(), scaleWhileCovered);

    clearJournal();
    tapOn(button(helpLayer, "close.png"));
    EXPECT_EQ(javaCalls(), std::vector<std::string>{"showAds [1]"});
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"pop HelloWorld"});
    EXPECT_EQ(dialog(), layer);
    EXPECT_TRUE(game->bDialogShown);
    frames(30);
    EXPECT_NE(layer->playButton->scaleX(), scaleWhileCovered);  // the pulse runs again

    clearJournal();
    LeaderboardScene::UIType = 3;
    data->devid = "D-1";  // a stored device key: the leaderboard asks for none
    tapOn(button(layer, "1.png"));
    EXPECT_EQ(javaCalls(), std::vector<std::string>{"showAds [0]"});
    EXPECT_EQ(LeaderboardScene::UIType, 0);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"push LeaderboardScene"});
}

TEST_F(GameDialogTest, SocialAndShareButtonsHandOverToTheJavaPart) {
    ExitLayer* layer = gameOver(10);
    tapOn(button(layer, "4.png"));
    tapOn(button(layer, "3.png"));
    EXPECT_EQ(javaCalls(), (std::vector<std::string>{"showFB []", R"(showAppSharing ["Zorbolt","com.kelto.zorbo",1])"}));
    EXPECT_EQ(sceneOps(), std::vector<std::string>{});
}

TEST_F(GameDialogTest, ButtonsDoNothingWhileADialogIsOpenOverTheDialog) {
    ExitLayer* layer = gameOver(10);
    layer->bDialogShown = true;
    for (const char* image : {"menu.png", "1.png", "2.png", "4.png", "3.png"}) tapOn(button(layer, image));
    frames(40);
    EXPECT_EQ(javaCalls(), std::vector<std::string>{});
    EXPECT_EQ(sceneOps(), std::vector<std::string>{});
    EXPECT_EQ(dialog(), layer);
}

TEST_F(GameDialogTest, BackKeyIsIgnoredWhileTheGameOverDialogIsShown) {
    ExitLayer* layer = gameOver(10);
    pressBack();
    frames(1);
    EXPECT_EQ(all<ExitLayer>(game), std::vector<ExitLayer*>{layer});
    EXPECT_FALSE(game->bPaused);
}

// ---- pause

TEST_F(GameDialogTest, PauseDialogLayout) {
    ExitLayer* layer = pause();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(game->bPaused);
    EXPECT_TRUE(game->bDialogShown);
    EXPECT_EQ(layer->position(), kDialogCorner);
    EXPECT_EQ(dialogTopLeft(sprite(layer, "pop-bg.png")), Vec2(0, 0));
    EXPECT_EQ(dialogTopLeft(sprite(layer, "GamePaused.png")), Vec2(100, 130));
    EXPECT_EQ(layer->playButton, button(layer, "play.png"));
    EXPECT_EQ(dialogTopLeft(layer->playButton), Vec2(150, 300));
    EXPECT_EQ(layer->menuButton, button(layer, "menu.png"));
    EXPECT_FLOAT_EQ(layer->menuButton->scaleX(), 1.42f);
    EXPECT_EQ(layer->menuButton->position(), Vec2(190 + 90, 612 - (450 + 35)));
    EXPECT_EQ(all<engine::MenuItemImage>(layer).size(), 2u);
}

TEST_F(GameDialogTest, ResumeClosesThePauseDialog) {
    ExitLayer* layer = pause();
    pressBack();  // ignored while the dialog is shown
    frames(1);
    EXPECT_EQ(all<ExitLayer>(game), std::vector<ExitLayer*>{layer});
    EXPECT_TRUE(game->bPaused);

    tapOn(layer->playButton);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(game->bPaused);
    EXPECT_FALSE(game->bDialogShown);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{});

    // The game takes the back key again.
    EXPECT_NE(pause(), nullptr);
}

// What a game controller's buttons reach the game as: Start pauses, the south button (Enter)
// presses the dialog's pulsing button.
TEST_F(GameDialogTest, StartPausesAndEnterResumesOrPlaysAgain) {
    const auto press = [this](int key) {
        engine::driver::keyDown(key);
        engine::driver::keyUp(key);
        frames(1);
    };
    press(engine::kKeyStart);
    ExitLayer* paused = dialog();
    ASSERT_NE(paused, nullptr);
    EXPECT_TRUE(game->bPaused);
    press(engine::kKeyEnter);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(game->bPaused);

    ExitLayer* over = gameOver(10);
    press(engine::kKeyEnter);  // the advert before "again", as a tap shows it
    EXPECT_EQ(dialog(), over);
    press(engine::kKeyEnter);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(game->bStopped);
}

TEST_F(GameDialogTest, MenuFromThePauseDialog) {
    tapOn(pause()->menuButton);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"replace menuscene slide-in-r 0.5"});
}

// ---- the pulse

TEST_F(GameDialogTest, ButtonsPulseEveryThreeTenthsOfASecond) {
    ExitLayer* layer = pause();
    frames(11);  // 0.2 s: before the first step
    EXPECT_FLOAT_EQ(layer->playButton->scaleX(), 1.0f);
    EXPECT_FLOAT_EQ(layer->menuButton->scaleX(), 1.42f);
    EXPECT_EQ(layer->nPulse, 0);
    frames(12);  // 0.4 s: the first step shrinks them towards 0.9 and 1.3
    EXPECT_EQ(layer->nPulse, 1);
    EXPECT_LT(layer->playButton->scaleX(), 1.0f);
    EXPECT_GT(layer->playButton->scaleX(), 0.9f);
    EXPECT_LT(layer->menuButton->scaleX(), 1.42f);
    EXPECT_GT(layer->menuButton->scaleX(), 1.3f);
    frames(27);  // 0.85 s: the second step (at 0.6 s) grows them towards 1.05 and 1.5
    EXPECT_EQ(layer->nPulse, 0);
    const float play = layer->playButton->scaleX(), menu = layer->menuButton->scaleX();
    frames(2);
    EXPECT_GT(layer->playButton->scaleX(), play);
    EXPECT_LT(layer->playButton->scaleX(), 1.05f);
    EXPECT_GT(layer->menuButton->scaleX(), menu);
    EXPECT_LT(layer->menuButton->scaleX(), 1.5f);
}
