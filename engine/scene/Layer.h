// A layer: a node the size of the design area that can take touches and keys through its own
// listeners, bound to the virtual handlers below. A layer that registers a TouchListener of
// its own instead should leave setTouchEnabled off, or each touch reaches it twice.
// Depends on Node and EventDispatcher.
#pragma once

#include "engine/input/EventDispatcher.h"
#include "engine/scene/Node.h"

namespace engine {

class Layer : public Node {
public:
    static Layer* create();
    bool init() override;

    // Touches one by one, by scene-graph priority; onTouchBegan claims a touch by returning true.
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return touchListener_.get() != nullptr; }
    // Whether a claimed touch is hidden from the listeners under this layer (default: no).
    void setSwallowsTouches(bool swallow);
    bool swallowsTouches() const { return swallow_; }
    virtual bool onTouchBegan(Touch* touch, Event* event);
    virtual void onTouchMoved(Touch* touch, Event* event);
    virtual void onTouchEnded(Touch* touch, Event* event);
    virtual void onTouchCancelled(Touch* touch, Event* event);

    // Keys go to every key-enabled layer of the running scene; the back key is kKeyBack.
    void setKeyboardEnabled(bool enabled);
    bool isKeyboardEnabled() const { return keyListener_.get() != nullptr; }
    virtual void onKeyPressed(int keyCode, Event* event);
    virtual void onKeyReleased(int keyCode, Event* event);

private:
    RefPtr<TouchListener> touchListener_;
    RefPtr<KeyListener> keyListener_;
    bool swallow_ = false;
};

}  // namespace engine
