// The interval actions that change one property of a node: move to/by, scale to/by,
// rotate by, and the delay that changes nothing. Each create returns an autoreleased action.
// Depends on FiniteTimeAction, Geometry; the node is driven through its public setters.
#pragma once

#include "engine/actions/FiniteTimeAction.h"
#include "engine/base/Geometry.h"

namespace engine {

// Moves the node to a point of its parent's space; ends exactly there.
class MoveTo : public IntervalAction<MoveTo> {
public:
    static MoveTo* create(float duration, Vec2 position);
    MoveTo* clone() const override;
    void startWithTarget(Node* target) override;

protected:
    friend IntervalAction;
    void update(float t);

private:
    MoveTo(float duration, Vec2 position) : IntervalAction(duration), end_(position) {}
    Vec2 start_, end_;
};

// Moves the node by an offset. Moves made meanwhile by others (another action, the game)
// add up with it instead of being undone.
class MoveBy : public IntervalAction<MoveBy> {
public:
    static MoveBy* create(float duration, Vec2 offset);
    MoveBy* clone() const override;
    MoveBy* reverse() const;
    void startWithTarget(Node* target) override;

protected:
    friend IntervalAction;
    void update(float t);

private:
    MoveBy(float duration, Vec2 offset) : IntervalAction(duration), delta_(offset) {}
    Vec2 delta_, start_, previous_;
};

// Scales the node to the given factors; ends exactly there.
class ScaleTo : public IntervalAction<ScaleTo> {
public:
    static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;

protected:
    friend IntervalAction;
    ScaleTo(float duration, float x, float y) : IntervalAction(duration), endX_(x), endY_(y) {}
    void update(float t);

    float startX_ = 1, startY_ = 1, endX_, endY_;
};

// Multiplies the node's scale by the factors, starting from its scale when it starts.
class ScaleBy : public ScaleTo {
public:
    static ScaleBy* create(float duration, float factor) { return create(duration, factor, factor); }
    static ScaleBy* create(float duration, float factorX, float factorY);
    ScaleBy* clone() const override;
    // Divides by the same factors (a zero factor stays zero).
    ScaleBy* reverse() const;
    void startWithTarget(Node* target) override;

private:
    ScaleBy(float duration, float x, float y) : ScaleTo(duration, x, y), factorX_(x), factorY_(y) {}
    float factorX_, factorY_;
};

// Turns the node by the given degrees, clockwise on screen.
class RotateBy : public IntervalAction<RotateBy> {
public:
    static RotateBy* create(float duration, float degrees);
    RotateBy* clone() const override;
    RotateBy* reverse() const;
    void startWithTarget(Node* target) override;

protected:
    friend IntervalAction;
    void update(float t);

private:
    RotateBy(float duration, float degrees) : IntervalAction(duration), delta_(degrees) {}
    float delta_, start_ = 0;
};

// Takes its time and changes nothing: a pause inside a sequence.
class DelayTime : public IntervalAction<DelayTime> {
public:
    static DelayTime* create(float duration);
    DelayTime* clone() const override;
    DelayTime* reverse() const { return clone(); }

protected:
    friend IntervalAction;
    void update(float) {}

private:
    explicit DelayTime(float duration) : IntervalAction(duration) {}
};

}  // namespace engine
