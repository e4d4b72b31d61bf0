// Touch and key delivery: scene-graph priority, claiming, swallowing, and who gets nothing.
#include "engine/input/EventDispatcher.h"

#include "engine/scene/Layer.h"
#include "engine/scene/Transition.h"
#include "tests/support/EngineFixture.h"

using engine::Event;
using engine::Layer;
using engine::Touch;
using engine::Vec2;

namespace {

using Log = std::vector<std::string>;

// Records every handler call as "name:phase"; claims touches when asked to.
class Recorder : public Layer {
public:
    // The layer starts out owned by the autorelease pool, so a caller must put it in a scene or
    // hold it in a RefPtr to keep it. It stores the address of `log`, which therefore has to
    // outlive the layer; the fixture's own log is the one passed in.
    static Recorder* make(std::string name, Log& log, bool claims, bool swallows) {
        auto* layer = new Recorder();
        layer->init();
        layer->autorelease();
        layer->name_ = std::move(name);
        layer->log_ = &log;
        layer->claims_ = claims;
        layer->setSwallowsTouches(swallows);
        layer->setTouchEnabled(true);
        layer->setKeyboardEnabled(true);
        return layer;
    }
    // The return value decides what follows: a layer that returns false gets no moved or ended
    // phase for this touch.
    bool onTouchBegan(Touch*, Event* e) override {
        EXPECT_EQ(e->currentTarget(), this);
        record("began");
        return claims_;
    }
    void onTouchMoved(Touch*, Event*) override { record("moved"); }
    // Keeps the position so a test can tell the release point from the point where the touch
    // began.
    void onTouchEnded(Touch* t, Event*) override { record("ended"); last = t->location(); }
    void onKeyReleased(int code, Event*) override { record("key" + std::to_string(code)); }
    Vec2 last;

private:
    // All recorders of a test append to one log, so it shows the order between layers as well as
    // within one.
    void record(const std::string& phase) { log_->push_back(name_ + ":" + phase); }
    std::string name_;
    Log* log_ = nullptr;
    bool claims_ = false;
};

class InputTest : public EngineFixture {
protected:
    Log log;
};

TEST_F(InputTest, TopmostFirstAndASwallowingClaimerHidesTheTouchFromLowerListeners) {
    // Layers passed later lie higher, so `top` is asked first. It declines, so its swallow flag
    // has no effect; `middle` claims and swallows, so `bottom` hears nothing although it would
    // have claimed.
    Recorder* bottom = Recorder::make("bottom", log, true, false);
    Recorder* middle = Recorder::make("middle", log, true, true);
    Recorder* top = Recorder::make("top", log, false, true);  // declines: the touch goes on
    runScene({bottom, middle, top});
    engine::driver::touchBegin({10, 10});
    engine::driver::touchMove({20, 20});
    engine::driver::touchEnd({30, 30});
    EXPECT_EQ(log, (Log{"top:began", "middle:began", "middle:moved", "middle:ended"}));
    EXPECT_EQ(middle->last, Vec2(30, 30));
}

TEST_F(InputTest, EveryNonSwallowingClaimerFollowsTheTouch) {
    Recorder* a = Recorder::make("a", log, true, false);
    Recorder* b = Recorder::make("b", log, true, false);
    runScene({a, b});
    // Both layers claim and neither swallows, so both also get the end, again topmost first. A tap
    // makes no move, so no "moved" entry appears.
    tap({1, 1});
    EXPECT_EQ(log, (Log{"b:began", "a:began", "b:ended", "a:ended"}));
}

TEST_F(InputTest, ZOrderDecidesPriorityAcrossTheTree) {
    engine::Scene* scene = runScene();
    Recorder* high = Recorder::make("high", log, false, false);
    Recorder* low = Recorder::make("low", log, false, false);
    // The layers join a scene that is already running. `low` is added last, yet its z order of -1
    // puts it behind `high` at 5; neither claims, so only the began phases are logged.
    scene->addChild(high, 5);
    scene->addChild(low, -1);
    tap({1, 1});
    EXPECT_EQ(log, (Log{"high:began", "low:began"}));
}

TEST_F(InputTest, HiddenNodesAndNodesOutsideTheRunningSceneGetNothing) {
    Recorder* hidden = Recorder::make("hidden", log, true, false);
    Recorder* underHiddenParent = Recorder::make("child", log, true, false);
    Layer* parent = Layer::create();
    // The child itself stays visible, so only its parent's state can keep the touch and the key
    // from it.
    parent->addChild(underHiddenParent);
    parent->setVisible(false);
    hidden->setVisible(false);
    runScene({hidden, parent});
    engine::RefPtr<Recorder> loose(Recorder::make("loose", log, true, false));  // in no scene
    tap({1, 1});
    pressBack();
    EXPECT_TRUE(log.empty());
}

TEST_F(InputTest, ATouchDoesNotFollowItsClaimerOutOfTheScene) {
    Recorder* layer = Recorder::make("layer", log, true, false);
    runScene({layer});
    // Removing the layer drops the scene's hold on it. This reference keeps it alive, so a missing
    // "ended" comes from the dispatcher and not from the layer's destruction.
    engine::RefPtr<Recorder> keep(layer);
    engine::driver::touchBegin({1, 1});
    layer->removeFromParent();
    engine::driver::touchEnd({1, 1});
    EXPECT_EQ(log, (Log{"layer:began"}));
}

TEST_F(InputTest, KeysReachEveryKeyEnabledLayerOfTheRunningSceneOnly) {
    Recorder* below = Recorder::make("below", log, false, false);
    runScene({below});
    Recorder* a = Recorder::make("a", log, false, false);
    Recorder* b = Recorder::make("b", log, false, false);
    // Two reasons for silence in one test: `b` is in the running scene with keys off, while
    // `below` has keys on but sits in the scene that was covered.
    b->setKeyboardEnabled(false);
    engine::Scene* pushed = engine::Scene::create();
    pushed->addChild(a);
    pushed->addChild(b);
    engine::Director::instance().pushScene(pushed);
    // The frame lets the pushed scene take over before the key arrives.
    frames(1);
    pressBack();
    EXPECT_EQ(log, (Log{"a:key6"}));
}

TEST_F(InputTest, NothingIsDeliveredDuringATransition) {
    runScene();
    Recorder* layer = Recorder::make("layer", log, true, false);
    engine::Scene* next = engine::Scene::create();
    next->addChild(layer);
    // One frame into the half-second transition the incoming layer gets neither the tap nor the
    // key, though it would claim a touch. Thirty more frames bring the transition to its end, and
    // the same layer then receives a tap in full.
    engine::Director::instance().replaceScene(
        engine::TransitionScene::create(engine::TransitionKind::SlideInRight, 0.5f, next));
    frames(1);
    tap({1, 1});
    pressBack();
    EXPECT_TRUE(log.empty());
    frames(30);
    tap({1, 1});
    EXPECT_EQ(log, (Log{"layer:began", "layer:ended"}));
}

}  // namespace
