// Line breaking and placement of label text.
#include "engine/render/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "engine/render/Fonts.h"

namespace engine {
namespace {

int textWidth(TTF_Font* font, const std::string& text) {
    int w = 0, h = 0;
    if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

// The end of the UTF-8 character that starts at i.
std::size_t nextCharacter(std::string_view text, std::size_t i) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// Splits a word wider than the box between characters; every piece holds at least one.
void breakWord(TTF_Font* font, std::string_view word, float maxWidth, std::vector<std::string>& out) {
    std::string piece;
    for (std::size_t i = 0; i < word.size();) {
        const std::size_t end = nextCharacter(word, i);
        std::string longer = piece + std::string(word.substr(i, end - i));
        if (!piece.empty() && textWidth(font, longer) > maxWidth) {
            out.push_back(piece);
            piece = std::string(word.substr(i, end - i));
        } else {
            piece = std::move(longer);
        }
        i = end;
    }
    out.push_back(piece);
}

// Greedy wrapping of one paragraph at spaces.
void wrapParagraph(TTF_Font* font, std::string_view paragraph, float maxWidth, std::vector<std::string>& out) {
    std::string line;
    std::size_t start = 0;
    while (start <= paragraph.size()) {
        std::size_t end = paragraph.find(' ', start);
        if (end == std::string_view::npos) end = paragraph.size();
        const std::string_view word = paragraph.substr(start, end - start);
        const std::string candidate = line.empty() ? std::string(word) : line + ' ' + std::string(word);
        if (textWidth(font, candidate) <= maxWidth) {
            line = candidate;
        } else {
            if (!line.empty()) out.push_back(line);
            line.clear();
            if (textWidth(font, std::string(word)) <= maxWidth) {
                line = std::string(word);
            } else {
                breakWord(font, word, maxWidth, out);
                line = out.back();
                out.pop_back();
            }
        }
        start = end + 1;
    }
    out.push_back(line);
}

// Sets the box and places the lines in it by the alignments; widths are the lines' own.
void placeLines(TTF_Font* font, TextBlock& block, Size dims, std::span<const std::string> lines,
                std::span<const int> widths) {
    const float fontHeight = static_cast<float>(TTF_FontHeight(font));
    const float lineSkip = static_cast<float>(TTF_FontLineSkip(font));
    const int widest = *std::max_element(widths.begin(), widths.end());
    const float textHeight = static_cast<float>(lines.size() - 1) * lineSkip + fontHeight;
    block.size = {dims.width > 0 ? dims.width : static_cast<float>(widest), dims.height > 0 ? dims.height : textHeight};

    float top = block.size.height;  // TextVAlign::Top
    if (block.vAlign == TextVAlign::Center) top = std::floor((block.size.height + textHeight) / 2);
    else if (block.vAlign == TextVAlign::Bottom) top = textHeight;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const float width = static_cast<float>(widths[i]);
        float x = 0;
        if (block.hAlign == TextHAlign::Center) x = std::floor((block.size.width - width) / 2);
        else if (block.hAlign == TextHAlign::Right) x = block.size.width - width;
        const float lineTop = top - static_cast<float>(i) * lineSkip;
        if (!lines[i].empty()) block.lines.push_back({lines[i], Rect(x, lineTop - fontHeight, width, fontHeight)});
    }
}

// A line of digits (a height counting up every frame) measured from the font's digit metrics,
// which give the width shaping would give; false when it is not such a line or would wrap.
bool layoutDigits(TTF_Font* font, TextBlock& block, Size dims) {
    if (!std::ranges::all_of(block.text, [](char c) { return c >= '0' && c <= '9'; })) return false;
    const DigitMetrics* digits = Fonts::instance().digitMetrics(font);
    if (!digits) return false;
    const int width = digits->width(block.text);
    if (dims.width > 0 && static_cast<float>(width) > dims.width) return false;
    placeLines(font, block, dims, std::span(&block.text, 1), std::span(&width, 1));
    return true;
}

// The text on one line, cut at a character and ended with an ellipsis when it is wider than
// maxWidth (no limit when maxWidth is 0).
std::string oneLineOf(TTF_Font* font, std::string text, float maxWidth) {
    std::ranges::replace(text, '\n', ' ');
    if (maxWidth <= 0 || static_cast<float>(textWidth(font, text)) <= maxWidth) return text;
    static const std::string kEllipsis = "\xE2\x80\xA6";
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); i = nextCharacter(text, i)) ends.push_back(i);
    ends.push_back(text.size());
    // The longest start of the text that fits with the ellipsis after it; found by halving,
    // since a 64-character e-mail would otherwise be measured 64 times.
    std::size_t lo = 0, hi = ends.size() - 1;
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        if (static_cast<float>(textWidth(font, text.substr(0, ends[mid]) + kEllipsis)) <= maxWidth) lo = mid;
        else hi = mid - 1;
    }
    std::string cut = text.substr(0, ends[lo]);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut + kEllipsis;
}

}  // namespace

void layoutText(TTF_Font* font, TextBlock& block) {
    block.lines.clear();
    const Size dims{std::max(0.0f, block.dimensions.width), std::max(0.0f, block.dimensions.height)};
    if (!font || block.text.empty()) {
        block.size = dims;
        return;
    }
    if (layoutDigits(font, block, dims)) return;
    std::vector<std::string> lines;
    if (block.oneLine) {
        lines.push_back(oneLineOf(font, block.text, dims.width));
        const int width = textWidth(font, lines.front());
        placeLines(font, block, dims, lines, std::span(&width, 1));
        return;
    }
    std::string_view rest = block.text;
    for (bool more = true; more;) {
        const std::size_t end = rest.find('\n');
        more = end != std::string_view::npos;
        const std::string_view paragraph = rest.substr(0, more ? end : rest.size());
        if (dims.width > 0) wrapParagraph(font, paragraph, dims.width, lines);
        else lines.emplace_back(paragraph);
        if (more) rest.remove_prefix(end + 1);
    }
    std::vector<int> widths;
    for (const std::string& line : lines) widths.push_back(textWidth(font, line));
    placeLines(font, block, dims, lines, widths);
}

}  // namespace engine
