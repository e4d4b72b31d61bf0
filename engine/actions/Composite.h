// Actions made of other actions: a sequence runs its parts one after another, a repeat runs
// its part again and again. Time left over when a part ends goes straight to the next, so
// a chain of parts lasts exactly the sum of their durations. Depends on FiniteTimeAction.
#pragma once

#include <vector>

#include "engine/actions/ActionPool.h"
#include "engine/actions/FiniteTimeAction.h"
#include "engine/base/Ref.h"

namespace engine {

class Sequence : public FiniteTimeAction {
public:
    // Null parts are skipped. Instant parts (call-backs) run in the frame their turn comes.
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    Progress advance(double dt) override;
    bool isDone() const override { return stepped_ && current_ >= actions_.size(); }

private:
    using Parts = std::vector<RefPtr<FiniteTimeAction>, actionPool::Allocator<RefPtr<FiniteTimeAction>>>;
    explicit Sequence(Parts actions);
    Parts actions_;
    std::size_t current_ = 0;
    FiniteTimeAction* part_ = nullptr;  // actions_[current_] while there is one, at hand
    bool stepped_ = false;
};

class RepeatForever : public Action {
public:
    // Null when there is nothing to repeat.
    static RepeatForever* create(FiniteTimeAction* action);
    RepeatForever* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return false; }
    bool step(float dt) override;
    FiniteTimeAction* inner() const { return inner_.get(); }

private:
    explicit RepeatForever(FiniteTimeAction* action) : inner_(action) {}
    RefPtr<FiniteTimeAction> inner_;
};

}  // namespace engine
