// Sprites.
#include "engine/nodes/Sprite.h"

#include "engine/platform/Journal.h"
#include "engine/render/Renderer.h"

namespace engine {

Sprite* Sprite::create(const std::string& file) { return createInitialised<Sprite>(file); }

bool Sprite::init(const std::string& file) {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    setImage(file);
    return true;
}

void Sprite::setImage(const std::string& file) {
    if (texture_ && texture_->valid() && file == image_) return;
    setImage(file, TextureCache::instance().addImage(file));
}

void Sprite::setImage(const std::string& file, Texture* texture) {
    image_ = file;
    texture_ = texture;
    setContentSize({static_cast<float>(texture_->width()), static_cast<float>(texture_->height())});
}

void Sprite::draw(Renderer& renderer, const Affine& nodeToWorld, float opacity) {
    if (!texture_ || !texture_->valid()) return;
    const Size size = contentSize();
    const Vertex quad[4] = {{{0, 0}, {0, 1}}, {{size.width, 0}, {1, 1}},
                            {{0, size.height}, {0, 0}}, {{size.width, size.height}, {1, 0}}};
    static constexpr int kIndices[6] = {0, 1, 2, 2, 1, 3};
    renderer.drawTriangles(*texture_, quad, kIndices, flippedX() ? mirroredX(nodeToWorld, size.width) : nodeToWorld,
                           color(), opacity);
}

void Sprite::kindFields(Fields& out) const { out.emplace_back("image", Journal::quote(image_)); }

}  // namespace engine
