// A transition: a scene that stands in for the running one while it hands over from the
// outgoing scene to the incoming one over a duration. It keeps the timing and what a renderer
// needs to draw the hand-over; the director starts, steps and finishes it.
// Depends on Scene.
#pragma once

#include <string_view>

#include "engine/scene/Scene.h"

namespace engine {

enum class TransitionKind {
    // The outgoing scene breaks into tiles that shrink away, sweeping from the top-right
    // corner to the bottom-left one and showing the incoming scene under them.
    FadeTopRight,
    // The incoming scene slides in from the right edge and pushes the outgoing one out left.
    SlideInRight,
};

class TransitionScene : public Scene {
public:
    static constexpr int kTileColumns = 10;
    static constexpr int kTileRows = 16;

    // Null when incoming is null. A duration of 0 or less finishes at the first frame.
    static TransitionScene* create(TransitionKind kind, float duration, Scene* incoming);

    TransitionKind kind() const { return kind_; }
    // The journal's name of the kind: "fade-tr" or "slide-in-r".
    std::string_view kindName() const;
    float duration() const { return duration_; }
    // 0 when it starts, 1 when it is done.
    float progress() const;
    bool isDone() const { return progress() >= 1.0f; }
    Scene* incoming() const { return incoming_.get(); }
    // Null until the director starts the transition (and when nothing ran before).
    Scene* outgoing() const { return outgoing_.get(); }

    // Fade: how much of the outgoing scene's tile (column from the left, row from the bottom)
    // still shows, as a scale about the tile's centre: 1 whole, 0 gone.
    float tileScale(int column, int row) const;
    // Slide: where each scene's origin is now, in design units.
    Vec2 incomingOffset() const;
    Vec2 outgoingOffset() const;

    // Draws the incoming scene, then the outgoing one over it. Sliding scenes sit at their
    // offsets; a fading outgoing scene goes through Renderer::drawTiled with every tile's scale.
    void visit(Renderer& renderer, const Affine& parentToWorld, float parentOpacity) override;

    // The director's side of the hand-over.
    void begin(Scene* outgoing);
    void advance(float dt);
    // Lets the outgoing scene go (with clean-up when it is dropped for good) and tells the
    // incoming one that its entry has finished; the director makes it the running scene first.
    void finish(bool cleanupOutgoing);

    using Scene::init;
    bool init(TransitionKind kind, float duration, Scene* incoming);

private:
    void placeScenes();

    TransitionKind kind_ = TransitionKind::FadeTopRight;
    float duration_ = 0;
    float elapsed_ = 0;
    RefPtr<Scene> incoming_;
    RefPtr<Scene> outgoing_;
};

}  // namespace engine
