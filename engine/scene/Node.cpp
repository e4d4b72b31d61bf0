// The node tree: ordering, lifecycle, transforms, and the hand-off of actions and timers to
// the action manager and the scheduler.
#include "engine/scene/Node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <typeinfo>

#include "engine/actions/Action.h"
#include "engine/actions/ActionManager.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Scheduler.h"

namespace engine {
namespace {
// Keeps a tree of reference-counted nodes, in which a parent holds one reference to each child and
// the child points back without one. Entering and leaving a running scene travels down the tree
// and switches the node's timers and actions on and off through the scheduler and the action
// manager, which know the node by its address. Children are sorted lazily: changes only mark the
// list dirty, and children() sorts it before it is read. Drawing walks the same order, multiplying
// transforms and opacities on the way down.
const std::string kUpdateKey = "engine.update";

// Runs f on a snapshot of the children, each kept alive meanwhile, so that handlers may add
// or remove children while the tree is walked.
template <class F>
void forEachChild(const std::vector<Node*>& children, F&& f) {
    // The walk covers the children as they were at the start: if the handler of A removes its
    // sibling B, f still runs on B, while a child added meanwhile is not visited by this walk.
    std::vector<RefPtr<Node>> snapshot(children.begin(), children.end());
    for (const RefPtr<Node>& child : snapshot) f(child.get());
}
}  // namespace

Node::Node() = default;

Node::~Node() {
    // A child that somebody else retains outlives this node, so its back pointer must be cleared
    // before the reference is given up. No exit handlers or cleanup run here.
    for (Node* child : children_) {
        child->parent_ = nullptr;
        child->release();
    }
    // These three are given this node's address as a target, so their entries must go before the
    // memory does.
    Scheduler::instance().unscheduleAll(this);
    ActionManager::instance().removeAllActionsFromTarget(this);
    EventDispatcher::instance().removeListenersFor(this);
}

Node* Node::create() {
    auto* node = new Node();
    if (!node->init()) {
        // Gives up the reference from new, which destroys the half-made node. On success
        // autorelease hands that reference to the pool instead, so the caller must retain the node
        // or add it to a parent to keep it.
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool Node::init() { return true; }

// ---- tree

void Node::addChild(Node* child) { insertChild(child, child ? child->localZOrder_ : 0, child ? child->tag_ : kNoTag); }
void Node::addChild(Node* child, int localZOrder) { insertChild(child, localZOrder, child ? child->tag_ : kNoTag); }
void Node::addChild(Node* child, int localZOrder, int tag) { insertChild(child, localZOrder, tag); }

void Node::insertChild(Node* child, int localZOrder, int tag) {
    // A child that already has a parent is ignored, not moved; it must be removed from the old
    // parent first.
    if (!child || child == this || child->parent_) return;
    for (const Node* up = this; up; up = up->parent_)
        if (up == child) return;  // would make a cycle
    // Balanced by the release in removeChild or in the destructor.
    child->retain();
    child->parent_ = this;
    child->localZOrder_ = localZOrder;
    child->tag_ = tag;
    child->arrival_ = nextArrival_++;
    children_.push_back(child);
    childrenDirty_ = true;
    onChildrenChanged();
    // The child is fully linked by now, so its handlers can see the parent. Both enter steps run
    // back to back, since a node joining a running scene has no transition to wait for.
    if (running_) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child || child->parent_ != this) return;
    // Kept alive until its exit handlers have run.
    RefPtr<Node> keep(child);
    // Exit handlers and cleanup run while the child is still linked, so they can reach the parent.
    // Without cleanup the timers and actions are only paused by onExit, and go on when the node
    // enters a scene again.
    if (running_ && child->running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // Erasing keeps the order of the rest, so the list need not be marked dirty.
    std::erase(children_, child);
    child->parent_ = nullptr;
    child->release();
    onChildrenChanged();
}

void Node::removeChildByTag(int tag, bool cleanup) { removeChild(childByTag(tag), cleanup); }

void Node::removeAllChildren(bool cleanup) {
    // Works on a snapshot because removeChild shrinks the list. A child that an earlier exit
    // handler already removed fails the parent check there and is skipped.
    forEachChild(children_, [&](Node* child) { removeChild(child, cleanup); });
}

void Node::removeFromParent(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

Node* Node::childByTag(int tag) const {
    for (Node* child : children())
        if (child->tag_ == tag) return child;
    return nullptr;
}

const std::vector<Node*>& Node::children() const {
    // The returned reference is to the live list, so adding or removing a child invalidates
    // iterators into it.
    sortChildren();
    return children_;
}

void Node::sortChildren() const {
    if (!childrenDirty_) return;
    // Arrival numbers break the ties, so the unstable sort still gives a definite order. Children
    // added with z 0, 0 and -1 come out as third, first, second.
    std::sort(children_.begin(), children_.end(), [](const Node* a, const Node* b) {
        return a->localZOrder_ != b->localZOrder_ ? a->localZOrder_ < b->localZOrder_ : a->arrival_ < b->arrival_;
    });
    childrenDirty_ = false;
}

// ---- properties

void Node::setPosition(Vec2 position) { position_ = position; }
void Node::setAnchorPoint(Vec2 anchor) { anchor_ = anchor; }
void Node::setContentSize(Size size) { contentSize_ = size; }
void Node::setScaleX(float s) { scaleX_ = s; }
void Node::setScaleY(float s) { scaleY_ = s; }
void Node::setRotation(float degrees) { rotation_ = degrees; }

void Node::setLocalZOrder(int z) {
    localZOrder_ = z;
    if (parent_) {
        // A node that changes its order goes on top of the nodes it now ties with.
        arrival_ = parent_->nextArrival_++;
        parent_->childrenDirty_ = true;
    }
}

// ---- transforms

Affine Node::nodeToParentTransform() const {
    // Scale, then rotate clockwise (y points up, so clockwise is a negative angle), then move
    // the anchor onto the position.
    const float radians = rotation_ * std::numbers::pi_v<float> / 180.0f;
    // At 90 degrees and scale 1 this gives a = 0, b = -1, c = 1, d = 0, so the point (1, 0) goes
    // to (0, -1): right turns to down, which is clockwise.
    const float cosine = std::cos(radians), sine = std::sin(radians);
    Affine t;
    t.a = cosine * scaleX_;
    t.b = -sine * scaleX_;
    t.c = sine * scaleY_;
    t.d = cosine * scaleY_;
    // The anchor is a fraction of the content size. With anchor (0.5, 0.5), size 100 by 40,
    // position (200, 100) and no rotation or scaling, the anchor point is (50, 20) and the
    // translation (150, 80).
    const Vec2 anchorPoints{anchor_.x * contentSize_.width, anchor_.y * contentSize_.height};
    t.tx = position_.x - (t.a * anchorPoints.x + t.c * anchorPoints.y);
    t.ty = position_.y - (t.b * anchorPoints.x + t.d * anchorPoints.y);
    return t;
}

Affine Node::nodeToWorldTransform() const {
    Affine t = nodeToParentTransform();
    // Each ancestor is multiplied on the left, so the node's own transform applies first and the
    // root's last. Nothing is cached; the cost grows with the depth.
    for (const Node* up = parent_; up; up = up->parent_) t = up->nodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 world) const { return nodeToWorldTransform().inverse().apply(world); }
Vec2 Node::convertToWorldSpace(Vec2 local) const { return nodeToWorldTransform().apply(local); }

Rect Node::boundingBox() const {
    return nodeToParentTransform().applyToRect({0, 0, contentSize_.width, contentSize_.height});
}

Rect Node::worldBoundingBox() const {
    return nodeToWorldTransform().applyToRect({0, 0, contentSize_.width, contentSize_.height});
}

// ---- actions

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // The last argument marks a node that is not running yet; onEnter resumes the node's actions
    // later.
    ActionManager::instance().addAction(action, this, !running_);
    return action;
}

void Node::stopAction(Action* action) {
    if (action) ActionManager::instance().removeAction(action);
}

void Node::stopAllActions() { ActionManager::instance().removeAllActionsFromTarget(this); }

std::size_t Node::runningActionCount() const { return ActionManager::instance().runningActionCount(this); }

// ---- timers

void Node::schedule(std::function<void(float)> callback, const std::string& key, float interval, unsigned repeat,
                    float delay) {
    Scheduler::instance().schedule(std::move(callback), this, key, interval, repeat, delay, !running_);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
    // A repeat count of 0, in place of the default kRepeatForever, makes the timer fire once.
    schedule(std::move(callback), key, 0, 0, delay);
}

void Node::unschedule(const std::string& key) { Scheduler::instance().unschedule(this, key); }

void Node::unscheduleAllCallbacks() {
    Scheduler::instance().unscheduleAll(this);
    // The update timer went with the others; with the flag left set, a later scheduleUpdate would
    // return early and update would not be called again.
    updateScheduled_ = false;
}

bool Node::isScheduled(const std::string& key) const { return Scheduler::instance().isScheduled(this, key); }

void Node::scheduleUpdate() {
    if (updateScheduled_) return;
    updateScheduled_ = true;
    schedule([this](float dt) { update(dt); }, kUpdateKey);
}

void Node::unscheduleUpdate() {
    if (!updateScheduled_) return;
    updateScheduled_ = false;
    unschedule(kUpdateKey);
}

void Node::pause() {
    Scheduler::instance().pauseTarget(this);
    ActionManager::instance().pauseTarget(this);
}

void Node::resume() {
    Scheduler::instance().resumeTarget(this);
    ActionManager::instance().resumeTarget(this);
}

// ---- lifecycle

void Node::onEnter() {
    // Set before the children enter, so a timer or action that a handler below starts on this node
    // is not treated as waiting. An override must call this base version, or the subtree stays out
    // of the running scene.
    running_ = true;
    resume();
    forEachChild(children(), [](Node* child) { child->onEnter(); });
}

void Node::onEnterTransitionDidFinish() {
    forEachChild(children(), [](Node* child) { child->onEnterTransitionDidFinish(); });
}

void Node::onExitTransitionDidStart() {
    forEachChild(children(), [](Node* child) { child->onExitTransitionDidStart(); });
}

void Node::onExit() {
    // The reverse of onEnter: children leave first, while this node still counts as running.
    forEachChild(children(), [](Node* child) { child->onExit(); });
    pause();
    running_ = false;
}

void Node::cleanup() {
    // Event listeners are not touched here; they stay until the destructor or an explicit removal.
    stopAllActions();
    unscheduleAllCallbacks();
    forEachChild(children(), [](Node* child) { child->cleanup(); });
}

// ---- drawing

void Node::visit(Renderer& renderer, const Affine& parentToWorld, float parentOpacity) {
    // Hides the whole subtree, not just this node.
    if (!visible_) return;
    const Affine toWorld = parentToWorld * nodeToParentTransform();
    // A node at 128 under a parent opacity of 0.5 draws at 0.5 * 128 / 255, about 0.25.
    const float opacity = parentOpacity * (static_cast<float>(opacity_) / 255.0f);
    // This is the live list, not a snapshot, so nothing called while drawing may add or remove
    // children of this node.
    const std::vector<Node*>& ordered = children();
    // Children below zero are drawn under their parent, the rest over it.
    auto firstAbove = std::find_if(ordered.begin(), ordered.end(), [](const Node* c) { return c->localZOrder_ >= 0; });
    for (auto it = ordered.begin(); it != firstAbove; ++it) (*it)->visit(renderer, toWorld, opacity);
    draw(renderer, toWorld, opacity);
    for (auto it = firstAbove; it != ordered.end(); ++it) (*it)->visit(renderer, toWorld, opacity);
}

void Node::draw(Renderer& renderer, const Affine& nodeToWorld, float opacity) {
    (void)renderer;
    (void)nodeToWorld;
    (void)opacity;
}

std::string Node::typeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter. If it fails, the
    // raw name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // Drops the namespaces: "engine::Layer" becomes "Layer".
    if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

}  // namespace engine
