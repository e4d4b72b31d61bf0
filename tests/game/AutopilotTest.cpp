// The demo player: it leaps away from what comes at its wall, fetches pickups from the other
// wall, restarts after game over and starts from the menu; and the soak: an hour of game time
// played headless without a crash and without live objects piling up.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/platform/Journal.h"
#include "engine/platform/Random.h"
#include "game/GameFixture.h"
#include "game/gameplay/Autopilot.h"
#include "game/menus/menuscene.h"

using engine::Sprite;

namespace {

class AutopilotTest : public GameFixture {
protected:
    // Plays n frames; returns whether the runner was hit meanwhile.
    bool play(Autopilot& bot, int n) {
        bool hit = false;
        for (int i = 0; i < n; ++i) {
            bot.step();
            frames(1);
            hit = hit || game->bStopped;
        }
        return hit;
    }

    float runnerY() const { return game->runner->position().y; }
    // The wall a runner's tag names: 0 left (tag 1), 1 right (tag 0).
    int wall() const { return game->runner->tag() == 1 ? 0 : 1; }
};

TEST_F(AutopilotTest, StaysPutWhenNothingComes) {
    startGame();
    Autopilot bot(0);
    EXPECT_FALSE(play(bot, 300));
    EXPECT_EQ(game->runner->tag(), 1);
    EXPECT_EQ(game->runner->runningActionCount(), 0u);
}

TEST_F(AutopilotTest, LeapsAwayFromAHutComingDownItsWall) {
    for (int leaps : {0, 1}) {
        resetEngine();
        usePictures();
        startGame();
        Autopilot bot(0);
        // Start from either wall.
        for (int i = 0; i < leaps; ++i) {
            game->jump();
            frames(12);
        }
        const int from = wall();
        place(game->huts, from == 0 ? "hut1.png" : "hut2.png", from == 0 ? 88 : 712, 1100, from);
        EXPECT_FALSE(play(bot, 120)) << "from wall " << from;
        EXPECT_EQ(wall(), 1 - from);
    }
}

TEST_F(AutopilotTest, MovesToTheSafeWallWhenAnEnemyThrows) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        resetEngine();
        usePictures();
        startGame();
        engine::Random::instance().seed(seed);
        Autopilot bot(0);
        game->addBlade(0);
        const int enemyTag = game->enemy->tag();
        EXPECT_FALSE(play(bot, 120)) << "seed " << seed;
        // A blade hits a runner carrying its tag.
        EXPECT_NE(game->runner->tag(), enemyTag) << "seed " << seed;
    }
}

TEST_F(AutopilotTest, FetchesStarsAndLivesFromTheOtherWall) {
    startGame();
    Autopilot bot(0);
    // A star on the right wall carries a right-wall runner's tag (0); a life there carries 1.
    place(game->stars, "star.png", 630, 1000, 0);
    play(bot, 90);
    EXPECT_EQ(game->nStarsCollected, 1);
    EXPECT_EQ(wall(), 1);
    place(game->lifePickups, "life.png", 150, 1000, 0);
    play(bot, 90);
    EXPECT_EQ(game->nLives, 1);
    EXPECT_EQ(wall(), 0);
}

TEST_F(AutopilotTest, NeverLandsOnAHutToFetchAPickup) {
    // A hut near a star on the other wall, from well below it to well above it.
    for (int dy = -240; dy <= 240; dy += 20) {
        resetEngine();
        usePictures();
        startGame();
        Autopilot bot(0);
        place(game->stars, "star.png", 630, 900, 0);
        place(game->huts, "hut2.png", 712, static_cast<float>(900 + dy), 1);
        EXPECT_FALSE(play(bot, 120)) << "hut " << dy << " from the star";
    }
}

TEST_F(AutopilotTest, TapsAgainAfterGameOverAndRecordsTheHeight) {
    startGame();
    Autopilot bot(0);
    game->nScore = 777;
    place(game->huts, "hut1.png", 88, runnerY(), 0);
    frames(1);
    ASSERT_TRUE(game->bStopped);
    for (int i = 0; i < 400 && (game->bStopped || game->bDialogShown); ++i) {
        bot.step();
        frames(1);
    }
    EXPECT_FALSE(game->bDialogShown);
    EXPECT_FALSE(game->bStopped);
    EXPECT_EQ(bot.heights(), std::vector<int>{777});
}

TEST_F(AutopilotTest, StartsARunFromTheMainMenu) {
    engine::Scene* scene = engine::Scene::create();
    scene->addChild(menuscene::create());
    engine::Director::instance().runWithScene(scene);
    frames(1);
    Autopilot bot;
    HelloWorld* started = nullptr;
    for (int i = 0; i < 300 && !started; ++i) {
        bot.step();
        frames(1);
        engine::Scene* running = engine::Director::instance().inputScene();
        if (running && !running->children().empty()) started = dynamic_cast<HelloWorld*>(running->children().front());
    }
    EXPECT_NE(started, nullptr);
}

TEST_F(AutopilotTest, PlaysLongRunsWhenItMakesNoSlips) {
    startGame(false);
    Autopilot bot(0);
    const int tenMinutes = 10 * 60 * kFps;
    for (int i = 0; i < tenMinutes; ++i) {
        bot.step();
        frames(1);
    }
    EXPECT_TRUE(bot.heights().empty());
    EXPECT_GE(game->nScore, tenMinutes - 2000);
}

// An hour of game time: many runs, each ended and restarted by the bot. At every game over
// the world is in the same state (lists cleared, a dialog open), so the number of live
// objects then must not grow from run to run.
TEST_F(AutopilotTest, SoakAnHourOfPlayKeepsLiveObjectsFlat) {
    engine::Journal::instance().setEnabled(false);
    startGame(false);
    Autopilot bot(0.1f, 3);
    const long long hour = 60LL * 60 * kFps;
    std::vector<std::size_t> atGameOver;
    for (long long i = 0; i < hour; ++i) {
        bot.step();
        frames(1);
        if (bot.heights().size() > atGameOver.size()) atGameOver.push_back(engine::Ref::liveCount());
    }
    ASSERT_GE(atGameOver.size(), 5u) << "the soak should cover many runs";
    const std::size_t first = atGameOver.front();
    const std::size_t most = *std::max_element(atGameOver.begin(), atGameOver.end());
    EXPECT_LE(most, first + 12) << "live objects grow from one game over to the next";
    EXPECT_LE(engine::Ref::liveCount(), first + 40);
    EXPECT_EQ(engine::Director::instance().inputScene()->children().front(), game);
}

}  // namespace
