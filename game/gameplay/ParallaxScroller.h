// The node that moves the game world past the runner: strips of the shaft picture chained
// into an endless vertical strip, each moved by a ratio of the climbing speed and wrapped to
// the far end of the chain once it has left the screen, and the falling objects, which move
// with the shaft and never wrap. Depends on GraphicsBase (its layer only) and the engine's node.
#pragma once

#include <vector>

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/nodes/Sprite.h"
#include "game/screenkit/GraphicsBase.h"

// The record of one wrapped strip; never shown.
class ScrollEntry : public GraphicsBase {
public:
    // A new entry for node, which is placed at pos with its anchor at its bottom-left corner.
    static ScrollEntry* scrollWithNode(engine::Node* node, engine::Vec2 ratio, engine::Vec2 pos,
                                       engine::Vec2 offset, engine::Vec2 relVelocity);
    bool init() override;
    void initWithNode(engine::Node* node, engine::Vec2 ratio, engine::Vec2 pos, engine::Vec2 offset,
                      engine::Vec2 relVelocity);
    ~ScrollEntry() override;

    virtual engine::Vec2 getScrollOffset() const { return scrollOffset; }
    virtual void setScrollOffset(engine::Vec2 value) { scrollOffset = value; }
    virtual engine::Vec2 getOrigPosition() const { return origPosition; }
    virtual void setOrigPosition(engine::Vec2 value) { origPosition = value; }
    virtual engine::Vec2 getRelVelocity() const { return relVelocity; }
    virtual void setRelVelocity(engine::Vec2 value) { relVelocity = value; }
    virtual engine::Vec2 getRatio() const { return ratio; }
    virtual void setRatio(engine::Vec2 value) { ratio = value; }
    virtual engine::Node* getTheChild() const { return theChild; }
    virtual void setTheChild(engine::Node* value) { theChild = value; }

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    ScrollEntry() = default;

private:
    // The distance the strip jumps when it wraps (the length of its chain).
    engine::Vec2 scrollOffset;
    engine::Vec2 origPosition;
    // Added to the scroller's velocity for this strip.
    engine::Vec2 relVelocity;
    // Per-axis share of the movement (parallax).
    engine::Vec2 ratio;
    // The strip, a child of the scroller; not owned here.
    engine::Node* theChild = nullptr;
};

class ParallaxScroller : public GraphicsBase {
public:
    // Every velocity handed in is first multiplied by this.
    static constexpr float kVelocityFactor = 32;

    // A new scroller that is not initialised yet: the owner runs init() right after.
    static ParallaxScroller* create();
    bool init() override;
    ~ParallaxScroller() override;

    using GraphicsBase::addChild;
    // A wrapped strip: sprite placed at pos, jumping by offset when it wraps.
    void addChild(engine::Sprite* sprite, int z, engine::Vec2 ratio, engine::Vec2 pos, engine::Vec2 offset,
                  engine::Vec2 relVelocity);
    // Lays the sprites end to end from pos along dir, gap apart, as one endless chain.
    void addInfiniteScrollWithObjects(const std::vector<engine::Sprite*>& objects, int z, engine::Vec2 ratio,
                                      engine::Vec2 pos, engine::Vec2 dir, engine::Vec2 relVelocity,
                                      engine::Vec2 gap);
    // Two sprites chained upward from pos, overlapping by one unit.
    void addInfiniteScrollXWithZ1(int z, engine::Vec2 ratio, engine::Vec2 pos, engine::Sprite* spriteA,
                                  engine::Sprite* spriteB);
    // Moves everything by one frame of dt at velocity.
    void updateWithVelocity(engine::Vec2 velocity, float dt);

    // The window; a strip wholly beyond it wraps.
    engine::Size range;
    std::vector<engine::RefPtr<ScrollEntry>> scrollEntries;
    // Objects that move with the world and never wrap; the owner adds and removes them.
    std::vector<engine::RefPtr<engine::Node>> plainChildren;

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    ParallaxScroller() = default;
};
