// Frame animation.
#include "engine/actions/Animate.h"

#include <algorithm>
#include <cmath>

#include "engine/nodes/Sprite.h"
#include "engine/platform/Log.h"

namespace engine {

Animation* Animation::create(std::vector<std::string> frames, float delayPerFrame, bool restoreOriginalFrame) {
    auto* animation = new Animation();
    animation->frames_ = std::move(frames);
    animation->setDelayPerFrame(delayPerFrame);
    animation->restore_ = restoreOriginalFrame;
    animation->autorelease();
    return animation;
}

Animate::Animate(Animation* animation)
    : ActionInterval(animation->duration()), animation_(animation), delay_(animation->delayPerFrame()) {}

Animate* Animate::create(Animation* animation) {
    if (!animation) {
        log(LogPriority::Warn, "Actions", "animate of no animation ignored");
        return nullptr;
    }
    return autoreleased(new Animate(animation));
}

Animate* Animate::clone() const { return create(animation_.get()); }

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    sprite_ = dynamic_cast<Sprite*>(target);
    original_ = sprite_ ? sprite_->image() : std::string();
    shown_ = -1;
}

void Animate::stop() {
    if (sprite_ && animation_->restoreOriginalFrame()) sprite_->setImage(original_);
    sprite_ = nullptr;
    ActionInterval::stop();
}

void Animate::update(float t) {
    const auto& frames = animation_->frames();
    if (!sprite_ || frames.empty()) return;
    // Frame i shows from i delays on; the slack keeps a frame that is due exactly on time.
    const int last = static_cast<int>(frames.size()) - 1;
    int frame = last;
    if (t < 1 && delay_ > 0) frame = std::min(last, static_cast<int>(std::floor((elapsed() + kTimeSlack) / delay_)));
    if (frame == shown_) return;
    shown_ = frame;
    sprite_->setImage(frames[static_cast<std::size_t>(frame)]);
}

}  // namespace engine
