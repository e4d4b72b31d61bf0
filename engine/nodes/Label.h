// A TrueType text label: text in a font at a point size, in a box of fixed dimensions or of
// the text's own size, aligned horizontally and vertically in it. Its content size is
// measured with the font's real metrics; '\n' starts a new line and a fixed width wraps.
// The colour is the node's colour. Depends on Node, Fonts, TextLayout and Renderer.
#pragma once

#include <string>

#include "engine/render/TextLayout.h"
#include "engine/scene/Node.h"

namespace engine {

class Label : public Node {
public:
    // font: a family name ("Arial Bold") or a font file ("fonts/x.ttf"), see Fonts::resolve.
    // dimensions (0, 0): the box takes the size of the text. Anchored at its centre. A
    // missing font is logged once and the label measures as empty.
    static Label* create(const std::string& text, const std::string& font, float pointSize, Size dimensions = {},
                         TextHAlign hAlign = TextHAlign::Left, TextVAlign vAlign = TextVAlign::Top);
    bool init(const std::string& text, const std::string& font, float pointSize, Size dimensions, TextHAlign hAlign,
              TextVAlign vAlign);

    const std::string& string() const { return block_.text; }
    void setString(const std::string& text);
    const std::string& fontName() const { return font_; }
    void setFontName(const std::string& font);
    float fontSize() const { return block_.pointSize; }
    void setFontSize(float pointSize);
    Size dimensions() const { return block_.dimensions; }
    void setDimensions(Size dimensions);
    TextHAlign horizontalAlignment() const { return block_.hAlign; }
    void setHorizontalAlignment(TextHAlign align);
    TextVAlign verticalAlignment() const { return block_.vAlign; }
    void setVerticalAlignment(TextVAlign align);
    bool oneLine() const { return block_.oneLine; }
    // See TextBlock::oneLine.
    void setOneLine(bool oneLine);
    // A ring of width units in colour drawn around the glyphs, under them: the label keeps its
    // own colour and still reads on a background of about the same lightness. Width 0: none.
    void setOutline(Color3 colour, float width);
    // The laid-out text, as it is drawn.
    const TextBlock& block() const { return block_; }

    void draw(Renderer& renderer, const Affine& nodeToWorld, float opacity) override;
    void kindFields(Fields& out) const override;

protected:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    Label() = default;

private:
    // Looks up the font file at the size, then lays out.
    void openFont();
    // Measures again and sets the content size.
    void layout();

    std::string font_;
    TextBlock block_;
    // Open fonts stay open for the process, so the label may keep its own.
    TTF_Font* openFont_ = nullptr;
    Color3 outlineColour_;
    float outlineWidth_ = 0;
};

}  // namespace engine
