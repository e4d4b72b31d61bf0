// What a sprite and a nine-slice picture share: the picture they show, by the name it was asked
// for and its texture from the cache, the content size it gives them, and its triangles drawn
// mirrored inside the node's box when the node is flipped. Depends on Node, Texture and Renderer.
#pragma once

#include <span>
#include <string>

#include "engine/base/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/Node.h"

namespace engine {

class PictureNode : public Node {
public:
    // The name of the picture shown, as it was asked for.
    const std::string& image() const { return image_; }
    Texture* texture() const { return texture_.get(); }

    void kindFields(Fields& out) const override;

protected:
    PictureNode() = default;
    // Shows texture as the picture named file; the content size becomes the picture's size.
    void showPicture(const std::string& file, Texture* texture);
    // Triangles of the picture in node space; nothing while it has no valid picture.
    void drawPicture(Renderer& renderer, std::span<const Vertex> vertices, std::span<const int> indices,
                     const Affine& nodeToWorld, float opacity);

private:
    std::string image_;
    RefPtr<Texture> texture_;
};

}  // namespace engine
