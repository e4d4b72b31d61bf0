// What comes down the shaft: where the spawners put things and what they draw, the contact
// boxes at their edges, streaks and the boost, the enemy and its blade, and the removal of
// whatever falls out of the screen.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/platform/Random.h"
#include "game/GameFixture.h"

using engine::Sprite;
using engine::Vec2;

namespace {

// Each test builds a running game, puts sprites into its lists by hand or calls a spawner, then
// lets one contact pass (movecoin) or a number of frames go by and reads the game's fields. The
// runner starts with tag 1. Stars and the blade meet it when their tag equals its own, huts and
// lives when their tag differs. Sixty frames make one second, so frame counts stand for the game's
// timings. Spawner tests run a second generator from the same seed to foretell each draw, which
// works only while both draw in the same order.
class HazardsTest : public GameFixture {
protected:
    // For tests that go through several cases: a hit leaves bStopped, the score and the lives
    // changed, so each case needs a game of its own. The seed is set before startGame, and a test
    // that wants another seed sets it after this call.
    void freshGame() {
        resetEngine();
        usePictures();
        engine::Random::instance().seed(kSeed);
        startGame();
    }

    // A sprite's position is taken as its middle, so its edges lie half a height above and below.
    float runnerTop() const { return game->runner->position().y + game->runner->contentSize().height / 2; }
    float runnerBottom() const { return game->runner->position().y - game->runner->contentSize().height / 2; }
    float runnerY() const { return game->runner->position().y; }
    float runnerH() const { return game->runner->contentSize().height; }

    // Looks the pointer up among the scroller's children and dereferences it only once it is found
    // there. A sprite that was removed, and perhaps destroyed, can therefore still be asked about.
    bool inWorld(const Sprite* object) const {
        for (const auto& node : game->scroller->plainChildren)
            if (node.get() == object) return object->parent() == game->scroller;
        return false;
    }
};

// ---- spawners

TEST_F(HazardsTest, StarsHutsAndLivesComeInAtTheTopOfTheirWall) {
    startGame();
    for (std::uint32_t seed = 0; seed < 8; ++seed) {
        // Seeded like the game's generator, so its first draw tells which wall the spawner picks.
        std::mt19937 replica(seed);
        engine::Random::instance().seed(seed);
        // Eight seeds would run into the limit of five stars, so the list is emptied before each
        // spawn. The sprites themselves stay in the scroller.
        game->stars.clear();
        game->Movediceupside(0);
        const Sprite& star = *game->stars.back();
        const unsigned bit = replica() & 1;
        const float w = star.contentSize().width, h = star.contentSize().height;
        EXPECT_EQ(star.tag(), static_cast<int>(bit));
        // Gives the left and top edges: bit 1 puts the star's left edge at 110, bit 0 at 590, and
        // its top edge is at 1380, 100 above 1280. Half the size is added or taken off to get the
        // middle.
        EXPECT_EQ(star.position(), Vec2((bit ? 110 : 590) + w / 2, 1280 + 100 - h / 2));
        EXPECT_FLOAT_EQ(star.scaleX(), 0.8f);
        EXPECT_TRUE(inWorld(&star));

        // Seeding again makes the hut draw the same bit as the star, so one replica draw serves
        // both.
        engine::Random::instance().seed(seed);
        game->addhouse(0);
        const Sprite& hut = *game->huts.back();
        const float hw = hut.contentSize().width, hh = hut.contentSize().height;
        EXPECT_EQ(hut.tag(), static_cast<int>(bit));
        EXPECT_EQ(hut.image(), bit ? "hut2.png" : "hut1.png");
        // Tags mean opposite sides here: a hut with tag 1 has its left edge at 624, while a star
        // with tag 1 stands on the left at 110.
        EXPECT_EQ(hut.position(), Vec2((bit ? 624 : 0) + hw / 2, 1280 + 200 - hh / 2));
        EXPECT_TRUE(inWorld(&hut));
    }
}

TEST_F(HazardsTest, AnExtraLifeComesSevenTurnsInTen) {
    startGame();
    for (std::uint32_t seed = 0; seed < 30; ++seed) {
        std::mt19937 replica(seed);
        engine::Random::instance().seed(seed);
        // Lives pile up from seed to seed, so the count is compared with the one before the call.
        const std::size_t before = game->lifePickups.size();
        game->addLife(0);
        const std::uint32_t r = replica() % 10;
        // The first draw modulo 10 decides: 4, 5 and 6 give nothing, the other seven values give a
        // life. With nothing to place there is no second draw to check.
        if (r >= 4 && r <= 6) {
            EXPECT_EQ(game->lifePickups.size(), before) << "seed " << seed;
            continue;
        }
        ASSERT_EQ(game->lifePickups.size(), before + 1) << "seed " << seed;
        const Sprite& life = *game->lifePickups.back();
        // The wall comes from the second draw, so it must be read after the one that decided
        // whether a life comes at all. Bit 1 is the right wall at 590, the reverse of the stars.
        const unsigned bit = replica() & 1;
        EXPECT_EQ(life.tag(), static_cast<int>(bit));
        EXPECT_EQ(life.position().x, (bit ? 590 : 110) + life.contentSize().width / 2);
        EXPECT_FLOAT_EQ(life.scaleX(), 0.55f);
        EXPECT_TRUE(inWorld(&life));
    }
}

TEST_F(HazardsTest, NoMoreThanFiveStarsAreInTheWorld) {
    startGame();
    for (int i = 0; i < 7; ++i) game->Movediceupside(0);
    EXPECT_EQ(game->stars.size(), 5u);
    // Below y 0 the next pass drops the star, which frees a place: the limit counts the stars now
    // in the list, not all that were spawned.
    game->stars[0]->setPosition(game->stars[0]->position().x, -1);
    game->movecoin(0);
    EXPECT_EQ(game->stars.size(), 4u);
    game->Movediceupside(0);
    EXPECT_EQ(game->stars.size(), 5u);
}

TEST_F(HazardsTest, SpawnersComeOnTheirIntervalsAndSkipWhileStopped) {
    startGame(false);
    // The first star is due at frame 180, 3 s into the game. Stopping at 179 and then adding a
    // single frame pins the interval from both sides.
    frames(179);
    EXPECT_TRUE(game->stars.empty());
    frames(1);
    EXPECT_EQ(game->stars.size(), 1u);
    // 299 more frames lead to frame 479, and the next one is 480, the 8 s of the enemy.
    frames(8 * 60 - 180 - 1);
    EXPECT_EQ(game->enemy, nullptr);
    frames(1);
    ASSERT_NE(game->enemy, nullptr);
    // The enemy throws 60 frames after it comes in and the blade flies for 0.8 s, so it crosses at
    // about frames 540 to 588. A hit there would stop the game before the hut due at frame 600.
    game->runner->setTag(1 - game->enemy->tag());  // out of the blade's way
    frames(10 * 60 - 8 * 60 - 1);
    EXPECT_TRUE(game->huts.empty());
    frames(1);
    EXPECT_EQ(game->huts.size(), 1u);

    game->bStopped = true;
    const std::size_t stars = game->stars.size();
    // One call of addLife would prove little, since three draws in ten give no life anyway. Ten
    // empty calls by luck alone have a chance of about 6 in a million.
    for (int i = 0; i < 10; ++i) {
        game->Movediceupside(0);
        game->addhouse(0);
        game->addLife(0);
    }
    EXPECT_EQ(game->stars.size(), stars);
    EXPECT_EQ(game->huts.size(), 1u);
    EXPECT_TRUE(game->lifePickups.empty());
}

// ---- contact boxes

// An object's y at one edge of its contact window, nudged by dy, and whether it touches there.
struct Probe {
    bool upperEdge;
    float dy;
    bool touches;
};
// Both edges are exclusive: exactly on the edge nothing touches, half a unit inside it does. The
// inside lies below the upper edge and above the lower one, hence the opposite signs of dy.
constexpr Probe kEdgeProbes[] = {{true, -0.5f, true}, {true, 0, false}, {false, 0.5f, true}, {false, 0, false}};

TEST_F(HazardsTest, AHutOnTheRunnersWallTouchesOnlyInsideItsWindow) {
    // Touching while hut bottom + 130 < runner top and hut top > runner bottom + 10.
    for (const Probe& p : kEdgeProbes) {
        freshGame();
        Sprite* hut = place(game->huts, "hut1.png", 88, 0, 0);
        const float h = hut->contentSize().height;
        // The two conditions solved for the hut's middle: y < runner top - 130 + h/2 and y >
        // runner bottom + 10 - h/2.
        const float y = (p.upperEdge ? runnerTop() - 130 + h / 2 : runnerBottom() + 10 - h / 2) + p.dy;
        SCOPED_TRACE(y);
        hut->setPosition(88, y);
        // Called by hand, so one pass judges exactly the y set above.
        game->movecoin(0);
        EXPECT_EQ(game->bStopped, p.touches);
        EXPECT_EQ(game->nScore, p.touches ? 0 : 1) << "no height in the frame of a hit";
    }
}

TEST_F(HazardsTest, AHutTouchesWithin130UnitsSidewaysAndNeverFromTheOtherWall) {
    freshGame();
    const float runnerRight = game->runner->position().x + game->runner->contentSize().width / 2;
    // Placed at x 0 first because its width is needed to work out where its left edge must go.
    Sprite* hut = place(game->huts, "hut1.png", 0, runnerY(), 0);
    const float hw = hut->contentSize().width;
    hut->setPosition(runnerRight + 130 + hw / 2, runnerY());
    game->movecoin(0);
    EXPECT_FALSE(game->bStopped) << "its left edge 130 to the right of the runner";
    // The gap is now 129.5 instead of 130. The same hut can be used again because the first pass
    // did not touch.
    hut->setPosition(runnerRight + 130 + hw / 2 - 0.5f, runnerY());
    game->movecoin(0);
    EXPECT_TRUE(game->bStopped);

    freshGame();
    // The hut stands within the runner's reach in x and y, so only its equal tag keeps them apart:
    // the wall is judged by the tag, not by x.
    place(game->huts, "hut2.png", 143, runnerY(), 1);
    game->movecoin(0);
    EXPECT_FALSE(game->bStopped) << "a hut tagged as the runner is on the other wall";
}

TEST_F(HazardsTest, StarsAndLivesAreTakenInsideTheirWindows) {
    // Stars: y − h < runner y and y > runner y − runner h.
    // Lives: y − h + 60 < runner y and y > runner y − runner h.
    for (const bool star : {true, false}) {
        for (const Probe& p : kEdgeProbes) {
            freshGame();
            // A star on the runner's wall carries its tag, a life the other one.
            Sprite* item = star ? place(game->stars, "star.png", 150, 0, 1)
                                : place(game->lifePickups, "life.png", 150, 0, 0);
            const float h = item->contentSize().height;
            // The upper limits solved for y. With the runner at 450 and a picture 80 high, a star
            // is taken below 530 and a life below 470; the lower limit is the same for both.
            const float upper = star ? runnerY() + h : runnerY() + h - 60;
            const float y = (p.upperEdge ? upper : runnerY() - runnerH()) + p.dy;
            SCOPED_TRACE((star ? "star at " : "life at ") + std::to_string(y));
            const bool taken = p.touches;
            item->setPosition(150, y);
            game->movecoin(0);
            if (star) {
                EXPECT_EQ(game->stars.empty(), taken);
                EXPECT_EQ(game->nStarsCollected, taken ? 1 : 0);
                EXPECT_EQ(game->starIcons[0]->sprite->isVisible(), taken);
            } else {
                EXPECT_EQ(game->lifePickups.empty(), taken);
                EXPECT_EQ(game->nLives, taken ? 1 : 0);
                EXPECT_EQ(game->livesLabel->string(), taken ? "1" : "0");
            }
            // The list and the scroller have to agree: a taken item leaves both, an untouched one
            // stays in both.
            EXPECT_EQ(inWorld(item), !taken);
        }
    }
}

TEST_F(HazardsTest, PickupsOnTheOtherWallAreLeft) {
    startGame();
    place(game->stars, "star.png", 630, runnerY(), 0);
    // The life stands at the runner's x but has the runner's tag, which for a life means the other
    // wall.
    place(game->lifePickups, "life.png", 150, runnerY(), 1);
    game->movecoin(0);
    EXPECT_EQ(game->stars.size(), 1u);
    EXPECT_EQ(game->lifePickups.size(), 1u);
}

TEST_F(HazardsTest, NothingTouchesTheRunnerDuringALeap) {
    startGame();
    // The leap has to be under way before anything is placed, or the frame that starts it would
    // already find contacts.
    tap({400, 640});
    frames(1);
    // One hut for each tag, so one of them would touch whichever tag the runner carries in the
    // leap. The star, the life and the blade take their tags from the runner as it is now.
    place(game->huts, "hut1.png", 88, runnerY(), 0);
    place(game->huts, "hut2.png", 712, runnerY(), 1);
    place(game->stars, "star.png", 150, runnerY(), game->runner->tag());
    place(game->lifePickups, "life.png", 150, runnerY(), 1 - game->runner->tag());
    game->blade = game->addGraphics(0, 0, "blade.png", nullptr);
    game->blade->setPosition(400, runnerY() + 1);
    game->blade->setTag(game->runner->tag());
    game->movecoin(0);
    EXPECT_FALSE(game->bStopped);
    EXPECT_EQ(game->stars.size(), 1u);
    EXPECT_EQ(game->lifePickups.size(), 1u);
    // One for the frame after the tap and one for the pass by hand: height goes on counting during
    // a leap.
    EXPECT_EQ(game->nScore, 2);
}

TEST_F(HazardsTest, WhatFallsOutOfTheScreenLeavesTheWorld) {
    startGame();
    Sprite* hut = place(game->huts, "hut1.png", 88, -0.5f, 0);
    Sprite* star = place(game->stars, "star.png", 150, -0.5f, 1);
    Sprite* life = place(game->lifePickups, "life.png", 150, -0.5f, 0);
    // The limit is strict: -0.5 is out, 0 stays.
    Sprite* kept = place(game->stars, "star.png", 630, 0, 0);
    game->movecoin(0);
    for (const Sprite* gone : {hut, star, life}) EXPECT_FALSE(inWorld(gone));
    EXPECT_TRUE(game->huts.empty());
    EXPECT_TRUE(game->lifePickups.empty());
    ASSERT_EQ(game->stars.size(), 1u);
    EXPECT_EQ(game->stars[0].get(), kept) << "y 0 is still on the screen";
    EXPECT_EQ(game->scroller->plainChildren.size(), 1u);
}

// ---- streaks and the boost

TEST_F(HazardsTest, AMissedStarBreaksTheStreak) {
    startGame();
    // One star a pass, so the streak is carried from one pass to the next.
    for (int i = 0; i < 2; ++i) {
        place(game->stars, "star.png", 150, runnerY(), 1);
        game->movecoin(0);
    }
    EXPECT_EQ(game->nStarsCollected, 2);
    EXPECT_TRUE(game->starIcons[1]->sprite->isVisible());
    // A star leaving at the bottom counts as missed even though it was on the other wall, out of
    // the runner's reach. It clears the count and the icons, and the next star starts again at
    // one.
    place(game->stars, "star.png", 630, -1, 0);
    game->movecoin(0);
    EXPECT_EQ(game->nStarsCollected, 0);
    for (const auto& icon : game->starIcons) EXPECT_FALSE(icon->sprite->isVisible());
    place(game->stars, "star.png", 150, runnerY(), 1);
    game->movecoin(0);
    EXPECT_EQ(game->nStarsCollected, 1);
    EXPECT_TRUE(game->starIcons[0]->sprite->isVisible());
    EXPECT_FALSE(game->starIcons[1]->sprite->isVisible());
}

TEST_F(HazardsTest, ThreeStarsInARowBoostTheRunnerFor500) {
    startGame();
    // All three lie in the window together, so a single pass takes them and starts the boost.
    for (int i = 0; i < 3; ++i) place(game->stars, "star.png", 150, runnerY(), 1);
    game->movecoin(0);
    // Read after the pass that started the boost, so the sum at the end counts only the frames run
    // from here on.
    const int start = game->nScore;
    EXPECT_TRUE(game->bBoosting);
    EXPECT_FALSE(game->bJumping) << "contacts go on until the runner is in the middle";
    EXPECT_EQ(game->nStarsCollected, 0);
    for (const auto& icon : game->starIcons) EXPECT_FALSE(icon->sprite->isVisible());

    // Nine frames are the 0.15 s the runner needs to reach the middle. Only on arrival do the
    // speed, bJumping and the flame change.
    frames(9);
    EXPECT_EQ(game->runner->position(), Vec2(400, 450));
    EXPECT_EQ(game->fSpeed, 1500);
    EXPECT_TRUE(game->bJumping);
    ASSERT_NE(game->boostFlame, nullptr);
    // The anchor at the middle of the top edge makes the flame hang down from its position.
    EXPECT_EQ(game->boostFlame->anchorPoint(), Vec2(0.5f, 1.0f));
    EXPECT_EQ(game->boostFlame->localZOrder(), 1);

    // The flame pulses with the animation and follows the runner; the runner shows Run_5.
    frames(3);
    EXPECT_EQ(game->boostFlame->position(), Vec2(400 - 5, 450 - 35));
    EXPECT_EQ(game->runner->image(), "Run_5.png");
    const float scale = game->boostFlame->scaleX();
    // Any of the five scales will do, so the check does not depend on which step of the pulse this
    // frame shows.
    EXPECT_TRUE(scale == 0.95f || scale == 1.25f || scale == 1.35f || scale == 1.3f || scale == 1.0f) << scale;
    tap({400, 640});
    EXPECT_EQ(game->runner->runningActionCount(), 0u) << "no leap during a boost";

    // Nothing touches the runner at full speed.
    place(game->huts, "hut1.png", 88, runnerY(), 0);
    frames(1);
    EXPECT_FALSE(game->bStopped);

    // 2.0 s after reaching the middle the boost ends: +500, back to the left wall in
    // 0.15 s, and a new runner on the wall opposite the one its tag names.
    frames(120 - 4 - 1);
    EXPECT_EQ(game->fSpeed, 1500);
    frames(1);
    EXPECT_EQ(game->fSpeed, 250);
    EXPECT_EQ(game->boostFlame, nullptr);
    frames(9);
    EXPECT_FALSE(game->bBoosting);
    EXPECT_FALSE(game->bJumping);
    EXPECT_EQ(game->runner->position(), Vec2(657, 450));
    EXPECT_EQ(game->runner->tag(), 0);
    EXPECT_EQ(game->nSide, 1);
    // One height a frame throughout (less the frame the new speed took over) and 500.
    const int boostFrames = 9 + 120 + 9;
    EXPECT_NEAR(game->nScore, start + 500 + boostFrames, 1);
}

TEST_F(HazardsTest, AHitOnTheWayToTheMiddleCancelsTheBoost) {
    startGame();
    for (int i = 0; i < 3; ++i) place(game->stars, "star.png", 150, runnerY(), 1);
    game->movecoin(0);
    ASSERT_TRUE(game->bBoosting);
    // bJumping is still false on the way to the middle, so this hut can hit although the boost has
    // begun.
    place(game->huts, "hut1.png", 88, runnerY(), 0);
    frames(1);
    ASSERT_TRUE(game->bStopped);
    const int score = game->nScore;
    // One frame more than the nine the way to the middle takes: if the arrival still came after
    // the hit, bJumping and the flame would show it here.
    frames(10);
    EXPECT_FALSE(game->bBoosting);
    EXPECT_FALSE(game->bJumping);
    EXPECT_EQ(game->boostFlame, nullptr);
    EXPECT_EQ(game->fSpeed, -250);
    // Game over a second after the hit; the world then stays at rest and no boost pays out.
    frames(60 + 150);
    EXPECT_TRUE(game->bDialogShown);
    EXPECT_EQ(game->fSpeed, 0);
    EXPECT_EQ(game->nScore, score);
}

// ---- the enemy and its blade

TEST_F(HazardsTest, TheEnemyRunsInThrowsItsBladeAcrossAndLeaves) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        freshGame();
        // Seeded after freshGame, which sets its own seed, so that the first draw is the enemy's
        // side.
        engine::Random::instance().seed(seed);
        std::mt19937 replica(seed);
        const int side = static_cast<int>(replica() & 1);
        game->addBlade(0);
        const engine::RefPtr<Sprite> enemy = game->enemy;  // kept to look at after it has gone
        ASSERT_NE(enemy.get(), nullptr);
        // The runner stays on the wall the blade does not fly to.
        game->runner->setTag(1 - side);
        EXPECT_EQ(game->nEnemySide, side);
        EXPECT_EQ(enemy->tag(), side);
        EXPECT_EQ(enemy->image(), "runn(1).png");
        EXPECT_EQ(enemy->position().x, (side ? 547 : 68) + enemy->contentSize().width / 2);
        EXPECT_EQ(enemy->rotation(), side ? -90 : 90);
        EXPECT_EQ(enemy->flippedX(), side == 1);
        EXPECT_FLOAT_EQ(enemy->scaleX(), 0.7f);

        // 48 frames are the 0.8 s of the run down to y 1080. The throw follows 12 frames later,
        // one second after the enemy came in.
        frames(48);
        EXPECT_FLOAT_EQ(enemy->position().y, 1080);
        EXPECT_EQ(enemy->image(), game->enemyFrames[static_cast<std::size_t>(game->nFrameIndex)]);
        EXPECT_EQ(game->blade, nullptr);
        // It throws even when the game is paused meanwhile.
        game->bPaused = true;
        frames(12);
        ASSERT_NE(game->blade, nullptr);
        Sprite* blade = game->blade;
        // The replica's second draw: 0 to 5 give blade.png, 6 to 9 blade1.png. It matches only as
        // long as the game draws nothing else between the side and this pick.
        const unsigned pick = replica() % 10;
        EXPECT_EQ(blade->image(), pick <= 5 ? "blade.png" : "blade1.png");
        EXPECT_EQ(blade->tag(), side);
        EXPECT_FLOAT_EQ(blade->scaleX(), 0.45f);
        // The blade's left edge is at the enemy's x and its top edge at 1160, reckoned from the
        // unscaled size.
        EXPECT_EQ(blade->position(), Vec2(enemy->position().x + blade->contentSize().width / 2,
                                          1080 + 80 - blade->contentSize().height / 2));
        EXPECT_EQ(blade->runningActionCount(), 2u) << "the spin and the flight";
        game->bPaused = false;

        // Counted from the throw: at 30 frames the enemy is still there, at 42 (0.7 s) it is gone,
        // and at 48 (0.8 s) the blade is gone as well.
        frames(30);
        EXPECT_EQ(game->enemy, enemy.get()) << "it leaves 0.5 s after the throw, in 0.2 s";
        frames(12);
        EXPECT_EQ(game->enemy, nullptr);
        EXPECT_EQ(enemy->parent(), nullptr);
        EXPECT_NE(game->blade, nullptr);
        frames(6);
        EXPECT_EQ(game->blade, nullptr) << "the blade's flight takes 0.8 s";
        EXPECT_FALSE(game->bStopped);
    }
}

TEST_F(HazardsTest, TheBladeHitsInsideTheRunnersHeightAndEndsTheRunWhateverTheLives) {
    struct Row {
        float y;
        bool hits;
    };
    // y is the distance inside the window, from its lower or its upper edge. On the edge and half
    // a unit outside nothing happens, half a unit inside hits.
    for (const Row& r : {Row{0, false}, Row{0.5f, true}, Row{-0.5f, false}}) {
        for (bool top : {false, true}) {
            freshGame();
            game->nLives = 3;
            game->blade = game->addGraphics(0, 0, "blade.png", nullptr);
            game->blade->setTag(game->runner->tag());
            // The window runs from the runner's middle to a full height above it, so it reaches
            // half a height over the runner's head.
            const float y = top ? runnerY() + runnerH() - r.y : runnerY() + r.y;
            game->blade->setPosition(400, y);
            game->movecoin(0);
            EXPECT_EQ(game->bStopped, r.hits) << y;
            // A hit by the blade takes all three lives at once, where a miss leaves them.
            EXPECT_EQ(game->nLives, r.hits ? 0 : 3) << y;
        }
    }
    // Flying to the other wall it misses.
    freshGame();
    game->blade = game->addGraphics(0, 0, "blade.png", nullptr);
    game->blade->setTag(1 - game->runner->tag());
    game->blade->setPosition(400, runnerY() + 1);
    game->movecoin(0);
    EXPECT_FALSE(game->bStopped);

    // With three spare lives the game-over dialog still opens a second after the hit.
    freshGame();
    game->nLives = 3;
    game->blade = game->addGraphics(0, 0, "blade.png", nullptr);
    game->blade->setTag(game->runner->tag());
    game->blade->setPosition(400, runnerY() + 1);
    // A real frame instead of movecoin, since the dialog depends on the time that runs on after
    // the hit.
    frames(1);
    ASSERT_TRUE(game->bStopped);
    // 59 frames fall short of the second after the hit; the two that follow take it past.
    frames(59);
    EXPECT_EQ(dialog(), nullptr);
    frames(2);
    EXPECT_NE(dialog(), nullptr);
    EXPECT_EQ(game->nLives, 0);
    EXPECT_EQ(game->livesLabel->string(), "0");
}

}  // namespace
