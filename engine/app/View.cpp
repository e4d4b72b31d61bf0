// Exact-fit mapping between frame pixels and design units; a degenerate size maps to the origin.
#include "engine/app/View.h"

namespace engine {
namespace {
// Converts points by scaling each axis on its own and flipping y between the two origins.
float ratio(float numerator, float denominator) { return denominator > 0 ? numerator / denominator : 0.0f; }
}  // namespace

View* View::create(const std::string& name, Size frameSize) {
    auto* view = new View(name, frameSize);
    view->autorelease();
    return view;
}

void View::setDesignResolutionSize(Size design, ResolutionPolicy policy) {
    design_ = design;
    policy_ = policy;
}

Vec2 View::frameToDesign(Vec2 framePoint) const {
    const float x = framePoint.x * ratio(design_.width, frame_.width);
    const float y = framePoint.y * ratio(design_.height, frame_.height);
    // With a 600 by 960 frame and a 300 by 480 design, (150, 240) scales to (75, 120) and flips to
    // (75, 360).
    return {x, design_.height - y};
}

Vec2 View::designToFrame(Vec2 designPoint) const {
    const float x = designPoint.x * ratio(frame_.width, design_.width);
    // The flip must precede the scaling, as design_.height is in design units: 360 becomes 120,
    // then 240.
    const float y = (design_.height - designPoint.y) * ratio(frame_.height, design_.height);
    return {x, y};
}

}  // namespace engine
