// A picture on screen: a node whose content size is its picture's size. The picture comes
// from the texture cache; a missing one leaves the sprite empty (size 0, drawn as nothing).
// Depends on PictureNode.
#pragma once

#include <string>

#include "engine/nodes/PictureNode.h"

namespace engine {

class Sprite : public PictureNode {
public:
    // Anchored at its centre. Never null for a missing file: that sprite is just empty.
    static Sprite* create(const std::string& file);
    bool init(const std::string& file);

    // Shows another picture; the content size follows it.
    void setImage(const std::string& file);
    // The same with the texture the cache gave for file (an animation keeps its frames').
    void setImage(const std::string& file, Texture* texture);

    void draw(Renderer& renderer, const Affine& nodeToWorld, float opacity) override;

protected:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    Sprite() = default;
};

}  // namespace engine
