// The game scene as a player meets it: the fresh world and head-up display, leaps by tap and
// key, the animation, the fall of the world, pause, lives lost and regained, game over and
// "again".
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/input/EventDispatcher.h"
#include "engine/platform/Random.h"
#include "game/GameFixture.h"
#include "game/shell/gameData.h"

using engine::Node;
using engine::Sprite;
using engine::Vec2;

namespace {

// The helpers work on the game pointer that startGame sets, so a test must call startGame before
// it places a hut.
class GameSceneTest : public GameFixture {
protected:
    // A hut on the runner's own wall, right in its way.
    Sprite* hutInTheWay() {
        // A hut and a runner on the same wall carry opposite tags. The fresh runner on the left
        // wall has tag 1, so its hut gets tag 0 at x = 88; a runner on the right wall has tag 0
        // and its hut gets tag 1 at x = 712.
        const int tag = game->runner->tag() == 1 ? 0 : 1;
        return place(game->huts, tag == 0 ? "hut1.png" : "hut2.png", tag == 0 ? 88 : 712,
                     game->runner->position().y, tag);
    }

    // Frames until the game-over dialog shows, at most limit.
    static int framesUntil(const std::function<bool()>& done, int limit) {
        // A frame is run before the condition is looked at, so the smallest answer is 1 even if it
        // held already. A condition that stays false through limit frames gives -1, which fails a
        // caller's lower bound.
        for (int n = 1; n <= limit; ++n) {
            frames(1);
            if (done()) return n;
        }
        return -1;
    }
};

TEST_F(GameSceneTest, AFreshSceneStandsTheRunnerOnTheLeftWall) {
    startGame();
    const Sprite& runner = *game->runner;
    // The starting pose is not the one a leap ends in: the runner starts at x = 143 turned by 60,
    // while a leap back to this wall turns it by 45 and lands it at x = 135.
    EXPECT_EQ(runner.position(), Vec2(143, 450));
    EXPECT_EQ(runner.rotation(), 60);
    EXPECT_TRUE(runner.flippedX());
    EXPECT_EQ(runner.tag(), 1);
    EXPECT_FLOAT_EQ(runner.scaleX(), 0.65f);
    EXPECT_EQ(runner.image(), "Run_1.png");
    EXPECT_EQ(game->nScore, 0);
    EXPECT_EQ(game->nLives, 0);
    // nSide and the runner's tag number the walls the opposite way round: left is side 0 and tag
    // 1, right is side 1 and tag 0.
    EXPECT_EQ(game->nSide, 0);
    EXPECT_EQ(game->fSpeed, 250);
    // The flags are joined with "or", so one that is set is enough to fail the line.
    EXPECT_FALSE(game->bJumping || game->bStopped || game->bBoosting || game->bPaused || game->bDialogShown);
    EXPECT_TRUE(game->bCanTap);
    EXPECT_EQ(game->enemy, nullptr);
    EXPECT_EQ(game->blade, nullptr);

    EXPECT_EQ(game->scoreLabel->string(), "0");
    EXPECT_EQ(game->scoreLabel->color(), engine::kRed);
    EXPECT_FLOAT_EQ(game->scoreLabel->fontSize(), 42 * 1.1f);
    EXPECT_FLOAT_EQ(game->scoreLabel->position().y, game->scoreBox->position().y);
    EXPECT_EQ(game->livesLabel->string(), "0");
    EXPECT_FLOAT_EQ(game->livesLabel->fontSize(), 35 * 1.1f);
    EXPECT_EQ(game->livesLabel->position(), Vec2(180, 1280 - 1235));
    EXPECT_FLOAT_EQ(game->scoreBox->scaleX(), 1.6f);

    ASSERT_EQ(game->starIcons.size(), 3u);
    for (const auto& icon : game->starIcons) {
        EXPECT_FALSE(icon->sprite->isVisible());
        // The star kind is drawn at random, so the expected picture follows nStarKind instead of
        // being fixed.
        EXPECT_EQ(icon->sprite->image(), game->nStarKind == 1 ? "star.png" : "star1.png");
    }
    EXPECT_EQ(game->runFrames.front(), "Run_1.png");
    EXPECT_EQ(game->runFrames.back(), "Run_8.png");
    EXPECT_EQ(game->flipFrames.back(), "flip (7).png");
    EXPECT_EQ(game->dieFrames.back(), "die_5.png");
    EXPECT_EQ(game->enemyFrames.back(), "runn(8).png");
}

TEST_F(GameSceneTest, TheWorldIsLaidOutInDrawingOrder) {
    // The theme must be set before the scene is built, because the background is picked then. It
    // is put back to 1 straight afterwards, ahead of the assertions that could leave the test
    // early.
    gameData::getData()->nTheme = 3;
    startGame();
    gameData::getData()->nTheme = 1;
    const auto& children = game->children();
    ASSERT_GE(children.size(), 4u);
    EXPECT_EQ(dynamic_cast<Sprite*>(children[0])->image(), "bg3.png");
    // The scroller comes right after the background and under the runner and the display.
    EXPECT_EQ(children[1], game->scroller);
    EXPECT_EQ(children[2], game->scoreBox);
    EXPECT_EQ(children[3], game->runner);
    EXPECT_EQ(game->scroller->scrollEntries.size(), 2u);

    engine::MenuItemImage* pause = findButton(game, "pause.png");
    ASSERT_NE(pause, nullptr);
    const engine::Size size = pause->contentSize();
    // The layout gives the button's top-left corner as (676, 1180) measured from the top of the
    // screen. Nodes are placed by their centre with y going up, hence the half sizes and the
    // subtraction from 1280.
    EXPECT_EQ(pause->position(), Vec2(676 + size.width / 2, 1280 - (1180 + size.height / 2)));

    bool hint = false;
    for (Node* child : children) {
        if (auto* label = dynamic_cast<engine::Label*>(child); label && label->string() == "--- TAP TO JUMP ---") {
            hint = true;
            EXPECT_EQ(label->position(), Vec2(430, 56));
            EXPECT_FLOAT_EQ(label->fontSize(), 28 * 1.1f);
        }
    }
    EXPECT_TRUE(hint);
}

TEST_F(GameSceneTest, TheStarKindIsDrawnOnceForTheScene) {
    // Every seed needs a scene of its own, since the kind is settled while the scene is made. The
    // steps of SetUp are repeated in their order before each one.
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        resetEngine();
        usePictures();
        engine::Random::instance().seed(seed);
        // A second generator with the same seed foretells the first number drawn: a last digit of
        // 0 to 5 means kind 2, 6 to 9 means kind 1. This holds only while the star kind is the
        // first draw from the source; an earlier draw in the scene's set-up would shift the
        // sequence and break the test.
        std::mt19937 replica(seed);
        startGame();
        EXPECT_EQ(game->nStarKind, replica() % 10 < 6 ? 2 : 1) << "seed " << seed;
        // The spawner is called by hand because startGame has unscheduled it. The falling star
        // must use the same picture as the icons in the display.
        game->Movediceupside(0);
        ASSERT_EQ(game->stars.size(), 1u);
        EXPECT_EQ(game->stars[0]->image(), game->starIcons[0]->sprite->image());
    }
}

TEST_F(GameSceneTest, ATapLeapsAcrossTheShaftAndASecondTapMeanwhileDoesNothing) {
    startGame();
    tap({400, 640});
    EXPECT_TRUE(game->bJumping);
    EXPECT_FALSE(game->bCanTap);
    // The side changes at the tap, not at the landing.
    EXPECT_EQ(game->nSide, 1);
    EXPECT_EQ(game->runner->rotation(), -45);
    EXPECT_FALSE(game->runner->flippedX());
    frames(3);
    tap({400, 640});
    frames(3);
    // Six frames, 0.1 s, are half of the leap: the runner is in the middle of the shaft and 80
    // above its standing height of 450. Had the second tap at frame 3 begun a new leap, it would
    // not be here.
    EXPECT_NEAR(game->runner->position().x, 400, 0.5);
    EXPECT_NEAR(game->runner->position().y, 530, 0.5);
    frames(6);
    EXPECT_EQ(game->runner->position(), Vec2(665, 450));
    EXPECT_EQ(game->runner->tag(), 0);
    EXPECT_FALSE(game->bJumping);
    EXPECT_TRUE(game->bCanTap);
    // Another leap's worth of frames: a second tap that had been stored up would move the runner
    // off the wall now.
    frames(12);
    EXPECT_EQ(game->runner->position(), Vec2(665, 450));

    // And back to the left wall.
    tap({400, 640});
    EXPECT_EQ(game->runner->rotation(), 45);
    EXPECT_TRUE(game->runner->flippedX());
    frames(12);
    // The landing spots lie 265 to either side of the shaft's middle: 400 - 265 = 135 and 400 +
    // 265 = 665.
    EXPECT_EQ(game->runner->position(), Vec2(135, 450));
    EXPECT_EQ(game->runner->tag(), 1);
    EXPECT_EQ(game->nSide, 0);
}

TEST_F(GameSceneTest, SpaceAndEnterLeapLikeATapOtherKeysDoNot) {
    startGame();
    engine::driver::keyDown(7);
    engine::driver::keyUp(7);
    EXPECT_FALSE(game->bJumping);
    // The second key starts from the wall the first one reached, so the 12 frames at the end of
    // each round are needed: a key pressed during a leap would be ignored.
    for (int key : {engine::kKeySpace, engine::kKeyEnter}) {
        const int side = game->nSide;
        engine::driver::keyDown(key);
        engine::driver::keyUp(key);
        EXPECT_TRUE(game->bJumping);
        EXPECT_EQ(game->nSide, 1 - side);
        frames(12);
        EXPECT_FALSE(game->bJumping);
    }
}

TEST_F(GameSceneTest, TapsWhileStoppedBoostingOrNotAllowedAreIgnored) {
    startGame();
    // Each flag is set alone and cleared again, which shows that any one of the three is enough to
    // block a leap. The flags are written directly, so no dialog is open that could take the tap
    // instead.
    for (bool HelloWorld::*flag : {&HelloWorld::bStopped, &HelloWorld::bBoosting, &HelloWorld::bPaused}) {
        game->*flag = true;
        tap({400, 640});
        EXPECT_FALSE(game->bJumping);
        game->*flag = false;
    }
    game->bCanTap = false;
    tap({400, 640});
    EXPECT_FALSE(game->bJumping);
}

TEST_F(GameSceneTest, TheRunnerCyclesItsFramesAndTheWorldFallsAt800UnitsASecond) {
    startGame();
    // The star falls past the runner's height of 450 on its way to 400, so it is placed at x =
    // 590, well across the shaft from the runner at x = 143.
    Sprite* star = place(game->stars, "star.png", 590, 1200, 0);
    const float strip = game->scroller->scrollEntries[0]->getTheChild()->position().y;
    frames(60);
    // 25 animation steps of 0.04 s in a second.
    EXPECT_EQ(game->nFrameIndex, 25 % 8);
    EXPECT_EQ(game->runner->image(), game->runFrames[25 % 8]);
    EXPECT_NEAR(star->position().y, 1200 - 800, 0.05);
    EXPECT_NEAR(game->scroller->scrollEntries[0]->getTheChild()->position().y, strip - 800, 0.05);
    // The height grows by one with each frame, not with the distance fallen.
    EXPECT_EQ(game->nScore, 60);
    EXPECT_EQ(game->scoreLabel->string(), "60");
}

TEST_F(GameSceneTest, WhilePausedTheWorldStandsStill) {
    startGame();
    Sprite* star = place(game->stars, "star.png", 590, 1200, 0);
    ASSERT_TRUE(tapButton(game, "pause.png"));
    EXPECT_FALSE(game->bJumping) << "the pause button's tap is not a leap";
    EXPECT_TRUE(game->bPaused);
    EXPECT_TRUE(game->bDialogShown);
    GraphicsBase* shown = dialog();
    ASSERT_NE(shown, nullptr);
    // The dialog is centred vertically: 334 below, its height of 612 and 334 above make 1280.
    EXPECT_EQ(shown->position(), Vec2(121, 334));
    EXPECT_EQ(game->children().back(), shown);
    // The order is worked out from the child count before the dialog was added, so the dialog
    // itself is taken off again here.
    EXPECT_EQ(shown->localZOrder(), static_cast<int>(game->childCount()) - 1 + 653);

    const int score = game->nScore;
    const std::string image = game->runner->image();
    const Vec2 starAt = star->position();
    frames(90);
    EXPECT_EQ(game->nScore, score);
    EXPECT_EQ(game->runner->image(), image);
    EXPECT_EQ(star->position(), starAt);
    // Called directly, the spawners show that they check for the pause themselves and do not rely
    // on being unscheduled. The one star is the star placed above.
    game->Movediceupside(0);
    game->addhouse(0);
    game->addBlade(0);
    EXPECT_EQ(game->stars.size(), 1u);
    EXPECT_TRUE(game->huts.empty());
    EXPECT_EQ(game->enemy, nullptr);

    // Neither the back key nor the pause button does anything while the dialog is open.
    pressBack();
    game->pauseCallback(nullptr);
    EXPECT_TRUE(game->bPaused);
    EXPECT_EQ(dialog(), shown);

    ASSERT_TRUE(tapButton(shown, "play.png"));
    EXPECT_FALSE(game->bPaused);
    EXPECT_FALSE(game->bDialogShown);
    frames(1);
    EXPECT_EQ(dialog(), nullptr);
    // The count goes on from where it stood: the 90 paused frames add nothing and the first frame
    // after resuming adds one.
    EXPECT_EQ(game->nScore, score + 1);
}

TEST_F(GameSceneTest, TheBackKeyPausesAndALeapUnderWayStillLands) {
    startGame();
    tap({400, 640});
    frames(2);
    pressBack();
    EXPECT_TRUE(game->bPaused);
    ASSERT_NE(dialog(), nullptr);
    // Two frames before the pause and ten after it make up the 12 of a leap, so the leap runs on
    // while the world stands still.
    frames(10);
    EXPECT_EQ(game->runner->position(), Vec2(665, 450));
    EXPECT_FALSE(game->bJumping);
    tap({400, 640});
    EXPECT_FALSE(game->bJumping) << "taps are ignored while paused";
}

// The height and lives before the hit, and the height once the runner is back.
struct LifeCase {
    int score, lives, scoreAfter;
};

class LosingALife : public GameSceneTest, public ::testing::WithParamInterface<LifeCase> {};

TEST_P(LosingALife, CostsOneLifeAndAThousandAndTheRunnerComesBackOnTheOtherWall) {
    const LifeCase c = GetParam();
    startGame();
    game->nScore = c.score;
    game->nLives = c.lives;
    hutInTheWay();
    frames(1);
    EXPECT_TRUE(game->bStopped);
    // The contact is found within one frame and turns the speed round; the life is looked at one
    // frame later.
    EXPECT_EQ(game->fSpeed, -250);
    frames(1);
    EXPECT_EQ(game->nLives, c.lives - 1);
    EXPECT_EQ(game->livesLabel->string(), std::to_string(c.lives - 1));
    // The world moves back up while the runner dies and the dying frames play once.
    const float y = game->huts[0]->position().y;
    frames(30);
    // Half a second at 800 units a second, upwards this time, makes 400.
    EXPECT_NEAR(game->huts[0]->position().y, y + 400, 0.05);
    EXPECT_EQ(game->runner->image(), "die_5.png");
    EXPECT_EQ(game->runner->position().x, 400);
    EXPECT_FALSE(game->isScheduled("changeimage"));

    // With the 30 frames above, the runner is still down after 89 frames and back after the 90th,
    // 1.5 s after the life was seen to go.
    frames(59);
    EXPECT_TRUE(game->bStopped);
    frames(1);
    EXPECT_FALSE(game->bStopped);
    // The frames spent stopped add no height, so 2400 becomes exactly 1400.
    EXPECT_EQ(game->nScore, c.scoreAfter);
    EXPECT_EQ(game->scoreLabel->string(), std::to_string(c.scoreAfter));
    EXPECT_EQ(game->fSpeed, 250);
    // The mirror image of the fresh start on the left wall: 800 - 143 = 657, with the rotation of
    // 60 turned to -60.
    EXPECT_EQ(game->runner->position(), Vec2(657, 450));
    EXPECT_EQ(game->runner->rotation(), -60);
    EXPECT_FALSE(game->runner->flippedX());
    EXPECT_EQ(game->runner->tag(), 0);
    EXPECT_EQ(game->nSide, 1);
    EXPECT_TRUE(game->isScheduled("changeimage"));
    EXPECT_EQ(dialog(), nullptr);
    frames(1);
    EXPECT_EQ(game->nScore, c.scoreAfter + 1);
}

// A plain loss, one that would go below zero and is held at 0 (700 - 1000), and one that reaches 0
// exactly, with a life to spare.
INSTANTIATE_TEST_SUITE_P(Scores, LosingALife,
                         ::testing::Values(LifeCase{2400, 1, 1400}, LifeCase{700, 1, 0}, LifeCase{1000, 2, 0}),
                         [](const auto& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores, for example score2400_lives1.
                             return "score" + std::to_string(info.param.score) + "_lives" + std::to_string(info.param.lives);
                         });

TEST_F(GameSceneTest, LosingTheLastLifeOpensGameOverASecondLaterWithTheWorldCleared) {
    // A fresh run has no lives, so the first hit ends it. One more object of each kind is placed
    // away from the runner, so that each list has something to clear.
    startGame();
    game->nScore = 1234;
    hutInTheWay();
    place(game->stars, "star.png", 150, 1000, 1);
    place(game->lifePickups, "life.png", 630, 1100, 1);
    place(game->huts, "hut2.png", 712, 1200, 1);
    frames(1);
    ASSERT_TRUE(game->bStopped);
    // Counted from the frame after the contact. One frame either way is allowed around the 60 of a
    // second, and a dialog that never opens gives -1 and fails the lower bound.
    const int opened = framesUntil([&] { return dialog() != nullptr; }, 120);
    EXPECT_GE(opened, 59);
    EXPECT_LE(opened, 61);
    EXPECT_TRUE(game->bDialogShown);
    EXPECT_TRUE(game->stars.empty());
    EXPECT_TRUE(game->huts.empty());
    EXPECT_TRUE(game->lifePickups.empty());
    EXPECT_TRUE(game->scroller->plainChildren.empty());
    // The two remaining children match the two scroll entries; place adds its objects to the
    // scroller as well as to the lists, so they must go from both.
    EXPECT_EQ(game->scroller->childCount(), 2u) << "only the shaft is left";
    EXPECT_EQ(game->fSpeed, 0);
    EXPECT_FALSE(game->scoreLabel->isVisible());
    EXPECT_FALSE(game->scoreBox->isVisible());
    EXPECT_EQ(game->nScore, 1234);
    EXPECT_EQ(game->nLives, 0);

    const Vec2 strip = game->scroller->scrollEntries[0]->getTheChild()->position();
    frames(60);
    EXPECT_EQ(game->scroller->scrollEntries[0]->getTheChild()->position(), strip);
    EXPECT_EQ(game->nScore, 1234);
    tap({400, 640});
    EXPECT_FALSE(game->bJumping);
    pressBack();
    EXPECT_FALSE(game->bPaused);

    // "again" (a first tap may only show an advert) starts a new run from nothing.
    for (int taps = 0; taps < 2 && dialog(); ++taps) {
        ASSERT_TRUE(tapButton(dialog(), "again.png"));
        frames(1);
    }
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(game->bDialogShown);
    EXPECT_FALSE(game->bStopped);
    EXPECT_EQ(game->fSpeed, 250);
    EXPECT_EQ(game->nLives, 0);
    // The frame run after the restarting tap may already have counted one.
    EXPECT_LE(game->nScore, 1);
    EXPECT_TRUE(game->scoreLabel->isVisible());
    EXPECT_TRUE(game->scoreBox->isVisible());
}

}  // namespace
