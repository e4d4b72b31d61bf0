// A nine-slice picture: stretched to any size with its corners kept at their own size, the
// edges stretched along and the middle both ways. The preferred size is the content size.
// Depends on PictureNode.
#pragma once

#include <string>

#include "engine/nodes/PictureNode.h"

namespace engine {

class NineSlice : public PictureNode {
public:
    // capInsets: the middle slice, in the picture's pixels from its top-left corner; an empty
    // rectangle means the middle third both ways. Starts at the picture's size, anchored at
    // its centre. A missing picture leaves it empty.
    static NineSlice* create(const std::string& file, Rect capInsets = {});
    bool init(const std::string& file, Rect capInsets);

    Size preferredSize() const { return contentSize(); }
    void setPreferredSize(Size size) { setContentSize(size); }
    Rect capInsets() const { return insets_; }
    void setCapInsets(Rect insets);

    void draw(Renderer& renderer, const Affine& nodeToWorld, float opacity) override;

protected:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    NineSlice() = default;

private:
    Rect insets_;  // always inside the picture
};

}  // namespace engine
