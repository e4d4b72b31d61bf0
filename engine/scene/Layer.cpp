// Layers: their listeners live as long as the layer, or until input is turned off again.
#include "engine/scene/Layer.h"

#include "engine/app/Director.h"

namespace engine {

// Connects a layer's virtual touch and key handlers to the event dispatcher. Turning input on
// creates a listener whose callbacks forward to the handlers and registers it for this node;
// turning it off unregisters and drops it. The listener pointer doubles as the enabled flag, so a
// repeated call with the same value changes nothing.
Layer* Layer::create() { return createInitialised<Layer>(); }

bool Layer::init() {
    setContentSize(Director::instance().designSize());
    return true;
}

void Layer::setTouchEnabled(bool enabled) {
    if (enabled == isTouchEnabled()) return;
    if (!enabled) {
        // The dispatcher needs the pointer to find the listener, so this comes before the
        // reference is cleared.
        EventDispatcher::instance().removeTouchListener(touchListener_.get());
        touchListener_ = nullptr;
        return;
    }
    touchListener_ = TouchListener::create();
    touchListener_->setSwallowTouches(swallow_);
    // The callbacks hold a plain this and so do not keep the layer alive; ~Node has the dispatcher
    // remove the node's listeners.
    touchListener_->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touchListener_->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    touchListener_->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    touchListener_->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };
    EventDispatcher::instance().addTouchListener(touchListener_.get(), this);
}

void Layer::setSwallowsTouches(bool swallow) {
    // Remembered even without a listener, so the setting may be made before touches are enabled.
    swallow_ = swallow;
    if (touchListener_) touchListener_->setSwallowTouches(swallow);
}

// Claims nothing by default; a subclass must override this and return true to claim a touch.
bool Layer::onTouchBegan(Touch*, Event*) { return false; }
void Layer::onTouchMoved(Touch*, Event*) {}
void Layer::onTouchEnded(Touch*, Event*) {}
void Layer::onTouchCancelled(Touch*, Event*) {}

void Layer::setKeyboardEnabled(bool enabled) {
    if (enabled == isKeyboardEnabled()) return;
    if (!enabled) {
        EventDispatcher::instance().removeKeyListener(keyListener_.get());
        keyListener_ = nullptr;
        return;
    }
    keyListener_ = KeyListener::create();
    keyListener_->onKeyPressed = [this](int code, Event* e) { onKeyPressed(code, e); };
    keyListener_->onKeyReleased = [this](int code, Event* e) { onKeyReleased(code, e); };
    EventDispatcher::instance().addKeyListener(keyListener_.get(), this);
}

void Layer::onKeyPressed(int, Event*) {}
void Layer::onKeyReleased(int, Event*) {}

}  // namespace engine
