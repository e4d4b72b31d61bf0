// How a label's text sits in its box: lines split on '\n' and wrapped to the box width,
// measured with the font's real metrics and placed by the alignments. The label keeps the
// result and a backend draws it line by line. Depends on Geometry, Fonts (digit metrics) and
// SDL2_ttf.
#pragma once

#include <SDL2/SDL_ttf.h>

#include <string>
#include <vector>

#include "engine/base/Geometry.h"

namespace engine {

enum class TextHAlign { Left, Center, Right };
enum class TextVAlign { Top, Center, Bottom };

struct TextLine {
    std::string text;
    // Where the line's rendered image goes, in the label's node space (origin bottom-left,
    // y up): its width is the measured text width and its height the font height.
    Rect box;
};

struct TextBlock {
    std::string text;      // as set on the label
    std::string fontPath;  // the resolved font file; "" when the font is missing
    float pointSize = 0;
    Size dimensions;       // 0 in a direction: the box takes the text's size there
    TextHAlign hAlign = TextHAlign::Left;
    TextVAlign vAlign = TextVAlign::Top;
    // One line however long: newlines read as spaces, and a text wider than a fixed width is
    // cut to it with an ellipsis (a table cell keeps to its row and column).
    bool oneLine = false;
    // Filled by layoutText.
    Size size;                    // the box, which is the label's content size
    std::vector<TextLine> lines;  // the lines with text, top to bottom
};

// Fills block.size and block.lines from the other fields. With no font the text measures as
// empty: the box is the dimensions given, or nothing.
void layoutText(TTF_Font* font, TextBlock& block);

}  // namespace engine
