// Nine-slice pictures.
#include "engine/nodes/NineSlice.h"

#include <algorithm>


namespace engine {

NineSlice* NineSlice::create(const std::string& file, Rect capInsets) {
    return createInitialised<NineSlice>(file, capInsets);
}

bool NineSlice::init(const std::string& file, Rect capInsets) {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    // The picture has to be set before the insets, because setCapInsets measures them against the
    // texture's size.
    showPicture(file, TextureCache::instance().addImage(file));
    setCapInsets(capInsets);
    return true;
}

void NineSlice::setCapInsets(Rect insets) {
    const auto w = static_cast<float>(texture()->width()), h = static_cast<float>(texture()->height());
    // Written as a negated test so that NaN sizes also fall back to the thirds. A 90 by 60 picture
    // gets the middle slice (30, 20, 30, 20).
    if (!(insets.size.width > 0 && insets.size.height > 0)) insets = Rect(w / 3, h / 3, w / 3, h / 3);
    const float x0 = std::clamp(insets.minX(), 0.0f, w), y0 = std::clamp(insets.minY(), 0.0f, h);
    // The lower bound is x0 rather than 0, so the slice cannot get a negative size. In a picture
    // 100 wide, insets from 80 with width 50 end at 100 and leave a width of 20.
    const float x1 = std::clamp(insets.maxX(), x0, w), y1 = std::clamp(insets.maxY(), y0, h);
    insets_ = Rect(x0, y0, x1 - x0, y1 - y0);
}

void NineSlice::draw(Renderer& renderer, const Affine& nodeToWorld, float opacity) {
    if (!texture()->valid()) return;
    const auto pw = static_cast<float>(texture()->width()), ph = static_cast<float>(texture()->height());
    const Size size = contentSize();
    // The corners keep their size unless the box is too small for two of them side by side.
    const float left = insets_.minX(), right = pw - insets_.maxX();
    const float top = insets_.minY(), bottom = ph - insets_.maxY();
    // With caps of 20 and 20 in a box 30 wide, kx is 0.75: each cap shrinks to 15 and the middle
    // column has no width. The texture coordinates ignore kx, so a shrunken cap still shows its
    // whole part of the picture.
    const float kx = left + right > size.width ? size.width / (left + right) : 1;
    const float ky = top + bottom > size.height ? size.height / (top + bottom) : 1;
    const float xs[4] = {0, left * kx, size.width - right * kx, size.width};
    const float us[4] = {0, left / pw, insets_.maxX() / pw, 1};
    const float ys[4] = {0, bottom * ky, size.height - top * ky, size.height};  // node y grows up…
    const float vs[4] = {1, insets_.maxY() / ph, top / ph, 0};                  // …picture v grows down
    Vertex vertices[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) vertices[row * 4 + col] = {{xs[col], ys[row]}, {us[col], vs[row]}};
    // Nine cells of two triangles with three corners each make 54.
    int indices[54];
    int n = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            // a and b are the cell's lower corners, c and d the ones above them: row 1, column 2
            // gives 6, 7, 10 and 11. The two triangles share the edge from b to c.
            const int a = row * 4 + col, b = a + 1, c = a + 4, d = a + 5;
            for (int i : {a, b, c, c, b, d}) indices[n++] = i;
        }
    drawPicture(renderer, vertices, indices, nodeToWorld, opacity);
}

}  // namespace engine
