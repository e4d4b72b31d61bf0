// Labels.
#include "engine/nodes/Label.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/platform/Journal.h"
#include "engine/render/Fonts.h"
#include "engine/render/Renderer.h"

namespace engine {

Label* Label::create(const std::string& text, const std::string& font, float pointSize, Size dimensions,
                     TextHAlign hAlign, TextVAlign vAlign) {
    return createInitialised<Label>(text, font, pointSize, dimensions, hAlign, vAlign);
}

bool Label::init(const std::string& text, const std::string& font, float pointSize, Size dimensions,
                 TextHAlign hAlign, TextVAlign vAlign) {
    if (!Node::init()) return false;
    setAnchorPoint({0.5f, 0.5f});
    // The fields are filled directly rather than through the setters, so the text is laid out
    // once, in openFont, instead of after each value. font_ keeps the name as it was asked for and
    // block_.fontPath the file it resolved to.
    font_ = font;
    block_.text = text;
    block_.fontPath = Fonts::instance().resolve(font);
    block_.pointSize = pointSize;
    block_.dimensions = dimensions;
    block_.hAlign = hAlign;
    block_.vAlign = vAlign;
    openFont();
    return true;
}

void Label::openFont() {
    // The open font belongs to one path and one size, so a change of either has to come through
    // here. Changes to the text, box or alignment only need layout().
    openFont_ = Fonts::instance().open(block_.fontPath, block_.pointSize);
    layout();
}

void Label::layout() {
    layoutText(openFont_, block_);
    // The size is read from the block after layoutText has run. Anything that changes block_
    // without calling layout() would leave the content size and the drawn lines out of step with
    // it.
    setContentSize(block_.size);
}

void Label::setString(const std::string& text) {
    if (text == block_.text) return;
    block_.text = text;
    layout();
}

void Label::setFontName(const std::string& font) {
    // Compared with the requested name, not the resolved path, so two names for the same file
    // still cause a fresh lookup.
    if (font == font_) return;
    font_ = font;
    block_.fontPath = Fonts::instance().resolve(font);
    openFont();
}

void Label::setFontSize(float pointSize) {
    if (pointSize == block_.pointSize) return;
    block_.pointSize = pointSize;
    openFont();
}

void Label::setDimensions(Size dimensions) {
    if (dimensions == block_.dimensions) return;
    block_.dimensions = dimensions;
    layout();
}

void Label::setHorizontalAlignment(TextHAlign align) {
    if (align == block_.hAlign) return;
    block_.hAlign = align;
    layout();
}

void Label::setVerticalAlignment(TextVAlign align) {
    if (align == block_.vAlign) return;
    block_.vAlign = align;
    layout();
}

void Label::setOneLine(bool oneLine) {
    if (oneLine == block_.oneLine) return;
    block_.oneLine = oneLine;
    layout();
}

void Label::setOutline(Color3 colour, float width) {
    outlineColour_ = colour;
    // A negative width becomes 0, and so does NaN, because max returns its first argument when the
    // comparison fails. There is no new layout: the ring is not part of the content size and may
    // reach past the box.
    outlineWidth_ = std::max(0.0f, width);
}

void Label::draw(Renderer& renderer, const Affine& nodeToWorld, float opacity) {
    if (block_.lines.empty() || block_.fontPath.empty()) return;
    const Affine toWorld = flippedX() ? mirroredX(nodeToWorld, contentSize().width) : nodeToWorld;
    if (outlineWidth_ > 0) {
        // Eight copies around the text make the ring; the text itself goes over them.
        constexpr float kDiagonal = 0.7071f;
        // The diagonal factor is about one over the square root of two, which puts all eight
        // copies at the same distance: a width of 2 gives diagonal offsets of about 1.41 each way.
        // An outlined label costs nine text draws instead of one.
        const Vec2 around[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {kDiagonal, kDiagonal}, {-kDiagonal, kDiagonal},
                               {kDiagonal, -kDiagonal}, {-kDiagonal, -kDiagonal}};
        for (const Vec2& d : around)
            renderer.drawText(block_, toWorld * Affine{1, 0, 0, 1, d.x * outlineWidth_, d.y * outlineWidth_},
                              outlineColour_, opacity);
    }
    renderer.drawText(block_, toWorld, color(), opacity);
}

void Label::kindFields(Fields& out) const {
    out.emplace_back("text", Journal::quote(block_.text));
    out.emplace_back("font", Journal::quote(font_));
    char size[32];
    // %g would print nan or inf for such a size, and neither is a valid JSON number, so 0 is
    // written instead.
    const float points = std::isfinite(block_.pointSize) ? block_.pointSize : 0;
    std::snprintf(size, sizeof size, "%g", static_cast<double>(points));
    out.emplace_back("size", size);
    // Where the lines sit in the box: with these a reader of the dump knows the ink of the text.
    static constexpr const char* kH[] = {"\"left\"", "\"center\"", "\"right\""};
    static constexpr const char* kV[] = {"\"top\"", "\"center\"", "\"bottom\""};
    // The tables are indexed by the enum values, so their order must match the enumerators, and a
    // new alignment needs an entry here.
    out.emplace_back("hAlign", kH[static_cast<int>(block_.hAlign)]);
    out.emplace_back("vAlign", kV[static_cast<int>(block_.vAlign)]);
    // Written only when set; a reader must take a missing oneLine or outline field as off.
    if (block_.oneLine) out.emplace_back("oneLine", "true");
    if (outlineWidth_ > 0) {
        char ring[64];
        std::snprintf(ring, sizeof ring, "[%d, %d, %d]", outlineColour_.r, outlineColour_.g, outlineColour_.b);
        out.emplace_back("outline", ring);
        std::snprintf(ring, sizeof ring, "%g", static_cast<double>(outlineWidth_));
        out.emplace_back("outlineWidth", ring);
    }
}

}  // namespace engine
