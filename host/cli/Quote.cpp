// Quoting outside text for messages.
#include "host/cli/Quote.h"

#include <cstdio>

namespace host {
namespace {

// The length of the well-formed UTF-8 sequence at the start of text, or 0 when there is none.
std::size_t sequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t point = 0;
    if (lead >= 0xc2 && lead <= 0xdf) { length = 2; point = lead & 0x1f; }
    else if (lead >= 0xe0 && lead <= 0xef) { length = 3; point = lead & 0x0f; }
    else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; point = lead & 0x07; }
    else return 0;
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        point = point << 6 | (byte(i) & 0x3f);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < smallest[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) return 0;
    // C1 controls (U+0080..U+009F) act on some terminals as their escape bytes do.
    return point <= 0x9f ? 0 : length;
}

void escapeByte(std::string& out, unsigned char c) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
}

}  // namespace

std::string quoteExcerpt(std::string_view text) {
    std::string out = "\"";
    std::size_t characters = 0;
    std::size_t at = 0;
    while (at < text.size() && characters < kQuotedCharacters) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        ++characters;
        if (c >= 0x80) {
            if (const std::size_t length = sequenceLength(text.substr(at)); length > 0) {
                out.append(text.substr(at, length));
                at += length;
            } else {
                escapeByte(out, c);
                ++at;
            }
            continue;
        }
        ++at;
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 0x20 || c == 0x7f) escapeByte(out, c);
            else out += static_cast<char>(c);
        }
    }
    if (at < text.size()) out += "\u2026";
    return out + "\"";
}

}  // namespace host
