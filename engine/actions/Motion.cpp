// Move, scale, rotate and delay actions.
#include "engine/actions/Motion.h"

#include "engine/scene/Node.h"

namespace engine {
namespace {

// Zero has no inverse, so it gives 0 instead of infinity: reversing a scale by 2 scales by 0.5,
// but reversing a scale by 0 scales to 0 again.
float inverse(float factor) { return factor == 0 ? 0 : 1 / factor; }

}  // namespace

MoveTo* MoveTo::create(float duration, Vec2 position) { return autoreleased(new MoveTo(duration, position)); }
MoveTo* MoveTo::clone() const { return create(duration(), end_); }

// The start is read here, not in create(), so a clone or a later round sets out from where the
// node is then.
void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->position();
}

void MoveTo::update(float t) {
    // The last step sets end_ itself, since the interpolated sum could miss it by a rounding
    // error.
    target_->setPosition(t >= 1 ? end_ : start_ + (end_ - start_) * t);
}

MoveBy* MoveBy::create(float duration, Vec2 offset) { return autoreleased(new MoveBy(duration, offset)); }
MoveBy* MoveBy::clone() const { return create(duration(), delta_); }
MoveBy* MoveBy::reverse() const { return create(duration(), delta_ * -1); }

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = previous_ = target->position();
}

void MoveBy::update(float t) {
    // Whatever moved the node since the last step shifts the path this move follows.
    start_ = start_ + (target_->position() - previous_);
    // Remembers what this move set, so the next step can tell outside movement from its own. With
    // a start of 0 and an offset of 100, t = 0.5 sets 50; if something then pushes the node to 60,
    // start_ becomes 10 and the move ends at 110. Two such moves on one node therefore add up.
    previous_ = start_ + delta_ * t;
    target_->setPosition(previous_);
}

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    return autoreleased(new ScaleTo(duration, scaleX, scaleY));
}
ScaleTo* ScaleTo::clone() const { return create(duration(), endX_, endY_); }

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    startX_ = target->scaleX();
    startY_ = target->scaleY();
}

void ScaleTo::update(float t) {
    if (t >= 1) {
        target_->setScale(endX_, endY_);
        return;
    }
    target_->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY) {
    return autoreleased(new ScaleBy(duration, factorX, factorY));
}
ScaleBy* ScaleBy::clone() const { return create(duration(), factorX_, factorY_); }
ScaleBy* ScaleBy::reverse() const { return create(duration(), inverse(factorX_), inverse(factorY_)); }

// Turns the factors into end values for ScaleTo::update(), so the base call must come first to
// read the start scale. From scale 2 a factor of 1.5 ends at 3; repeated, the next round ends at
// 4.5.
void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    endX_ = startX_ * factorX_;
    endY_ = startY_ * factorY_;
}

RotateBy* RotateBy::create(float duration, float degrees) { return autoreleased(new RotateBy(duration, degrees)); }
RotateBy* RotateBy::clone() const { return create(duration(), delta_); }
RotateBy* RotateBy::reverse() const { return create(duration(), -delta_); }

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    start_ = target->rotation();
}

// Computed from the start angle, so rounding does not build up over the steps: from 30 by 90, t =
// 0.5 gives 75. Unlike MoveBy, it overwrites rotation set by others meanwhile.
void RotateBy::update(float t) { target_->setRotation(start_ + delta_ * t); }

DelayTime* DelayTime::create(float duration) { return autoreleased(new DelayTime(duration)); }
DelayTime* DelayTime::clone() const { return create(duration()); }

}  // namespace engine
