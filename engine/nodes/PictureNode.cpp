/*
 * Holds the picture state that drawing nodes build on. showPicture needs a non-null texture, since
 * it reads the size at once, and it overwrites any content size set earlier; drawPicture does
 * nothing until a valid texture has been shown.
 */
#include "engine/nodes/PictureNode.h"

#include "engine/platform/Journal.h"

namespace engine {

void PictureNode::showPicture(const std::string& file, Texture* texture) {
    image_ = file;
    texture_ = texture;
    setContentSize({static_cast<float>(texture_->width()), static_cast<float>(texture_->height())});
}

void PictureNode::drawPicture(Renderer& renderer, std::span<const Vertex> vertices, std::span<const int> indices,
                              const Affine& nodeToWorld, float opacity) {
    if (!texture_ || !texture_->valid()) return;
    renderer.drawTriangles(*texture_, vertices, indices,
                           flippedX() ? mirroredX(nodeToWorld, contentSize().width) : nodeToWorld, color(), opacity);
}

void PictureNode::kindFields(Fields& out) const { out.emplace_back("image", Journal::quote(image_)); }

}  // namespace engine
