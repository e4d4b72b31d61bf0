// Call-back actions.
#include "engine/actions/CallFunc.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> callback) { return autoreleased(new CallFunc(std::move(callback))); }
// The copy holds its own std::function, so state captured by value is duplicated.
CallFunc* CallFunc::clone() const { return create(callback_); }

void CallFunc::execute() {
    // Calling an empty std::function would throw; without a call-back the action simply finishes.
    if (callback_) callback_();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> callback) {
    return autoreleased(new CallFuncN(std::move(callback)));
}
CallFuncN* CallFuncN::clone() const { return create(callback_); }

void CallFuncN::execute() {
    if (callback_) callback_(target_);
}

}  // namespace engine
