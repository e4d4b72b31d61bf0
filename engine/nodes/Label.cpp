// Labels.
#include "engine/nodes/Label.h"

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
    openFont_ = Fonts::instance().open(block_.fontPath, block_.pointSize);
    layout();
}

void Label::layout() {
    layoutText(openFont_, block_);
    setContentSize(block_.size);
}

void Label::setString(const std::string& text) {
    if (text == block_.text) return;
    block_.text = text;
    layout();
}

void Label::setFontName(const std::string& font) {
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

void Label::draw(Renderer& renderer, const Affine& nodeToWorld, float opacity) {
    if (block_.lines.empty() || block_.fontPath.empty()) return;
    renderer.drawText(block_, flippedX() ? mirroredX(nodeToWorld, contentSize().width) : nodeToWorld, color(), opacity);
}

void Label::kindFields(Fields& out) const {
    out.emplace_back("text", Journal::quote(block_.text));
    out.emplace_back("font", Journal::quote(font_));
    char size[32];
    const float points = std::isfinite(block_.pointSize) ? block_.pointSize : 0;
    std::snprintf(size, sizeof size, "%g", static_cast<double>(points));
    out.emplace_back("size", size);
}

}  // namespace engine
