// A scrolling view: a box of a given size showing a part of a larger container, moved by
// dragging within bounds (the container never leaves a gap it could fill) and clipped to the
// box. A delegate hears of every scroll and zoom. Depends on Node, EventDispatcher, Renderer.
#pragma once

#include "engine/base/Ref.h"
#include "engine/input/EventDispatcher.h"
#include "engine/scene/Node.h"

namespace engine {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) { (void)view; }
    virtual void scrollViewDidZoom(ScrollView* view) { (void)view; }
};

enum class ScrollDirection { Horizontal, Vertical, Both };

class ScrollView : public Node {
public:
    // Moves shorter than this (design units) leave a touch a tap.
    static constexpr float kDragThreshold = 8;

    // A view of viewSize over container (null: a new empty node). Anchored bottom-left.
    static ScrollView* create(Size viewSize, Node* container = nullptr);
    bool init(Size viewSize, Node* container);

    Size viewSize() const { return contentSize(); }
    void setViewSize(Size size);
    Node* container() const { return container_; }
    // The size of what scrolls (the container's content size).
    void setContainerSize(Size size);
    void setDirection(ScrollDirection direction) { direction_ = direction; }
    ScrollDirection direction() const { return direction_; }
    // Not retained.
    void setDelegate(ScrollViewDelegate* delegate) { delegate_ = delegate; }
    ScrollViewDelegate* delegate() const { return delegate_; }
    void setTouchEnabled(bool enabled) { touch_->setEnabled(enabled); }

    // The container's position in the view. Bounds: from the view's size less the scaled
    // container (its far end showing) up to 0 (its start showing); a container smaller than
    // the view sits at the top on y and at the left on x.
    Vec2 contentOffset() const { return container_->position(); }
    void setContentOffset(Vec2 offset);
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;
    float zoomScale() const { return container_->scaleX(); }
    void setZoomScale(float scale);

    bool isDragging() const { return dragging_; }

    void visit(Renderer& renderer, const Affine& parentToWorld, float parentOpacity) override;

protected:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    ScrollView() = default;

    // Hooks for views built on this one: after any change of offset or zoom, and a tap (a
    // touch that ended without dragging) at a point in container coordinates.
    virtual void didScroll() {}
    virtual void tapped(Vec2 containerPoint) { (void)containerPoint; }
    Vec2 clamped(Vec2 offset) const;

private:
    bool inView(Vec2 scenePoint) const;

    Node* container_ = nullptr;
    ScrollDirection direction_ = ScrollDirection::Both;
    ScrollViewDelegate* delegate_ = nullptr;
    RefPtr<TouchListener> touch_;
    Vec2 touchStart_;
    bool dragging_ = false;
};

}  // namespace engine
