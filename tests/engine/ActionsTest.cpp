// Actions on nodes: exact timing of sequences and repeats, removal from inside and outside
// a step, reversed scaling, frame animation cycles and pausing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/actions/ActionManager.h"
#include "engine/actions/Animate.h"
#include "engine/actions/CallFunc.h"
#include "engine/actions/Composite.h"
#include "engine/actions/Motion.h"
#include "engine/base/Ref.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Log.h"
#include "engine/scene/Node.h"

using namespace engine;

namespace {

// Steps the action manager by hand, frame by frame, and compares where nodes stand with what the
// elapsed time calls for. The fixture keeps a root node that has entered, add hangs nodes under it
// so that their actions run, and frames advances the time and then drains the autorelease pool.
// Most durations are whole numbers of these frames: 0.1 s is 6 of them. The manager and the pool
// are shared by all tests, so TearDown empties both and checks that no action is left. A derived
// fixture adds a sprite and notes at which frame its picture changes.
constexpr float kFrame = 1.0f / 60.0f;

class ActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        setLogEchoPriority(LogPriority::Error);  // the animations' pictures are only names
        root_ = Node::create();
        // Called by hand because the root has no parent to pass it on; without it the nodes added
        // below would hold their actions and never move.
        root_->onEnter();
    }
    void TearDown() override {
        root_->onExit();
        // The count below is only meaningful after the tree is cleaned up, the root let go and the
        // pool drained. An action left over would be stepped again by the next test.
        root_->cleanup();
        root_ = nullptr;
        AutoreleasePool::instance().drain();
        EXPECT_EQ(ActionManager::instance().totalActionCount(), 0u);
        setLogEchoPriority(LogPriority::Warn);
    }
    // A node in the running tree.
    template <class T = Node>
    T* add(T* node) {
        root_->addChild(node);
        return node;
    }
    // Draining after each step means that an object held by nobody is gone after the first frame;
    // tests that need a node or an action for longer hold it in a RefPtr.
    static void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) {
            ActionManager::instance().update(dt);
            AutoreleasePool::instance().drain();
        }
    }

    // Keeps the root through the drains; the nodes added are held by it as children, so tests may
    // use plain pointers to them.
    RefPtr<Node> root_;
};

TEST_F(ActionsTest, TwoMovesThenCallBackTakeExactlyTheirDurations) {
    Node* runner = add(Node::create());
    runner->setPosition(135, 450);
    int calls = 0;
    runner->runAction(Sequence::create({MoveTo::create(0.1f, {400, 530}), MoveTo::create(0.1f, {665, 450}),
                                        CallFunc::create([&] { ++calls; })}));
    // Six frames are the whole first move. Five more leave the second move one frame short, and
    // the twelfth both ends it and calls back, in the same step.
    frames(6);
    EXPECT_EQ(runner->position(), Vec2(400, 530));
    frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_NE(runner->position(), Vec2(665, 450));
    frames(1);  // 12 frames = 0.2 s
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(runner->position(), Vec2(665, 450));
    EXPECT_EQ(runner->runningActionCount(), 0u);
    frames(10);
    EXPECT_EQ(calls, 1);
}

TEST_F(ActionsTest, TimeLeftWhenOnePartEndsGoesToTheNext) {
    Node* node = add(Node::create());
    node->runAction(Sequence::create({MoveBy::create(0.1f, {100, 0}), MoveBy::create(0.1f, {0, 100})}));
    frames(2, 0.07f);  // 0.14 s: the second move has had 0.04 s of its 0.1 s
    EXPECT_FLOAT_EQ(node->position().x, 100);
    EXPECT_NEAR(node->position().y, 40, 1e-3);
    // The total is now 0.21 s, past the 0.2 s of both moves, and the position must stop at the end
    // point. Had the 0.04 s left over been dropped at the first move's end, y would have been 0
    // above.
    frames(1, 0.07f);
    EXPECT_EQ(node->position(), Vec2(100, 100));
}

TEST_F(ActionsTest, RemovedNodeStopsAndItsCallBackNeverFires) {
    Node* node = add(Node::create());
    bool fired = false;
    node->runAction(Sequence::create({MoveBy::create(0.5f, {0, 150}), CallFunc::create([&] { fired = true; })}));
    frames(3);
    // The parent gives up its hold on removal; this one keeps the node alive so that its position
    // can still be read.
    RefPtr<Node> keep(node);
    node->removeFromParent(true);
    const Vec2 at = node->position();
    frames(60);
    EXPECT_FALSE(fired);
    EXPECT_EQ(node->position(), at);
    EXPECT_EQ(node->runningActionCount(), 0u);
}

TEST_F(ActionsTest, CallBackThatRemovesItsNodeEndsTheSequence) {
    Node* bubble = add(Node::create());
    // The call back removes the node in the middle of its own step, so something else has to hold
    // it for the checks that follow.
    RefPtr<Node> keep(bubble);
    bool after = false;
    // Both calls take no time and would fall due in the same step. The sequence therefore has to
    // notice, between two parts, that it was stopped, or the second call would still run.
    bubble->runAction(Sequence::create({MoveBy::create(0.1f, {0, 150}),
                                        CallFuncN::create([](Node* n) { n->removeFromParent(true); }),
                                        CallFunc::create([&] { after = true; })}));
    frames(7);
    EXPECT_EQ(bubble->parent(), nullptr);
    EXPECT_FALSE(after);
    EXPECT_EQ(bubble->runningActionCount(), 0u);
}

TEST_F(ActionsTest, CallBackMayStartNewActionsOnItsNode) {
    Node* node = add(Node::create());
    int landings = 0;
    // The lambda holds landings, node and jump itself by reference, so no sequence started from it
    // may run on after this test returns.
    std::function<void()> jump = [&] {
        ++landings;
        node->runAction(Sequence::create({MoveBy::create(0.1f, {10, 0}), CallFunc::create(jump)}));
    };
    node->runAction(Sequence::create({MoveBy::create(0.1f, {10, 0}), CallFunc::create(jump)}));
    frames(60);  // 1 s: ten jumps
    // 60 frames hold ten jumps of 6 frames; the lower bound allows the tenth landing to come a
    // little late.
    EXPECT_GE(landings, 9);
    EXPECT_LE(landings, 10);
    // Each landing starts the next jump, so the chain never ends by itself.
    node->stopAllActions();
}

TEST_F(ActionsTest, ScaleByAndItsReverseBreatheBetweenTheTwoScales) {
    Node* tile = add(Node::create());
    tile->setScale(0.98f);
    // The reverse has to undo the factor from wherever grow ended: 0.98 * 1.08 = 1.0584 and back
    // to 0.98.
    ScaleBy* grow = ScaleBy::create(1.0f, 1.08f);
    tile->runAction(RepeatForever::create(Sequence::create({grow, grow->reverse()})));
    const struct {
        int frames;
        float scale;
    } cases[] = {{60, 0.98f * 1.08f}, {60, 0.98f}, {30, 0.98f * 1.08f * 0.5f + 0.98f * 0.5f}, {90, 0.98f}};
    // The frame counts add up: the checks fall at frames 60, 120, 150 and 240. At 150 the second
    // cycle is half-way up, at (0.98 + 1.0584) / 2 = 1.0192.
    for (const auto& c : cases) {
        frames(c.frames);
        EXPECT_NEAR(tile->scaleX(), c.scale, 1e-4);
        EXPECT_FLOAT_EQ(tile->scaleX(), tile->scaleY());
    }
    EXPECT_FLOAT_EQ(ScaleBy::create(1, 0)->reverse()->duration(), 1);  // no division by zero
}

TEST_F(ActionsTest, RotateByTurnsClockwiseAndRepeatsWithoutLosingTime) {
    Node* blade = add(Node::create());
    blade->runAction(RepeatForever::create(RotateBy::create(0.25f, 360)));
    frames(15);
    // The angle is not wrapped at 360, so lost time would show in the sum. A turn is 15 frames of
    // 24 degrees; losing one frame per turn would put the next check, at 41 turns, far outside its
    // 0.5 degree.
    EXPECT_NEAR(blade->rotation(), 360, 1e-2);
    frames(60 * 10);  // 10 s = 40 turns more
    EXPECT_NEAR(blade->rotation(), 41 * 360, 0.5);
    EXPECT_FLOAT_EQ(RotateBy::create(1, 90)->reverse()->duration(), 1);
}

TEST_F(ActionsTest, ScaleToWithNoDurationAppliesAtTheNextStep) {
    Node* flame = add(Node::create());
    flame->runAction(ScaleTo::create(0, 1.35f));
    // Starting an action changes nothing by itself, even when it has no duration; the next step
    // applies the end value and ends the action.
    EXPECT_FLOAT_EQ(flame->scaleX(), 1);
    frames(1);
    EXPECT_FLOAT_EQ(flame->scaleX(), 1.35f);
    EXPECT_EQ(flame->runningActionCount(), 0u);
}

TEST_F(ActionsTest, ConcurrentScalesOnOneNodeLastAddedWins) {
    Node* button = add(Node::create());
    button->runAction(ScaleTo::create(0.4f, 0.9f));
    frames(18);  // 0.3 s later the next pulse starts without stopping the first
    button->runAction(ScaleTo::create(0.4f, 1.05f));
    // For 6 frames both actions set the scale. The first is over at frame 24, the second at frame
    // 18 + 24 = 42, which is where its end value is checked.
    frames(24);
    EXPECT_FLOAT_EQ(button->scaleX(), 1.05f);
}

TEST_F(ActionsTest, NodeOutsideARunningTreeHoldsItsActionsUntilItEnters) {
    // Without a parent nothing else keeps this node through the drains in frames.
    RefPtr<Node> loose(Node::create());
    loose->runAction(MoveBy::create(0.1f, {50, 0}));
    // Ten frames would be more than enough for the whole move, yet none of it happens before the
    // node enters.
    frames(10);
    EXPECT_EQ(loose->position(), Vec2(0, 0));
    root_->addChild(loose.get());  // enters the running tree
    frames(6);
    EXPECT_EQ(loose->position(), Vec2(50, 0));
}

TEST_F(ActionsTest, PausedNodeStandsStillAlsoForActionsStartedWhilePaused) {
    Node* node = add(Node::create());
    // The pause comes before the action on purpose: an action started later must take on the
    // node's paused state.
    node->pause();
    node->runAction(MoveBy::create(0.1f, {50, 0}));
    frames(10);
    EXPECT_EQ(node->position(), Vec2(0, 0));
    node->resume();
    frames(6);
    EXPECT_EQ(node->position(), Vec2(50, 0));
}

TEST_F(ActionsTest, CloneRunsIndependentlyOnAnotherNode) {
    Node* a = add(Node::create());
    Node* b = add(Node::create());
    int calls = 0;
    Sequence* move = Sequence::create({MoveBy::create(0.1f, {10, 0}), CallFunc::create([&] { ++calls; })});
    a->runAction(move);
    frames(3);
    // The copy is taken half-way through the original but begins at its own start: 3 frames later
    // a has arrived at 10 while b is at 5. Both copies call back into the same counter, hence 2
    // calls.
    b->runAction(move->clone());
    frames(3);
    EXPECT_EQ(a->position(), Vec2(10, 0));
    EXPECT_NEAR(b->position().x, 5, 1e-4);
    frames(3);
    EXPECT_EQ(b->position(), Vec2(10, 0));
    EXPECT_EQ(calls, 2);
}

TEST_F(ActionsTest, RunningActionIsNotStartedTwiceButAFinishedOneMayRunAgain) {
    Node* a = add(Node::create());
    Node* b = add(Node::create());
    // The same object is started again after it has ended, when no node need hold it any more, so
    // the test does.
    RefPtr<MoveBy> move(MoveBy::create(0.1f, {10, 0}));
    a->runAction(move.get());
    // The action is still running on a, so this start is ignored: b stays at 0 and a's move is not
    // disturbed.
    b->runAction(move.get());
    frames(6);
    EXPECT_EQ(a->position(), Vec2(10, 0));
    EXPECT_EQ(b->position(), Vec2(0, 0));
    b->runAction(move.get());
    frames(6);
    EXPECT_EQ(b->position(), Vec2(10, 0));
}

TEST_F(ActionsTest, StopActionEndsOnlyThatAction) {
    Node* node = add(Node::create());
    // runAction returns the action, which serves as the handle for stopAction; it is still running
    // when it is used below.
    Action* across = node->runAction(MoveBy::create(1, {60, 0}));
    node->runAction(MoveBy::create(1, {0, 60}));
    frames(30);
    node->stopAction(across);
    frames(30);
    // x stops at the 30 of 60 reached in half a second, while the other move goes on to its end.
    EXPECT_NEAR(node->position().x, 30, 1e-3);
    EXPECT_NEAR(node->position().y, 60, 1e-3);
}

TEST(ActionCreation, NothingToRunGivesNull) {
    EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
    EXPECT_EQ(Animate::create(nullptr), nullptr);
    // Null entries are skipped, so a list of nothing else gives an empty sequence of no duration
    // rather than null.
    EXPECT_TRUE(Sequence::create({nullptr})->duration() == 0);
    EXPECT_FLOAT_EQ(Sequence::create({DelayTime::create(0.5f), nullptr, DelayTime::create(0.25f)})->duration(), 0.75f);
    // These tests have no fixture, so the objects created here are released by hand.
    AutoreleasePool::instance().drain();
}

// Frame animation: the pictures need not exist for the timing; names are what a sprite shows.
class AnimateTest : public ActionsTest {
protected:
    // Held by the root as its child, not by this pointer; add needs the root, so the base SetUp
    // has to run first.
    Sprite* sprite_ = nullptr;
    std::vector<std::pair<int, std::string>> changes_;  // frame number -> picture shown from then

    void SetUp() override {
        ActionsTest::SetUp();
        sprite_ = add(Sprite::create("start.png"));
    }
    // Steps one frame at a time and notes only changes, with frames counted from 1 in each call. A
    // picture set and replaced within one step is not seen.
    void watch(int n) {
        for (int i = 1; i <= n; ++i) {
            const std::string before = sprite_->image();
            frames(1);
            if (sprite_->image() != before) changes_.emplace_back(i, sprite_->image());
        }
    }
};

TEST_F(AnimateTest, RepeatedLoadingAnimationCyclesEveryOnePointThreeSeconds) {
    Animation* loading = Animation::create({"loading1.png", "loading2.png", "loading3.png", "loading4.png"}, 0.325f, true);
    sprite_->runAction(RepeatForever::create(Animate::create(loading)));
    watch(3 * 78);
    // 0.325 s is 19.5 frames, so pictures 2 and 4 are due half-way into a frame; a new cycle
    // starts every 1.3 s = 78 frames with its first picture.
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "loading1.png"},   {20, "loading2.png"},  {39, "loading3.png"},  {59, "loading4.png"},
        {78, "loading1.png"},  {98, "loading2.png"},  {117, "loading3.png"}, {137, "loading4.png"},
        {156, "loading1.png"}, {176, "loading2.png"}, {195, "loading3.png"}, {215, "loading4.png"},
        {234, "loading1.png"}};
    // Although this animation restores the starting picture, "start.png" is missing between
    // cycles: the next cycle begins in the step that ends the last one. It shows only once the
    // action is stopped.
    EXPECT_EQ(changes_, expected);
    sprite_->stopAllActions();
    EXPECT_EQ(sprite_->image(), "start.png");
}

TEST_F(AnimateTest, AtTheEndOfACycleTheStartingPictureIsShownAgain) {
    sprite_->runAction(Animate::create(Animation::create({"a.png", "b.png"}, 0.1f, true)));
    watch(20);
    // Two pictures of 0.1 s last 12 frames, and the step that ends the animation also puts the
    // starting picture back.
    const std::vector<std::pair<int, std::string>> expected = {{1, "a.png"}, {6, "b.png"}, {12, "start.png"}};
    EXPECT_EQ(changes_, expected);
    EXPECT_EQ(sprite_->runningActionCount(), 0u);
}

TEST_F(AnimateTest, WithoutRestoreTheLastPictureStays) {
    sprite_->runAction(Animate::create(Animation::create({"a.png", "b.png"}, 0.1f)));
    watch(20);
    const std::vector<std::pair<int, std::string>> expected = {{1, "a.png"}, {6, "b.png"}};
    EXPECT_EQ(changes_, expected);
    EXPECT_EQ(sprite_->runningActionCount(), 0u);
}

TEST_F(AnimateTest, StoppedAnimationShowsTheStartingPictureAgain) {
    Action* anim = sprite_->runAction(Animate::create(Animation::create({"a.png", "b.png"}, 0.1f, true)));
    // Frame 8 is 0.133 s, inside the second picture's time, so the stop comes in mid-cycle and
    // must restore just as a normal end does.
    frames(8);
    EXPECT_EQ(sprite_->image(), "b.png");
    sprite_->stopAction(anim);
    EXPECT_EQ(sprite_->image(), "start.png");
}

// A step skips the frame's division while the frame shown is still due; it must never miss a
// change: each frame shows from the step whose elapsed time (plus the timing slack) first
// reaches its start, also where that start falls exactly on a frame of the game.
TEST_F(AnimateTest, EachPictureShowsFromTheStepItIsDueWhereverItsStartFalls) {
    const std::vector<std::string> names = {"p0.png", "p1.png", "p2.png", "p3.png", "p4.png", "p5.png"};
    // 1/60 and 2/60 put every start right on a game frame, where rounding matters most; 0.04 is
    // 2.4 frames, and 0.0173 is barely longer than one.
    for (const float delay : {1.0f / 60, 2.0f / 60, 0.04f, 0.05f, 0.1f, 0.325f, 0.0173f}) {
        SCOPED_TRACE(delay);
        Sprite* sprite = add(Sprite::create("start.png"));
        sprite->runAction(Animate::create(Animation::create(names, delay)));
        const double duration = static_cast<double>(delay * static_cast<float>(names.size()));
        double elapsed = 0;
        for (int step = 1; elapsed + FiniteTimeAction::kTimeSlack < duration; ++step) {
            frames(1);
            elapsed += static_cast<double>(kFrame);
            // The last step may reach the end of the animation, where the division gives one index
            // too many: with 1/60 s, step 6 gives 6, held to 5, the last picture, which stays.
            const auto due = std::min(names.size() - 1,
                                      static_cast<std::size_t>((elapsed + FiniteTimeAction::kTimeSlack) / delay));
            ASSERT_EQ(sprite->image(), names[due]) << "step " << step;
        }
        sprite->removeFromParent();
    }
    // A step that ends a hair after or before the moment the next picture is due.
    for (const double hair : {1e-7, -1e-7}) {
        SCOPED_TRACE(hair);
        Sprite* sprite = add(Sprite::create("start.png"));
        sprite->runAction(Animate::create(Animation::create(names, 0.1f)));
        frames(1, 0.01f);
        // Brings the total to 0.1 s less the slack, plus or minus the hair. With the slack added
        // back, the step lands just past the second picture's start or just short of it.
        frames(1, static_cast<float>(0.1f - FiniteTimeAction::kTimeSlack + hair - 0.01f));
        EXPECT_EQ(sprite->image(), hair > 0 ? "p1.png" : "p0.png");
        sprite->removeFromParent();
    }
}

TEST_F(AnimateTest, OnANodeThatIsNoSpriteItOnlyTakesItsTime) {
    Node* plain = add(Node::create());
    bool done = false;
    // A plain node has no picture to set, but the animation must still use up its 0.1 s, 6 frames,
    // and let the sequence reach the call back.
    plain->runAction(Sequence::create({Animate::create(Animation::create({"a.png"}, 0.1f, true)),
                                       CallFunc::create([&] { done = true; })}));
    frames(6);
    EXPECT_TRUE(done);
}

}  // namespace
