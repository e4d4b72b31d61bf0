// A slider: a track picture, a progress bar over it filled up to the percent, and a thumb at
// the percent with a normal, a pressed and (optionally) a disabled picture. Dragging or
// tapping sets the percent (0..100, whole numbers) and sends a percent-changed event for each
// change; pressing, releasing and cancelling the thumb are events of their own.
// Depends on Node, Sprite, Texture, EventDispatcher and Renderer.
#pragma once

#include <functional>
#include <string>

#include "engine/base/Ref.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Node.h"

namespace engine {

class Sprite;
class Texture;

class Slider : public Node {
public:
    enum class EventType { PercentChanged, ThumbDown, ThumbUp, ThumbCancelled };
    using Listener = std::function<void(Ref* sender, EventType type)>;

    // The content size is the track's; anchored at its centre. An empty pressed or disabled
    // picture shows the normal thumb in that state.
    static Slider* create(const std::string& track, const std::string& progress, const std::string& thumbNormal,
                          const std::string& thumbPressed = "", const std::string& thumbDisabled = "");
    bool init(const std::string& track, const std::string& progress, const std::string& thumbNormal,
              const std::string& thumbPressed, const std::string& thumbDisabled);

    int percent() const { return percent_; }
    // Clamped to 0..100; setting it from code sends no event.
    void setPercent(int percent);
    // The one listener; events go to it with the slider as the sender.
    void setEventListener(Listener listener) { listener_ = std::move(listener); }

    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    bool isThumbPressed() const { return pressed_; }

    void setContentSize(Size size) override;
    void kindFields(Fields& out) const override;

protected:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    Slider() = default;

private:
    class Bar;

    bool hits(Vec2 scenePoint) const;
    void dragTo(Vec2 scenePoint);
    void send(EventType type);
    void showThumb();
    void layout();

    std::string thumbNormal_, thumbPressed_, thumbDisabled_;
    Sprite* track_ = nullptr;
    Bar* bar_ = nullptr;
    Sprite* thumb_ = nullptr;
    int percent_ = 0;
    bool enabled_ = true;
    bool pressed_ = false;
    Listener listener_;
    RefPtr<TouchListener> touch_;
};

}  // namespace engine
