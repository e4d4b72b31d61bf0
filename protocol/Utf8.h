// Reading UTF-8 one character at a time, for the checks that outside text passes before it is
// shown, stored or echoed: well-formed sequences only (no overlong forms, surrogates or points
// past U+10FFFF), and which characters are controls. Header-only. Depends on nothing.
#pragma once

#include <cstddef>
#include <string_view>

namespace protocol::utf8 {

struct Character {
    char32_t point = 0;
    std::size_t length = 0;  // bytes; 0 when the bytes at the start are no well-formed UTF-8
};

// The character at the start of text (which must not be empty).
inline Character first(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t point = 0;
    if (lead >= 0xc2 && lead <= 0xdf) { length = 2; point = lead & 0x1f; }
    else if (lead >= 0xe0 && lead <= 0xef) { length = 3; point = lead & 0x0f; }
    else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; point = lead & 0x07; }
    else return {};
    if (text.size() < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return {};
        point = point << 6 | (byte(i) & 0x3f);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return {};
    return {point, length};
}

// C0 controls, DEL and the C1 controls: what a terminal or a text field may act on rather than show.
constexpr bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

}  // namespace protocol::utf8
