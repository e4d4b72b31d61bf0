// The scene stack and the frame loop. A scene leaving the stack for good is cleaned up when it
// stops being shown; one that stays underneath (pushed over) only exits, which suspends its
// timers and actions until it enters again.
#include "engine/app/Director.h"

#include <algorithm>

#include "engine/input/EventDispatcher.h"
#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Scheduler.h"
#include "engine/scene/Transition.h"

namespace engine {
namespace {
// Scene requests edit stack_ at once and record their target in next_, or set purgePending_ to
// end; applyPendingScene performs the exits and entries at the end of mainLoop. Between a request
// and that point, running_ can therefore differ from the top of the stack. A transition is put in
// the stack and in running_ like a plain scene, until finishTransition puts its incoming scene in
// its place. Once a purge is pending or done, further scene requests are dropped until reset.
constexpr const char* kTag = "Director";
}  // namespace

Director& Director::instance() {
    // Never destroyed: its scenes would otherwise die after the singletons they talk to.
    static Director* director = new Director();
    return *director;
}

Director::Director() {
    // Capturing this is sound because the singleton is never deleted; the lambda reads the members
    // at each call, not their values now.
    Journal::instance().setClock([this] { return std::pair<double, long long>{time_, frame_}; });
}

// ---- the view

Size Director::designSize() const { return view_ ? view_->designResolutionSize() : Size(); }
Size Director::visibleSize() const { return view_ ? view_->visibleSize() : Size(); }
Vec2 Director::visibleOrigin() const { return view_ ? view_->visibleOrigin() : Vec2(); }
Size Director::frameSize() const { return view_ ? view_->frameSize() : Size(); }
Vec2 Director::convertToDesign(Vec2 framePoint) const { return view_ ? view_->frameToDesign(framePoint) : framePoint; }

// ---- the scene stack

void Director::journal(const char* op, Scene* shown, const TransitionScene* transition) const {
    JournalEntry entry("scene");
    entry.set("op", op);
    // A transition only wraps the scene it brings in, so the layer is looked up in that scene.
    Scene* layerHolder = transition ? transition->incoming() : shown;
    if (layerHolder && layerHolder->childCount() > 0)
        entry.set("layer", layerHolder->children().front()->typeName());
    else
        entry.setNull("layer");
    if (transition)
        entry.set("transition", transition->kindName()).set("duration", static_cast<double>(transition->duration()));
    else
        entry.setNull("transition").setNull("duration");
    entry.commit();
}

void Director::runWithScene(Scene* scene) {
    if (!scene || ended_ || purgePending_) return;
    if (!stack_.empty()) {
        log(LogPriority::Warn, kTag, "runWithScene while a scene runs: replacing it");
        replaceScene(scene);
        return;
    }
    journal("run", scene, dynamic_cast<TransitionScene*>(scene));
    stack_.emplace_back(scene);
    next_ = scene;
}

void Director::replaceScene(Scene* scene) {
    if (!scene || ended_ || purgePending_) return;
    if (stack_.empty()) {
        runWithScene(scene);
        return;
    }
    journal("replace", scene, dynamic_cast<TransitionScene*>(scene));
    // The replaced scene loses its stack entry here, but running_ still holds it until its exit
    // calls have run.
    stack_.back() = scene;
    next_ = scene;
}

void Director::pushScene(Scene* scene) {
    if (!scene || ended_ || purgePending_) return;
    journal("push", scene, dynamic_cast<TransitionScene*>(scene));
    stack_.emplace_back(scene);
    next_ = scene;
}

void Director::popScene() {
    if (ended_ || purgePending_) return;
    if (stack_.size() <= 1) {
        journal("pop", nullptr, nullptr);
        // The last scene stays in the stack; dropAllScenes takes it down at the end of the frame.
        purgePending_ = true;
        return;
    }
    stack_.pop_back();
    next_ = stack_.back();
    journal("pop", next_.get(), nullptr);
}

void Director::end() {
    if (ended_ || purgePending_) return;
    journal("end", nullptr, nullptr);
    purgePending_ = true;
}

Scene* Director::inputScene() const { return transition_ ? nullptr : running_.get(); }

bool Director::inStack(const Scene* scene) const {
    return std::ranges::any_of(stack_, [&](const RefPtr<Scene>& s) { return s.get() == scene; });
}

void Director::applyPendingScene() {
    if (purgePending_) {
        dropAllScenes();
        ended_ = true;
        return;
    }
    if (!next_) return;
    // A new change cuts a running transition short.
    if (transition_) finishTransition();
    // Taken out of the member before any callback runs, so a change requested from onEnter is
    // stored in next_ for the following frame.
    const RefPtr<Scene> next = std::move(next_);
    const RefPtr<Scene> old = running_;
    // A push and a pop within one frame lead back to the running scene, which then neither exits
    // nor enters.
    if (next.get() == old.get()) return;
    running_ = next;
    if (auto* transition = dynamic_cast<TransitionScene*>(next.get())) {
        transition_ = transition;
        transition->begin(old.get());
        return;
    }
    if (old) {
        old->onExitTransitionDidStart();
        old->onExit();
        // After pushScene the old scene is still in the stack and only exits; after a replace or
        // pop it is gone and is cleaned up.
        if (!inStack(old.get())) old->cleanup();
    }
    next->onEnter();
    next->onEnterTransitionDidFinish();
}

void Director::finishTransition() {
    const RefPtr<TransitionScene> transition = std::move(transition_);
    Scene* incoming = transition->incoming();
    // With a scene pushed during the transition the stack is [transition, pushed]; swapping the
    // entry leaves [incoming, pushed], so a later pop shows the real scene.
    for (RefPtr<Scene>& s : stack_)
        if (s.get() == transition.get()) s = incoming;
    running_ = incoming;
    const Scene* outgoing = transition->outgoing();
    // The flag is true when the transition replaced the outgoing scene and false when it was
    // pushed over it, since that scene must survive underneath.
    transition->finish(outgoing && !inStack(outgoing));
}

void Director::dropAllScenes() {
    // Settles the transition first, so that running_ is the incoming scene when the exit calls
    // below are made.
    if (transition_) finishTransition();
    if (running_) {
        running_->onExitTransitionDidStart();
        running_->onExit();
        running_->cleanup();
    }
    for (const RefPtr<Scene>& s : stack_) s->cleanup();
    stack_.clear();
    running_ = nullptr;
    next_ = nullptr;
    purgePending_ = false;
}

// ---- the frame loop

void Director::setAnimationInterval(double seconds) {
    if (seconds > 0) interval_ = seconds;
    else log(LogPriority::Warn, kTag, "ignored a frame interval that is not positive");
}

void Director::mainLoop() {
    if (stopped_ || ended_) return;
    ++frame_;
    // Time moves by the set interval, not by a measured one: at 1/60, sixty frames make one second
    // however long they took.
    time_ += interval_;
    const auto dt = static_cast<float>(interval_);
    Scheduler::instance().update(dt);
    if (transition_) {
        transition_->advance(dt);
        if (transition_->isDone()) finishTransition();
    }
    // Runs after timers and the transition step, so a change either of them requests takes effect
    // in this same frame.
    applyPendingScene();
    SettingsStore::instance().endFrame();
    // Comes last, so objects autoreleased during the frame stay usable in all the steps above.
    AutoreleasePool::instance().drain();
}

void Director::reset() {
    dropAllScenes();
    ended_ = stopped_ = false;
    interval_ = kDefaultInterval;
    time_ = 0;
    frame_ = 0;
    view_ = nullptr;
    Scheduler::instance().clear();
    EventDispatcher::instance().reset();
    // Releasing may autorelease more; a few rounds settle any sane object graph.
    for (int round = 0; round < 8 && AutoreleasePool::instance().size() > 0; ++round) AutoreleasePool::instance().drain();
}

}  // namespace engine
