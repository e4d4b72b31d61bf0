// The base of every action: something that changes a node over time and says when it is done.
// Depends on Ref; the action manager steps running actions every frame.
#pragma once

#include <cstddef>

#include "engine/actions/ActionPool.h"
#include "engine/base/Ref.h"

namespace engine {

class Node;

class Action : public Ref {
public:
    static void* operator new(std::size_t bytes) { return actionPool::allocate(bytes); }
    static void operator delete(void* block, std::size_t bytes) { actionPool::release(block, bytes); }

    // A fresh copy that can run on another node.
    virtual Action* clone() const = 0;
    // Called once when the action starts on target.
    virtual void startWithTarget(Node* target) { target_ = target; }
    // Called when the action is done or stopped.
    virtual void stop() { target_ = nullptr; }
    virtual bool isDone() const = 0;
    // Advances by dt seconds of this frame; returns isDone() after it, which the action
    // knows best at that moment.
    virtual bool step(float dt) = 0;

    Node* target() const { return target_; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

protected:
    // The tag first: it fills the space the reference count leaves, so a repeat, which is
    // little more than this, takes half a cache line.
    int tag_ = -1;
    Node* target_ = nullptr;
};

}  // namespace engine
