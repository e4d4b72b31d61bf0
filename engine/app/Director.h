// The director: the view, the scene stack and the frame loop. Scene changes asked for during a
// frame take effect at its end, so the host draws the new scene after it (engine/render/Renderer.h
// says how); every change is written to the journal. Depends on Node, Scene, Transition,
// Scheduler, ActionManager, EventDispatcher, View, SettingsStore and Journal.
#pragma once

#include <string>
#include <vector>

#include "engine/app/View.h"
#include "engine/base/Ref.h"
#include "engine/scene/Scene.h"

namespace engine {

class TransitionScene;

class Director {
public:
    static constexpr double kDefaultInterval = 1.0 / 60.0;

    static Director& instance();

    // ---- the view
    View* view() const { return view_.get(); }
    void setView(View* view) { view_ = view; }
    // The view's design resolution, visible size and origin (zero without a view).
    Size designSize() const;
    Size visibleSize() const;
    Vec2 visibleOrigin() const;
    Size frameSize() const;
    // A point in frame pixels (top-left origin, y down) in design units (bottom-left, y up).
    Vec2 convertToDesign(Vec2 framePoint) const;

    // ---- the scene stack
    // The first scene; when one runs already, the same as replaceScene.
    void runWithScene(Scene* scene);
    // Drops the scene on top of the stack for this one; a TransitionScene hands over gradually.
    void replaceScene(Scene* scene);
    // Keeps the running scene underneath, its timers and actions suspended until it is shown again.
    void pushScene(Scene* scene);
    // Shows the scene underneath again; with nothing underneath the application ends.
    void popScene();
    // Ends the application at the end of this frame: every scene exits and is cleaned up.
    void end();

    // The scene being drawn: a transition while one runs.
    Scene* runningScene() const { return running_.get(); }
    // The running transition, or null.
    TransitionScene* transition() const { return transition_.get(); }
    // Where input goes: the running scene, or null during a transition and after the end.
    Scene* inputScene() const;
    std::size_t stackDepth() const { return stack_.size(); }
    bool hasEnded() const { return ended_; }

    // ---- the frame loop
    // One frame: the clock moves on by one interval, timers and actions run, a transition
    // steps, a pending scene change happens, the settings written in the frame are committed
    // and the autorelease pool is drained. Does nothing while stopped. It draws nothing: the
    // host's backend draws runningScene() after it.
    void mainLoop();
    void setAnimationInterval(double seconds);
    double animationInterval() const { return interval_; }
    // Background and foreground: while stopped no frame runs, so nothing advances.
    void stopAnimation() { stopped_ = true; }
    void startAnimation() { stopped_ = false; }
    bool isAnimating() const { return !stopped_; }
    long long frameCount() const { return frame_; }
    // Engine seconds: the sum of the intervals of the frames run so far.
    double time() const { return time_; }

    // A fresh engine: every scene leaves without a journal line, the stack, timers, actions,
    // listeners and clock are cleared, and the view is dropped.
    void reset();

private:
    Director();
    void journal(const char* op, Scene* shown, const TransitionScene* transition) const;
    void applyPendingScene();
    void finishTransition();
    // Every scene exits and is cleaned up; the stack is left empty.
    void dropAllScenes();
    bool inStack(const Scene* scene) const;

    RefPtr<View> view_;
    std::vector<RefPtr<Scene>> stack_;
    RefPtr<Scene> running_;
    RefPtr<Scene> next_;
    RefPtr<TransitionScene> transition_;
    bool purgePending_ = false;
    bool ended_ = false;
    bool stopped_ = false;
    double interval_ = kDefaultInterval;
    double time_ = 0;
    long long frame_ = 0;
};

}  // namespace engine
