// Typing rules of the edit box.
#include "engine/widgets/TextEditing.h"

#include <string_view>

namespace engine {
namespace {

// Applies an edit box's typing rules to UTF-8 strings. Typed input is decoded one code point at a
// time, filtered by the input mode and encoded onto the end of the text until the length limit is
// reached. Counting and masking use the same decoder, so the limit and the number of bullets agree
// even on malformed text. Erasing works on the bytes directly.
constexpr std::string_view kBullet = "\xE2\x80\xA2";

// Decodes one code point at text[i] and moves i past it; a malformed sequence yields
// U+FFFD for its first byte, so outside input never stalls or overruns.
char32_t decode(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    const int extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
    // Covers a stray continuation byte, an invalid lead and a sequence cut off by the end of the
    // text.
    if (extra == 0 || i + extra >= text.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead's payload: 5, 4 or 3 bits for 1, 2 or 3 extra bytes. For E2 80 A2, c
    // goes 0x2, 0x80, 0x2022.
    char32_t c = lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Moves past the lead alone, so a valid character after it survives: C3 41 gives
            // U+FFFD and then A.
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += extra + 1;
    return c;
}

void encode(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
// The range test comes first because the cast would cut a larger code point down to one byte:
// U+012B would pass as '+'.
bool inSet(char32_t c, std::string_view set) { return c < 0x80 && set.find(static_cast<char>(c)) != std::string_view::npos; }

}  // namespace

std::size_t TextEditing::length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) decode(text, i);
    return n;
}

std::string TextEditing::masked(std::string_view text) {
    std::string out;
    for (std::size_t i = length(text); i > 0; --i) out += kBullet;
    return out;
}

bool TextEditing::accepts(char32_t c) const {
    // Control characters, line breaks and tabs among them, and malformed input are refused in
    // every mode.
    if (c < 0x20 || c == 0x7F || c == 0xFFFD) return false;
    switch (mode_) {
    case EditInputMode::Numeric: return isDigit(c) || inSet(c, "+-");
    case EditInputMode::Decimal: return isDigit(c) || inSet(c, "+-.,");
    case EditInputMode::PhoneNumber: return isDigit(c) || inSet(c, "+*#()- ");
    case EditInputMode::EmailAddress:
    case EditInputMode::Url: return c != ' ';
    case EditInputMode::Any:
    case EditInputMode::SingleLine: return true;
    }
    return true;
}

bool TextEditing::type(std::string& text, std::string_view typed) const {
    std::size_t count = length(text);
    bool changed = false;
    for (std::size_t i = 0; i < typed.size();) {
        if (maxLength_ > 0 && count >= static_cast<std::size_t>(maxLength_)) break;
        const char32_t c = decode(typed, i);
        // Refused characters do not use up the limit: in Numeric mode with a limit of 3, typing
        // 1a2b34 into empty text gives 123.
        if (!accepts(c)) continue;
        encode(text, c);
        ++count;
        changed = true;
    }
    return changed;
}

bool TextEditing::erase(std::string& text) {
    if (text.empty()) return false;
    // Steps back over continuation bytes to the lead byte, so a character of several bytes goes as
    // a whole: C3 A9 is cut at C3.
    std::size_t end = text.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.erase(end);
    return true;
}

}  // namespace engine
