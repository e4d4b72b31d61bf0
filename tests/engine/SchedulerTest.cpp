// Timers: intervals, repeats, delays, the next-tick one-shot, pausing, and changes made from
// inside a callback.
#include "engine/scene/Scheduler.h"

#include "engine/scene/Node.h"
#include "tests/support/EngineFixture.h"

using engine::Node;
using engine::Scheduler;

namespace {

// Runs timers on a node in a running scene and counts how often they fire as frames are stepped.
// SetUp must run the base fixture's first and then put node in the scene, since timers of a node
// outside it do not advance. Most tests schedule the callback from count(), step with frames and
// compare fired. Sixty frames make one second, which is where the frame numbers come from.
class SchedulerTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        node = Node::create();
        runScene({node});
    }
    Node* node = nullptr;
    int fired = 0;
    // The callback captures the fixture itself, so each call raises the shared counter, whichever
    // node it is scheduled on.
    std::function<void(float)> count() {
        return [this](float) { ++fired; };
    }
};

// One timer set-up, the number of frames to step and the total number of calls expected by then.
struct IntervalCase {
    float interval;
    unsigned repeat;
    float delay;
    long long frames;
    int expected;
};

class SchedulerIntervalTest : public SchedulerTest, public ::testing::WithParamInterface<IntervalCase> {};

TEST_P(SchedulerIntervalTest, FiresOnTheFrameItsTimeIsUp) {
    const IntervalCase& c = GetParam();
    node->schedule(count(), "t", c.interval, c.repeat, c.delay);
    frames(c.frames);
    EXPECT_EQ(fired, c.expected);
}

// At 0.04 s a timer is due every 2.4 frames, so the surplus has to carry over: 60 frames give 25
// calls, where rounding up to 3 frames would give 20. With a delay, the first call comes when the
// delay ends, at frame 60, not one interval later. The second follows 0.5 s on, at frame 90.
INSTANTIATE_TEST_SUITE_P(
    Cases, SchedulerIntervalTest,
    ::testing::Values(IntervalCase{0, Scheduler::kRepeatForever, 0, 10, 10},     // every frame
                      IntervalCase{1.0f, Scheduler::kRepeatForever, 0, 59, 0},   // not a frame early
                      IntervalCase{1.0f, Scheduler::kRepeatForever, 0, 60, 1},   // nor a frame late
                      IntervalCase{0.04f, Scheduler::kRepeatForever, 0, 60, 25}, // shorter than 3 frames
                      IntervalCase{3.0f, Scheduler::kRepeatForever, 0, 360, 2},
                      IntervalCase{0.1f, 2, 0, 600, 3},                          // repeat + 1 in all
                      IntervalCase{0.5f, Scheduler::kRepeatForever, 1.0f, 59, 0}, // delay first
                      IntervalCase{0.5f, Scheduler::kRepeatForever, 1.0f, 60, 1},
                      IntervalCase{0.5f, Scheduler::kRepeatForever, 1.0f, 90, 2}));

TEST_F(SchedulerTest, DelayZeroOneShotRunsAtTheNextTickOnly) {
    node->scheduleOnce(count(), 0, "once");
    // Even with no delay the callback must not run inside scheduleOnce itself.
    EXPECT_EQ(fired, 0);
    frames(1);
    EXPECT_EQ(fired, 1);
    frames(5);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(node->isScheduled("once"));
}

TEST_F(SchedulerTest, OneShotAfterADelayPassesTheDelay) {
    float passed = 0;
    node->scheduleOnce([&](float dt) { passed = dt; ++fired; }, 1.5f, "once");
    // 1.5 s is 90 frames, so the timer is still waiting after 89.
    frames(89);
    EXPECT_EQ(fired, 0);
    frames(1);
    EXPECT_EQ(fired, 1);
    // The callback gets the whole time waited, not the length of the last frame.
    EXPECT_FLOAT_EQ(passed, 1.5f);
}

TEST_F(SchedulerTest, SchedulingTheSameKeyReplacesTheTimer) {
    node->schedule(count(), "t", 0);
    node->schedule([&](float) { fired += 100; }, "t", 0);
    frames(1);
    // The amounts tell the outcomes apart: 1 would mean that the old timer stayed, 101 that both
    // ran.
    EXPECT_EQ(fired, 100);
}

TEST_F(SchedulerTest, CallbacksMayUnscheduleThemselvesAndAddTimersForTheNextTick) {
    int added = 0;
    node->schedule([&](float) {
        ++fired;
        // The timer is removed while its own callback is still running, and another is added to
        // the same node straight after.
        node->unschedule("self");
        node->schedule([&](float) { ++added; }, "later", 0);
    }, "self", 0);
    frames(1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(added, 0);  // waits for the next tick
    frames(2);
    EXPECT_EQ(fired, 1);
    // The added timer fires on the second and third frames.
    EXPECT_EQ(added, 2);
}

TEST_F(SchedulerTest, PausedTimersStandStillAndGoOnWhereTheyStopped) {
    node->schedule(count(), "t", 1.0f);
    frames(30);
    node->pause();
    frames(300);
    EXPECT_EQ(fired, 0);
    node->resume();
    // The 30 frames before the pause still count, so the 1 s timer needs 30 more: 29 are too few,
    // and the 300 paused ones add nothing.
    frames(29);
    EXPECT_EQ(fired, 0);
    frames(1);
    EXPECT_EQ(fired, 1);
}

TEST_F(SchedulerTest, TimersOfANodeOutsideTheRunningSceneWaitUntilItEnters) {
    // No parent holds this node yet, so the test keeps a reference to it.
    engine::RefPtr<Node> loose(Node::create());
    loose->schedule(count(), "t", 0);
    frames(3);
    EXPECT_EQ(fired, 0);
    node->addChild(loose.get());
    frames(3);
    EXPECT_EQ(fired, 3);
}

TEST_F(SchedulerTest, UpdateRunsEveryFrameUntilUnscheduled) {
    struct Ticker : Node {
        int ticks = 0;
        void update(float) override { ++ticks; }
    };
    auto* ticker = new Ticker();
    ticker->autorelease();
    node->addChild(ticker);
    ticker->scheduleUpdate();
    frames(4);
    ticker->unscheduleUpdate();
    frames(4);
    // Four frames with updates on and four with them off: the count must stop at 4.
    EXPECT_EQ(ticker->ticks, 4);
}

}  // namespace
