// Dragging, bounds and clipping of the scrolling view.
#include "engine/widgets/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/widgets/ClippedVisit.h"

namespace engine {

// Shows part of a container node through a fixed box and moves it by dragging, zooming or direct
// calls. The touch handlers turn finger movement into a new offset for setContentOffset, which
// clamps it, places the container, calls didScroll and then tells the delegate. Changing the size
// of the view or the container takes the same path, so the old offset is fitted to the new bounds.
// A touch that ends without becoming a drag goes to tapped instead, in container coordinates.
ScrollView* ScrollView::create(Size viewSize, Node* container) { return createInitialised<ScrollView>(viewSize, container); }

bool ScrollView::init(Size viewSize, Node* container) {
    if (!Node::init()) return false;
    setAnchorPoint({0, 0});
    setContentSize(viewSize);
    container_ = container ? container : Node::create();
    container_->setAnchorPoint({0, 0});
    container_->setPosition(0, 0);
    addChild(container_);

    touch_ = TouchListener::create();
    touch_->setSwallowTouches(true);
    touch_->onTouchBegan = [this](Touch* touch, Event*) {
        if (!inView(touch->location())) return false;
        touchStart_ = touch->location();
        dragging_ = false;
        return true;
    };
    touch_->onTouchMoved = [this](Touch* touch, Event*) {
        const Vec2 moved = touch->location() - touchStart_;
        // Once set, dragging_ stays set until the touch ends, so coming back near the start does
        // not make it a tap again. A move of (6, 6) is about 8.5 long and starts a drag; (5, 6) is
        // about 7.8 and does not.
        if (!dragging_ && std::hypot(moved.x, moved.y) < kDragThreshold) return;
        dragging_ = true;
        // The drag is measured in the view's own space, so a scaled parent scrolls in step.
        Vec2 delta = convertToNodeSpace(touch->location()) - convertToNodeSpace(touch->previousLocation());
        if (direction_ == ScrollDirection::Horizontal) delta.y = 0;
        if (direction_ == ScrollDirection::Vertical) delta.x = 0;
        setContentOffset(contentOffset() + delta);
    };
    touch_->onTouchEnded = [this](Touch* touch, Event*) {
        const bool wasDragging = dragging_;
        dragging_ = false;
        if (!wasDragging && inView(touch->location())) tapped(container_->convertToNodeSpace(touch->location()));
    };
    touch_->onTouchCancelled = [this](Touch*, Event*) { dragging_ = false; };
    EventDispatcher::instance().addTouchListener(touch_.get(), this);
    return true;
}

bool ScrollView::inView(Vec2 scenePoint) const {
    const Vec2 local = convertToNodeSpace(scenePoint);
    const Size size = viewSize();
    return local.x >= 0 && local.y >= 0 && local.x <= size.width && local.y <= size.height;
}

void ScrollView::setViewSize(Size size) {
    setContentSize(size);
    setContentOffset(contentOffset());
}

void ScrollView::setContainerSize(Size size) {
    container_->setContentSize(size);
    setContentOffset(contentOffset());
}

Vec2 ScrollView::minContainerOffset() const {
    const Size view = viewSize(), content = container_->contentSize();
    // A view 100 wide over a container 300 wide at scale 0.5 gives 100 - 150 = -50. The result is
    // positive when the scaled container is smaller than the view.
    return {view.width - content.width * container_->scaleX(), view.height - content.height * container_->scaleY()};
}

Vec2 ScrollView::maxContainerOffset() const { return {0, 0}; }

Vec2 ScrollView::clamped(Vec2 offset) const {
    const Vec2 lo = minContainerOffset(), hi = maxContainerOffset();
    // Smaller than the view: the container's start shows, its left edge or its top.
    const float x = lo.x > hi.x ? hi.x : std::clamp(offset.x, lo.x, hi.x);
    // With a view 200 high and content 50 high, lo.y is 150, which puts the content's top edge at
    // the view's top.
    const float y = lo.y > hi.y ? lo.y : std::clamp(offset.y, lo.y, hi.y);
    return {x, y};
}

void ScrollView::setContentOffset(Vec2 offset) {
    const Vec2 next = clamped(offset);
    // Pulling further against a bound clamps to the same offset, so neither the hook nor the
    // delegate is called again.
    if (next == contentOffset()) return;
    container_->setPosition(next);
    didScroll();
    if (delegate_) delegate_->scrollViewDidScroll(this);
}

void ScrollView::setZoomScale(float scale) {
    // Written as a negated test so that NaN is refused along with zero and negative scales.
    if (!(scale > 0) || scale == zoomScale()) return;
    container_->setScale(scale);
    const Vec2 next = clamped(contentOffset());
    container_->setPosition(next);
    didScroll();
    if (delegate_) delegate_->scrollViewDidZoom(this);
}

void ScrollView::visit(Renderer& renderer, const Affine& parentToWorld, float parentOpacity) {
    visitClipped(*this, renderer, parentToWorld, [&] { Node::visit(renderer, parentToWorld, parentOpacity); });
}

}  // namespace engine
