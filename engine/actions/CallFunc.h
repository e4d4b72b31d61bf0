// Instant actions that call back into the game: with no argument, or with the node the
// action runs on. Mostly the last part of a sequence. Depends on FiniteTimeAction.
#pragma once

#include <functional>

#include "engine/actions/FiniteTimeAction.h"

namespace engine {

class CallFunc : public ActionInstant {
public:
    static CallFunc* create(std::function<void()> callback);
    CallFunc* clone() const override;
    CallFunc* reverse() const { return clone(); }

protected:
    void execute() override;

private:
    explicit CallFunc(std::function<void()> callback) : callback_(std::move(callback)) {}
    std::function<void()> callback_;
};

// The call-back is given the node the action runs on.
class CallFuncN : public ActionInstant {
public:
    static CallFuncN* create(std::function<void(Node*)> callback);
    CallFuncN* clone() const override;
    CallFuncN* reverse() const { return clone(); }

protected:
    void execute() override;

private:
    explicit CallFuncN(std::function<void(Node*)> callback) : callback_(std::move(callback)) {}
    std::function<void(Node*)> callback_;
};

}  // namespace engine
