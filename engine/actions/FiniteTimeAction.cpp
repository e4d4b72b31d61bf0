// Time keeping of interval and instant actions.
#include "engine/actions/FiniteTimeAction.h"

#include <algorithm>

namespace engine {

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    stepped_ = false;
}

FiniteTimeAction::Progress ActionInterval::advance(double dt) {
    elapsed_ += std::max(0.0, dt);
    stepped_ = true;
    const double d = duration();
    // A zero duration is always done.
    const bool done = elapsed_ + kTimeSlack >= d;
    update(done ? 1.0f : static_cast<float>(std::min(1.0, elapsed_ * perSecond_)));
    return {done, done ? std::max(0.0, elapsed_ - d) : 0.0};
}

// Even a zero-length action is not done before its first step has applied it.
bool ActionInterval::isDone() const { return stepped_ && elapsed_ + kTimeSlack >= duration(); }

void ActionInstant::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    done_ = false;
}

FiniteTimeAction::Progress ActionInstant::advance(double dt) {
    if (!done_) {
        done_ = true;
        execute();
    }
    return {true, std::max(0.0, dt)};
}

}  // namespace engine
