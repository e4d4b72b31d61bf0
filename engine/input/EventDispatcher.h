// Touch and key input: one-by-one touch listeners and key listeners bound to nodes, tried by
// scene-graph priority (the topmost drawn node first). Only nodes of the tree handed in as the
// root (the running scene) that are visible along their whole path take part.
// Depends on Ref, Geometry and Node.
#pragma once

#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Node;

// One finger on the screen; points are in design units, scene coordinates (y up).
class Touch {
public:
    Touch(int id, Vec2 start) : id_(id), start_(start), previous_(start), location_(start) {}
    int id() const { return id_; }
    Vec2 location() const { return location_; }
    Vec2 previousLocation() const { return previous_; }
    Vec2 startLocation() const { return start_; }
    void moveTo(Vec2 point) { previous_ = location_; location_ = point; }

private:
    int id_;
    Vec2 start_, previous_, location_;
};

// What a handler is told besides the touch or key: the node its listener belongs to.
class Event {
public:
    explicit Event(Node* target) : target_(target) {}
    Node* currentTarget() const { return target_; }

private:
    Node* target_;
};

// A one-by-one touch listener. began returns whether the listener claims the touch; only
// claimers see its moves and its end. A swallowing claimer hides the touch from lower listeners.
class TouchListener : public Ref {
public:
    static TouchListener* create();

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    void setSwallowTouches(bool swallow) { swallow_ = swallow; }
    bool swallowsTouches() const { return swallow_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    // The node it is registered with, or null once removed.
    Node* target() const { return target_; }

private:
    friend class EventDispatcher;
    TouchListener() = default;
    bool swallow_ = false;
    bool enabled_ = true;
    Node* target_ = nullptr;
};

// Key codes follow the phone's: the device back key is 6.
inline constexpr int kKeyBack = 6;
// The keyboard keys the game listens to beyond the back key (the game scene leaps on them).
inline constexpr int kKeySpace = 62;
inline constexpr int kKeyEnter = 66;
// A game controller's Start button (the phone's code for it).
inline constexpr int kKeyStart = 108;

class KeyListener : public Ref {
public:
    static KeyListener* create();

    std::function<void(int keyCode, Event*)> onKeyPressed;
    std::function<void(int keyCode, Event*)> onKeyReleased;

    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    Node* target() const { return target_; }

private:
    friend class EventDispatcher;
    KeyListener() = default;
    bool enabled_ = true;
    Node* target_ = nullptr;
};

class EventDispatcher {
public:
    static EventDispatcher& instance();

    // The listener is retained until it is removed or its node is destroyed. Adding a
    // listener that is already registered (with any node) does nothing.
    void addTouchListener(TouchListener* listener, Node* target);
    void addKeyListener(KeyListener* listener, Node* target);
    void removeTouchListener(TouchListener* listener);
    void removeKeyListener(KeyListener* listener);
    // Every listener of target; nodes call it as they die.
    void removeListenersFor(const Node* target);
    std::size_t listenerCount() const;

    // Input. A touch begins in the tree under root (null: nobody listens, as during a
    // transition); its moves and its end go to the listeners that claimed it.
    void touchBegan(Node* root, int id, Vec2 point);
    void touchMoved(int id, Vec2 point);
    void touchEnded(int id, Vec2 point);
    void touchCancelled(int id, Vec2 point);
    // Keys go to every key listener under root, topmost first.
    void keyPressed(Node* root, int keyCode);
    void keyReleased(Node* root, int keyCode);

    // Forgets every listener and touch in flight (a fresh engine).
    void reset();

private:
    template <class L>
    using ListenerMap = std::unordered_map<const Node*, std::vector<RefPtr<L>>>;

    template <class L>
    static void detach(ListenerMap<L>& map, L* listener);
    template <class L>
    static void detachTarget(ListenerMap<L>& map, const Node* target);
    template <class L>
    static void detachAll(ListenerMap<L>& map);
    template <class L>
    static std::vector<RefPtr<L>> byPriority(Node* root, const ListenerMap<L>& listeners);
    void finishTouch(int id, Vec2 point, bool cancelled);
    void deliverKey(Node* root, int keyCode, bool pressed);

    ListenerMap<TouchListener> touchListeners_;
    ListenerMap<KeyListener> keyListeners_;
    // Touches in flight by id, with the listeners that claimed them.
    std::map<int, Touch> touches_;
    std::map<int, std::vector<RefPtr<TouchListener>>> claims_;
};

}  // namespace engine
