// Sequences and repeats.
#include "engine/actions/Composite.h"

#include <utility>

#include "engine/platform/Log.h"

namespace engine {
namespace {

// Sums in double, so a long chain of float durations is rounded only once, at the return.
template <class Parts>
float totalDuration(const Parts& actions) {
    double sum = 0;
    for (const auto& action : actions) sum += action->duration();
    return static_cast<float>(sum);
}

}  // namespace

// The base is initialised before actions_, so the durations are summed before the parts are moved
// away.
Sequence::Sequence(Parts actions)
    : FiniteTimeAction(totalDuration(actions)), actions_(std::move(actions)) {}

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    Parts parts;
    parts.reserve(actions.size());
    for (FiniteTimeAction* action : actions)
        if (action) parts.emplace_back(action);
    return autoreleased(new Sequence(std::move(parts)));
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (const auto& action : actions_) copies.push_back(action->clone());
    return create(copies);
}

// Starts the first part only. Each later part starts in advance() when its turn comes, so it reads
// the node as the parts before it left it.
void Sequence::startWithTarget(Node* target) {
    FiniteTimeAction::startWithTarget(target);
    current_ = 0;
    part_ = actions_.empty() ? nullptr : actions_.front().get();
    stepped_ = false;
    if (part_) part_->startWithTarget(target);
}

void Sequence::stop() {
    // At most the current part is running: earlier ones were stopped in advance(), later ones not
    // yet started.
    if (part_ && part_->target()) part_->stop();
    FiniteTimeAction::stop();
}

FiniteTimeAction::Progress Sequence::advance(double dt) {
    stepped_ = true;
    double left = dt;
    // Each pass finishes one part and hands its unused time to the next. With parts of 0.3 s and
    // 0.5 s, a first dt of 0.4 ends the first with 0.1 left, and the second starts and advances by
    // 0.1. An empty sequence skips the loop and returns all of dt.
    while (part_) {
        const Progress progress = part_->advance(left);
        // A call-back may have removed the node, which stops this sequence.
        if (!target_ || !progress.done) return {false, 0};
        left = progress.left;
        part_->stop();
        // Past the last part this becomes null, which ends the loop, and current_ equals the part
        // count, which isDone() tests.
        part_ = ++current_ < actions_.size() ? actions_[current_].get() : nullptr;
        if (part_) part_->startWithTarget(target_);
    }
    return {true, left};
}

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
    if (!action) {
        log(LogPriority::Warn, "Actions", "repeat of nothing ignored");
        return nullptr;
    }
    return autoreleased(new RepeatForever(action));
}

RepeatForever* RepeatForever::clone() const { return create(inner_->clone()); }

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    inner_->startWithTarget(target);
}

void RepeatForever::stop() {
    if (inner_->target()) inner_->stop();
    Action::stop();
}

// Never reports done, so the repeat ends only by being removed. One long step may hold several
// rounds: with an inner action of 0.2 s, a dt of 0.5 completes two and leaves 0.1 for the third.
bool RepeatForever::step(float dt) {
    double left = dt;
    for (;;) {
        const FiniteTimeAction::Progress progress = inner_->advance(left);
        if (!target_ || !progress.done) return false;
        left = progress.left;
        inner_->stop();
        // The next round starts at once, in the same step, so it shows its first state now.
        inner_->startWithTarget(target_);
        // A part that takes no time repeats once a frame rather than without end.
        if (inner_->duration() <= FiniteTimeAction::kTimeSlack) return false;
    }
}

}  // namespace engine
