// Time keeping of interval and instant actions.
#include "engine/actions/FiniteTimeAction.h"

namespace engine {

void ActionInterval::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    elapsed_ = 0;
    stepped_ = false;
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
