// Frame animation: an Animation lists picture files shown one after another for a fixed
// delay each; Animate plays it on a sprite, optionally showing the sprite's starting picture
// again when it ends (so a repeated animation shows it at the end of every cycle).
// Depends on FiniteTimeAction, Sprite and the texture cache.
#pragma once

#include <string>
#include <vector>

#include "engine/actions/FiniteTimeAction.h"
#include "engine/base/Ref.h"
#include "engine/render/Texture.h"

namespace engine {

class Sprite;

class Animation : public Ref {
public:
    static Animation* create(std::vector<std::string> frames = {}, float delayPerFrame = 0,
                             bool restoreOriginalFrame = false);

    void addFrame(const std::string& file) {
        frames_.push_back(file);
        pictures_.clear();
    }
    const std::vector<std::string>& frames() const { return frames_; }
    // The frames' textures, found in the texture cache on first use and kept while the
    // animation lives, so that playing it looks nothing up; null for a missing picture.
    const std::vector<RefPtr<Texture>>& pictures();
    float delayPerFrame() const { return delay_; }
    void setDelayPerFrame(float seconds) { delay_ = seconds > 0 ? seconds : 0; }
    bool restoreOriginalFrame() const { return restore_; }
    void setRestoreOriginalFrame(bool restore) { restore_ = restore; }
    float duration() const { return delay_ * static_cast<float>(frames_.size()); }

private:
    Animation() = default;
    std::vector<std::string> frames_;
    std::vector<RefPtr<Texture>> pictures_;
    float delay_ = 0;
    bool restore_ = false;
};

// Runs on a sprite; on any other node it only takes its time. Its duration is fixed when it
// is created.
class Animate : public IntervalAction<Animate> {
public:
    // Null without an animation.
    static Animate* create(Animation* animation);
    Animate* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    Animation* animation() const { return animation_.get(); }

protected:
    friend IntervalAction;
    void update(float t);

private:
    explicit Animate(Animation* animation);
    double nextFrameStart(int frame) const;
    // What every step reads comes first, the picture to restore at the end last.
    Sprite* sprite_ = nullptr;
    double delay_;
    // Below this elapsed time the frame shown is still the one due (see update()).
    double nextFrameAt_ = 0;
    int shown_ = -1;
    int frameCount_ = 0;  // the animation's, when this run started
    RefPtr<Animation> animation_;
    std::string original_;
};

}  // namespace engine
