// Input delivery. The listeners taking part are found afresh for every event by walking the
// tree in drawing order, so order changes, hiding and removal take effect at once.
#include "engine/input/EventDispatcher.h"

#include <algorithm>

#include "engine/scene/Node.h"

namespace engine {
namespace {
// Nodes under root in drawing order (children below zero, the node, the other children),
// skipping hidden subtrees.
void collectDrawOrder(Node* node, std::vector<Node*>& out) {
    if (!node->isVisible()) return;
    const std::vector<Node*>& children = node->children();
    // The split relies on the children being sorted by z-order: with -2, -1, 0, 3 the first two
    // come before the node and the rest after it. A child at exactly 0 is drawn over its parent.
    auto firstAbove = std::find_if(children.begin(), children.end(), [](const Node* c) { return c->localZOrder() >= 0; });
    for (auto it = children.begin(); it != firstAbove; ++it) collectDrawOrder(*it, out);
    out.push_back(node);
    for (auto it = firstAbove; it != children.end(); ++it) collectDrawOrder(*it, out);
}

// Registered, enabled, and its node in a running scene.
template <class L>
bool live(const RefPtr<L>& listener) {
    // The target is tested first because detaching sets it to null, and copied listener lists can
    // still hold listeners that were detached after the copy was made.
    return listener->target() && listener->target()->isRunning() && listener->isEnabled();
}
}  // namespace

TouchListener* TouchListener::create() {
    auto* listener = new TouchListener();
    listener->autorelease();
    return listener;
}

KeyListener* KeyListener::create() {
    auto* listener = new KeyListener();
    listener->autorelease();
    return listener;
}

EventDispatcher& EventDispatcher::instance() {
    // Never destroyed: nodes dying during static destruction still deregister here.
    static EventDispatcher* dispatcher = new EventDispatcher();
    return *dispatcher;
}

void EventDispatcher::addTouchListener(TouchListener* listener, Node* target) {
    // A listener has a single target_, which is also the map key that detach looks it up by, so it
    // may sit under one node at a time.
    if (!listener || !target || listener->target_) return;
    listener->target_ = target;
    touchListeners_[target].emplace_back(listener);
}

void EventDispatcher::addKeyListener(KeyListener* listener, Node* target) {
    if (!listener || !target || listener->target_) return;
    listener->target_ = target;
    keyListeners_[target].emplace_back(listener);
}

template <class L>
void EventDispatcher::detach(ListenerMap<L>& map, L* listener) {
    if (!listener || !listener->target_) return;
    RefPtr<L> keep(listener);  // the map may hold the last reference
    if (auto found = map.find(listener->target_); found != map.end()) {
        std::erase_if(found->second, [&](const RefPtr<L>& l) { return l.get() == listener; });
        // Dropping empty entries keeps the map itself empty when nobody listens, which lets
        // byPriority return without walking the tree.
        if (found->second.empty()) map.erase(found);
    }
    // Cleared only after the lookup, which needs it as the key. A null target lets the listener be
    // registered again and makes live() reject it in any list still being delivered.
    listener->target_ = nullptr;
}

template <class L>
void EventDispatcher::detachTarget(ListenerMap<L>& map, const Node* target) {
    auto found = map.find(target);
    if (found == map.end()) return;
    // The list is moved out and its entry erased before the listeners are let go at the end of the
    // function. Destroying a listener also destroys what its handlers captured, and that may call
    // back into this map.
    const std::vector<RefPtr<L>> listeners = std::move(found->second);
    map.erase(found);
    for (const RefPtr<L>& l : listeners) l->target_ = nullptr;
}

template <class L>
void EventDispatcher::detachAll(ListenerMap<L>& map) {
    ListenerMap<L> all;
    all.swap(map);
    for (auto& [node, listeners] : all)
        for (const RefPtr<L>& l : listeners) l->target_ = nullptr;
}

void EventDispatcher::removeTouchListener(TouchListener* listener) { detach(touchListeners_, listener); }
void EventDispatcher::removeKeyListener(KeyListener* listener) { detach(keyListeners_, listener); }

// Claims on touches in flight are left in place. The null target makes later moves and ends skip
// these listeners, so the dying node is not handed to a handler.
void EventDispatcher::removeListenersFor(const Node* target) {
    detachTarget(touchListeners_, target);
    detachTarget(keyListeners_, target);
}

// Disabled listeners and those on hidden nodes are counted too.
std::size_t EventDispatcher::listenerCount() const {
    std::size_t count = 0;
    for (const auto& [node, listeners] : touchListeners_) count += listeners.size();
    for (const auto& [node, listeners] : keyListeners_) count += listeners.size();
    return count;
}

template <class L>
std::vector<RefPtr<L>> EventDispatcher::byPriority(Node* root, const ListenerMap<L>& listeners) {
    std::vector<RefPtr<L>> ordered;
    if (!root || listeners.empty()) return ordered;
    std::vector<Node*> nodes;
    collectDrawOrder(root, nodes);
    // Walking the drawing order backwards asks the topmost node first: a parent with children at z
    // -1 and 2 is drawn as child -1, parent, child 2 and asked as child 2, parent, child -1.
    // Listeners on the same node keep the order in which they were added.
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        auto found = listeners.find(*node);
        if (found == listeners.end()) continue;
        for (const RefPtr<L>& l : found->second)
            if (live(l)) ordered.push_back(l);
    }
    // The result holds its own references, so handlers can add or remove listeners while a caller
    // loops over it. Callers must test live() again before each call.
    return ordered;
}

void EventDispatcher::touchBegan(Node* root, int id, Vec2 point) {
    // A second begin for a touch still in flight cancels the first.
    if (touches_.contains(id)) finishTouch(id, point, true);
    Touch& touch = touches_.insert_or_assign(id, Touch(id, point)).first->second;
    std::vector<RefPtr<TouchListener>> claimers;
    for (const RefPtr<TouchListener>& l : byPriority(root, touchListeners_)) {
        // An earlier handler may have removed or disabled it.
        if (!live(l) || !l->onTouchBegan) continue;
        Event event(l->target());
        if (!l->onTouchBegan(&touch, &event)) continue;
        claimers.push_back(l);
        // Swallowing counts only after a claim. If A swallows but declines, B claims without
        // swallowing and C claims and swallows, then B and C are the claimers and a listener below
        // C is not asked.
        if (l->swallowsTouches()) break;
    }
    claims_[id] = std::move(claimers);
}

void EventDispatcher::touchMoved(int id, Vec2 point) {
    auto touch = touches_.find(id);
    if (touch == touches_.end()) return;
    touch->second.moveTo(point);
    Touch current = touch->second;  // handlers may end the touch meanwhile
    // Copied because a handler may end the touch, which erases the entry in claims_ during the
    // loop.
    const std::vector<RefPtr<TouchListener>> claimers = claims_[id];
    for (const RefPtr<TouchListener>& l : claimers) {
        // A disabled claimer misses this move but keeps its claim, so it receives moves again once
        // it is enabled.
        if (!live(l) || !l->onTouchMoved) continue;
        Event event(l->target());
        l->onTouchMoved(&current, &event);
    }
}

void EventDispatcher::touchEnded(int id, Vec2 point) { finishTouch(id, point, false); }
void EventDispatcher::touchCancelled(int id, Vec2 point) { finishTouch(id, point, true); }

void EventDispatcher::finishTouch(int id, Vec2 point, bool cancelled) {
    auto found = touches_.find(id);
    if (found == touches_.end()) return;
    Touch touch = found->second;
    touch.moveTo(point);
    // The touch and its claimers are taken out of both maps before any handler runs. A handler
    // that ends the same id again therefore finds nothing, and one that begins it anew does not
    // have its new entries erased afterwards.
    const std::vector<RefPtr<TouchListener>> claimers = std::move(claims_[id]);
    touches_.erase(found);
    claims_.erase(id);
    for (const RefPtr<TouchListener>& l : claimers) {
        const auto& handler = cancelled ? l->onTouchCancelled : l->onTouchEnded;
        // A claimer that was removed or disabled since the touch began gets neither an end nor a
        // cancel.
        if (!live(l) || !handler) continue;
        Event event(l->target());
        handler(&touch, &event);
    }
}

void EventDispatcher::keyPressed(Node* root, int keyCode) { deliverKey(root, keyCode, true); }
void EventDispatcher::keyReleased(Node* root, int keyCode) { deliverKey(root, keyCode, false); }

void EventDispatcher::deliverKey(Node* root, int keyCode, bool pressed) {
    // Listeners are gathered separately for press and release, with no record of who saw the
    // press. One added or shown in between can get a release without its press.
    for (const RefPtr<KeyListener>& l : byPriority(root, keyListeners_)) {
        const auto& handler = pressed ? l->onKeyPressed : l->onKeyReleased;
        if (!live(l) || !handler) continue;
        Event event(l->target());
        handler(keyCode, &event);
    }
}

void EventDispatcher::reset() {
    // Touches in flight are dropped without calling onTouchCancelled.
    claims_.clear();
    touches_.clear();
    detachAll(touchListeners_);
    detachAll(keyListeners_);
}

}  // namespace engine
