// The node tree: every visible thing is a node with position, anchor, size, scale, rotation,
// mirror, tag, visibility, colour, opacity and a local z-order; nodes own their children.
// Nodes run actions and timers through the action manager and the scheduler.
// Depends on Ref, Geometry, Scheduler, ActionManager.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"

namespace engine {

class Action;
class Renderer;

class Node : public Ref {
public:
    static constexpr int kNoTag = -1;
    using Fields = std::vector<std::pair<std::string, std::string>>;  // key -> serialised JSON value

    static Node* create();
    virtual bool init();

    // Tree. Children are kept in drawing order: by local z-order, ties in arrival order.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZOrder);
    virtual void addChild(Node* child, int localZOrder, int tag);
    // cleanup stops the removed node's actions and timers (and its children's).
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    Node* childByTag(int tag) const;
    const std::vector<Node*>& children() const;
    std::size_t childCount() const { return children_.size(); }
    Node* parent() const { return parent_; }

    // Properties.
    Vec2 position() const { return position_; }
    virtual void setPosition(Vec2 position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    Vec2 anchorPoint() const { return anchor_; }
    virtual void setAnchorPoint(Vec2 anchor);
    Size contentSize() const { return contentSize_; }
    virtual void setContentSize(Size size);
    float scaleX() const { return scaleX_; }
    float scaleY() const { return scaleY_; }
    void setScaleX(float s);
    void setScaleY(float s);
    void setScale(float s) { setScaleX(s); setScaleY(s); }
    void setScale(float sx, float sy) { setScaleX(sx); setScaleY(sy); }
    // Degrees, clockwise on screen.
    float rotation() const { return rotation_; }
    void setRotation(float degrees);
    // Horizontal mirror of the node's own drawing (not of its children).
    bool flippedX() const { return flippedX_; }
    void setFlippedX(bool flipped) { flippedX_ = flipped; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    bool isVisible() const { return visible_; }
    void setVisible(bool visible) { visible_ = visible; }
    Color3 color() const { return color_; }
    void setColor(Color3 color) { color_ = color; }
    std::uint8_t opacity() const { return opacity_; }
    void setOpacity(std::uint8_t opacity) { opacity_ = opacity; }
    int localZOrder() const { return localZOrder_; }
    void setLocalZOrder(int z);

    // Transforms. Node space has its origin at the bottom-left of the content box.
    Affine nodeToParentTransform() const;
    Affine nodeToWorldTransform() const;
    Vec2 convertToNodeSpace(Vec2 world) const;
    Vec2 convertToWorldSpace(Vec2 local) const;
    // The content box in the parent's coordinates.
    Rect boundingBox() const;
    // The content box in scene coordinates.
    Rect worldBoundingBox() const;

    // Actions.
    Action* runAction(Action* action);
    void stopAction(Action* action);
    void stopAllActions();
    std::size_t runningActionCount() const;

    // Timers. key names a timer of this node; scheduling the same key again replaces it.
    static constexpr unsigned kRepeatForever = ~0u;
    void schedule(std::function<void(float)> callback, const std::string& key, float interval = 0,
                  unsigned repeat = kRepeatForever, float delay = 0);
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();
    bool isScheduled(const std::string& key) const;
    // Calls update(dt) every frame.
    void scheduleUpdate();
    void unscheduleUpdate();
    virtual void update(float dt) { (void)dt; }

    // Pauses and resumes this node's own timers and actions.
    void pause();
    void resume();

    // Lifecycle, called by the tree as nodes join and leave a running scene.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops actions and timers of this node and its children.
    virtual void cleanup();
    bool isRunning() const { return running_; }

    // Drawing: visit draws this node and its children in order; draw only this node.
    // Opacities are 0..1, each node's own opacity multiplied into its parent's.
    virtual void visit(Renderer& renderer, const Affine& parentToWorld, float parentOpacity);
    virtual void draw(Renderer& renderer, const Affine& nodeToWorld, float opacity);

    // The most specific class name (the game's classes by their own names), for dumps.
    std::string typeName() const;
    // Extra fields a kind of node adds to its dump entry.
    virtual void kindFields(Fields& out) const { (void)out; }

    ~Node() override;

protected:
    Node();
    virtual void onChildrenChanged() {}

private:
    void sortChildren() const;
    void insertChild(Node* child, int localZOrder, int tag);

    Node* parent_ = nullptr;
    mutable std::vector<Node*> children_;
    mutable bool childrenDirty_ = false;
    unsigned arrival_ = 0;
    unsigned nextArrival_ = 0;

    Vec2 position_;
    Vec2 anchor_;
    Size contentSize_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool flippedX_ = false;
    int tag_ = kNoTag;
    bool visible_ = true;
    Color3 color_;
    std::uint8_t opacity_ = 255;
    int localZOrder_ = 0;
    bool running_ = false;
    bool updateScheduled_ = false;
};

}  // namespace engine
