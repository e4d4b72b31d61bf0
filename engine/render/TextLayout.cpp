// Line breaking and placement of label text.
#include "engine/render/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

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

}  // namespace

void layoutText(TTF_Font* font, TextBlock& block) {
    block.lines.clear();
    const Size dims{std::max(0.0f, block.dimensions.width), std::max(0.0f, block.dimensions.height)};
    if (!font || block.text.empty()) {
        block.size = dims;
        return;
    }
    std::vector<std::string> lines;
    std::string_view rest = block.text;
    for (bool more = true; more;) {
        const std::size_t end = rest.find('\n');
        more = end != std::string_view::npos;
        const std::string_view paragraph = rest.substr(0, more ? end : rest.size());
        if (dims.width > 0) wrapParagraph(font, paragraph, dims.width, lines);
        else lines.emplace_back(paragraph);
        if (more) rest.remove_prefix(end + 1);
    }

    const float fontHeight = static_cast<float>(TTF_FontHeight(font));
    const float lineSkip = static_cast<float>(TTF_FontLineSkip(font));
    std::vector<int> widths;
    int widest = 0;
    for (const std::string& line : lines) {
        widths.push_back(textWidth(font, line));
        widest = std::max(widest, widths.back());
    }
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

}  // namespace engine
