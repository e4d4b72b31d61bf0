// The slider's pictures, touch handling and events.
#include "engine/widgets/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/nodes/Sprite.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {

// The progress picture shown from its left edge up to a fraction of its width, unstretched.
class Slider::Bar : public Node {
public:
    static Bar* create(const std::string& file) { return createInitialised<Bar>(file); }
    bool init(const std::string& file) {
        if (!Node::init()) return false;
        texture_ = TextureCache::instance().addImage(file);
        setContentSize({static_cast<float>(texture_->width()), static_cast<float>(texture_->height())});
        return true;
    }
    void setFraction(float fraction) { fraction_ = std::clamp(fraction, 0.0f, 1.0f); }

    void draw(Renderer& renderer, const Affine& nodeToWorld, float opacity) override {
        // At fraction 0 the quad would have no width, so nothing is drawn.
        if (!texture_->valid() || fraction_ <= 0) return;
        const Size size = contentSize();
        const float w = size.width * fraction_;
        // The width and the right-hand texture coordinate shrink together, which cuts the picture
        // instead of squeezing it: a picture 200 wide at fraction 0.25 gives a quad 50 wide that
        // samples up to 0.25. The bottom corners take texture row 1 and the top ones row 0,
        // because node y grows upward.
        const Vertex quad[4] = {{{0, 0}, {0, 1}}, {{w, 0}, {fraction_, 1}},
                                {{0, size.height}, {0, 0}}, {{w, size.height}, {fraction_, 0}}};
        static constexpr int kIndices[6] = {0, 1, 2, 2, 1, 3};
        renderer.drawTriangles(*texture_, quad, kIndices, nodeToWorld, color(), opacity);
    }

private:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    Bar() = default;

    RefPtr<Texture> texture_;
    float fraction_ = 0;
};

Slider* Slider::create(const std::string& track, const std::string& progress, const std::string& thumbNormal,
                       const std::string& thumbPressed, const std::string& thumbDisabled) {
    return createInitialised<Slider>(track, progress, thumbNormal, thumbPressed, thumbDisabled);
}

bool Slider::init(const std::string& track, const std::string& progress, const std::string& thumbNormal,
                  const std::string& thumbPressed, const std::string& thumbDisabled) {
    if (!Node::init()) return false;
    thumbNormal_ = thumbNormal;
    // Empty names are replaced here, so showThumb can pick a name by state without checking it.
    thumbPressed_ = thumbPressed.empty() ? thumbNormal : thumbPressed;
    thumbDisabled_ = thumbDisabled.empty() ? thumbNormal : thumbDisabled;
    setAnchorPoint({0.5f, 0.5f});
    track_ = Sprite::create(track);
    addChild(track_, 0);
    bar_ = Bar::create(progress);
    bar_->setAnchorPoint({0, 0.5f});
    addChild(bar_, 1);
    thumb_ = Sprite::create(thumbNormal_);
    addChild(thumb_, 2);
    // This must come after the thumb is created: it is the call that first runs layout, which
    // needs the track, the bar and the thumb.
    setContentSize(track_->contentSize());

    touch_ = TouchListener::create();
    touch_->setSwallowTouches(true);
    touch_->onTouchBegan = [this](Touch* touch, Event*) {
        if (!enabled_ || !hits(touch->location())) return false;
        pressed_ = true;
        showThumb();
        // Sent before dragTo, so a listener hears of the press before any percent change the same
        // touch causes.
        send(EventType::ThumbDown);
        dragTo(touch->location());
        return true;
    };
    touch_->onTouchMoved = [this](Touch* touch, Event*) {
        // Disabling the slider during a drag clears pressed_, so the rest of that touch changes
        // nothing and sends no event.
        if (pressed_) dragTo(touch->location());
    };
    touch_->onTouchEnded = [this](Touch* touch, Event*) {
        if (!pressed_) return;
        // The last position is applied first, so a final percent change reaches the listener
        // before the release does.
        dragTo(touch->location());
        pressed_ = false;
        showThumb();
        send(EventType::ThumbUp);
    };
    touch_->onTouchCancelled = [this](Touch*, Event*) {
        if (!pressed_) return;
        // The percent reached so far stays; cancelling does not restore the value from before the
        // press.
        pressed_ = false;
        showThumb();
        send(EventType::ThumbCancelled);
    };
    EventDispatcher::instance().addTouchListener(touch_.get(), this);
    return true;
}

void Slider::setContentSize(Size size) {
    Node::setContentSize(size);
    // The thumb is the last child made in init, so when it is set the track and the bar exist too.
    // A size set earlier is stored without a layout.
    if (thumb_) layout();
}

void Slider::layout() {
    const Size size = contentSize();
    track_->setPosition(size.width / 2, size.height / 2);
    bar_->setPosition(0, size.height / 2);
    bar_->setFraction(percent_ / 100.0f);
    // At 25 percent on a slider 200 wide the thumb's x is 50.
    thumb_->setPosition(size.width * percent_ / 100.0f, size.height / 2);
}

void Slider::setPercent(int percent) {
    percent_ = std::clamp(percent, 0, 100);
    layout();
}

void Slider::setEnabled(bool enabled) {
    enabled_ = enabled;
    // The press is dropped without a release or cancel event.
    if (!enabled) pressed_ = false;
    showThumb();
}

void Slider::showThumb() {
    // Disabled wins over pressed.
    thumb_->setImage(!enabled_ ? thumbDisabled_ : pressed_ ? thumbPressed_ : thumbNormal_);
}

// The track and the thumb (which may stand out of it) both take touches.
bool Slider::hits(Vec2 scenePoint) const {
    const Vec2 local = convertToNodeSpace(scenePoint);
    const Size size = contentSize();
    const Rect track(0, 0, size.width, size.height);
    // The thumb is a child of the slider, so its bounding box is in the same space as local.
    return track.contains(local) || thumb_->boundingBox().contains(local);
}

void Slider::dragTo(Vec2 scenePoint) {
    const float width = contentSize().width;
    // A slider without width has no position to turn into a percent, and the division below needs
    // a nonzero width.
    if (width <= 0) return;
    const float x = convertToNodeSpace(scenePoint).x;
    // At x = 75 on a width of 200 the ratio gives 37.5, which rounds to 38. A finger past either
    // end gives 0 or 100.
    const int percent = std::clamp(static_cast<int>(std::lround(x / width * 100)), 0, 100);
    // Movement within the same whole percent sends nothing. Otherwise the value is stored before
    // the event, so the listener can read it from the slider.
    if (percent == percent_) return;
    setPercent(percent);
    send(EventType::PercentChanged);
}

void Slider::send(EventType type) {
    if (!listener_) return;
    RefPtr<Slider> keep(this);  // the listener may take the slider away
    // Calls a copy, so a listener that sets another listener does not destroy the function that is
    // still running.
    const Listener listener = listener_;
    listener(this, type);
}

void Slider::kindFields(Fields& out) const { out.emplace_back("percent", std::to_string(percent_)); }

}  // namespace engine
