// Sprites.
#include "engine/nodes/Sprite.h"

namespace engine {

Sprite* Sprite::create(const std::string& file) { return createInitialised<Sprite>(file); }

bool Sprite::init(const std::string& file) {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    setImage(file);
    return true;
}

void Sprite::setImage(const std::string& file) {
    // The name alone is not enough to skip the work: while the texture is absent or not valid, the
    // same file is requested again, so a picture that failed earlier gets another try.
    if (texture() && texture()->valid() && file == image()) return;
    setImage(file, TextureCache::instance().addImage(file));
}

void Sprite::setImage(const std::string& file, Texture* texture) { showPicture(file, texture); }

void Sprite::draw(Renderer& renderer, const Affine& nodeToWorld, float opacity) {
    const Size size = contentSize();
    // Node y grows up and picture v grows down, so the bottom corners take v 1 and the top ones v
    // 0.
    const Vertex quad[4] = {{{0, 0}, {0, 1}}, {{size.width, 0}, {1, 1}},
                            {{0, size.height}, {0, 0}}, {{size.width, size.height}, {1, 0}}};
    static constexpr int kIndices[6] = {0, 1, 2, 2, 1, 3};
    drawPicture(renderer, quad, kIndices, nodeToWorld, opacity);
}

}  // namespace engine
