// Actions with an end: the interval actions that change a node over a duration and the
// instant ones that act once. Time is kept in double precision and the part of a frame left
// over when an action ends is handed on, so sequences and repeats keep exact time.
// Depends on Action.
#pragma once

#include <algorithm>

#include "engine/actions/Action.h"

namespace engine {

// The create pattern of actions: the new action belongs to the current frame until retained.
template <class T>
T* autoreleased(T* action) {
    action->autorelease();
    return action;
}

class FiniteTimeAction : public Action {
public:
    // Rounding slack when comparing times: far below one frame, above float summing error.
    static constexpr double kTimeSlack = 1e-5;

    float duration() const { return duration_; }
    struct Progress {
        bool done;    // isDone() after the advance
        double left;  // the part of dt left over once done (0 while still running)
    };
    // Runs the action on for up to dt seconds.
    virtual Progress advance(double dt) = 0;
    bool step(float dt) override { return advance(dt).done; }
    FiniteTimeAction* clone() const override = 0;

protected:
    explicit FiniteTimeAction(float duration) : duration_(duration < 0 ? 0 : duration) {}

private:
    float duration_;
};

// Changes its target as the fraction t of its duration goes from 0 to 1. The kinds derive from
// IntervalAction below, which steps them.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    bool isDone() const override;
    double elapsed() const { return elapsed_; }

protected:
    explicit ActionInterval(float duration)
        : FiniteTimeAction(duration), perSecond_(this->duration() > 0 ? 1.0 / this->duration() : 0) {}

    struct Step {
        bool done;
        float t;  // the fraction to show: 1 once done
    };
    // Moves the clock on by dt (a zero duration is always done).
    Step passTime(double dt) {
        elapsed_ += std::max(0.0, dt);
        stepped_ = true;
        const bool done = elapsed_ + kTimeSlack >= duration();
        return {done, done ? 1.0f : static_cast<float>(std::min(1.0, elapsed_ * perSecond_))};
    }
    // The part of the last step beyond the end, once done.
    double leftOver() const { return std::max(0.0, elapsed_ - duration()); }

private:
    bool stepped_ = false;  // first: it fits in the space the duration leaves before the doubles
    double perSecond_;      // 1 / duration, so a step multiplies
    double elapsed_ = 0;
};

// The step of an interval action of kind Derived, which has `void update(float t)`: t in [0, 1],
// the last call of a run always update(1). The update is called directly, not through the
// virtual table: every running interval action takes this step every frame.
template <class Derived>
class IntervalAction : public ActionInterval {
public:
    Progress advance(double dt) final {
        const Step step = passTime(dt);
        static_cast<Derived*>(this)->update(step.t);
        return {step.done, step.done ? leftOver() : 0.0};
    }

protected:
    using ActionInterval::ActionInterval;
};

// Acts once, when it is first stepped, and takes no time.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    Progress advance(double dt) override;
    bool isDone() const override { return done_; }

protected:
    ActionInstant() : FiniteTimeAction(0) {}
    virtual void execute() = 0;

private:
    bool done_ = false;
};

}  // namespace engine
