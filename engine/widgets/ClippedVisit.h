// Drawing a node's subtree clipped to its own content box, for the widgets that show only
// what lies inside them (the edit box's text, a scrolling view's container).
// Depends on Node and Renderer.
#pragma once

#include "engine/render/Renderer.h"
#include "engine/scene/Node.h"

namespace engine {

// Calls visitWhole (the node's ordinary visit) between a clip to the node's box and its end.
template <class VisitWhole>
void visitClipped(const Node& node, Renderer& renderer, const Affine& parentToWorld, VisitWhole&& visitWhole) {
    if (!node.isVisible()) return;
    const Size size = node.contentSize();
    renderer.pushClip((parentToWorld * node.nodeToParentTransform()).applyToRect({0, 0, size.width, size.height}));
    visitWhole();
    renderer.popClip();
}

}  // namespace engine
