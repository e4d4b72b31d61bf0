// Frame animation.
#include "engine/actions/Animate.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

const std::vector<RefPtr<Texture>>& Animation::pictures() {
    if (pictures_.size() != frames_.size()) {
        pictures_.clear();
        for (const std::string& frame : frames_) {
            Texture* texture = TextureCache::instance().addImage(frame);
            // A missing picture is looked up again each time, in case it turns up.
            pictures_.emplace_back(texture->valid() ? texture : nullptr);
        }
    }
    return pictures_;
}

// The elapsed time from which a frame after `frame` may be due: a hair before the exact
// moment, so rounding in either computation never skips a change the division would find.
double Animate::nextFrameStart(int frame) const {
    if (frame >= frameCount_ - 1) return std::numeric_limits<double>::infinity();
    constexpr double kMargin = 1e-9;
    const double due = (frame + 1) * delay_ - kTimeSlack;
    return due - kMargin * std::max(1.0, std::abs(due));
}

Animate::Animate(Animation* animation)
    : IntervalAction(animation->duration()), delay_(animation->delayPerFrame()), animation_(animation) {}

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
    nextFrameAt_ = 0;
    frameCount_ = static_cast<int>(animation_->pictures().size());
}

void Animate::stop() {
    if (sprite_ && animation_->restoreOriginalFrame()) sprite_->setImage(original_);
    sprite_ = nullptr;
    ActionInterval::stop();
}

void Animate::update(float t) {
    // The animation itself is read only when the frame changes.
    if (!sprite_ || frameCount_ == 0) return;
    // Frame i shows from i delays on; the slack keeps a frame that is due exactly on time.
    const int last = frameCount_ - 1;
    int frame = last;
    if (t < 1 && delay_ > 0) {
        // Most steps fall well inside the frame shown: they skip the division and rounding.
        if (elapsed() < nextFrameAt_) return;
        frame = std::min(last, static_cast<int>(std::floor((elapsed() + kTimeSlack) / delay_)));
        nextFrameAt_ = nextFrameStart(frame);
    }
    if (frame == shown_) return;
    shown_ = frame;
    const auto index = static_cast<std::size_t>(frame);
    const auto& frames = animation_->frames();
    const auto& pictures = animation_->pictures();
    if (index >= frames.size()) return;
    if (Texture* picture = pictures[index].get()) sprite_->setImage(frames[index], picture);
    else sprite_->setImage(frames[index]);
}

}  // namespace engine
