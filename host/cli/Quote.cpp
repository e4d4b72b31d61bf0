// Quoting outside text for messages.
#include "host/cli/Quote.h"

#include <cstdio>

#include "protocol/Utf8.h"

namespace host {
namespace {

// The cast keeps bytes from 0x80 up from being sign-extended: 0xe9 must print as \xe9, not
// \xffffffe9. Each escape is four characters, and hex has room for the terminating null.
void escapeBytes(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
        out += hex;
    }
}

}  // namespace

std::string quoteExcerpt(std::string_view text) {
    std::string out = "\"";
    std::size_t characters = 0;
    while (!text.empty() && characters < kQuotedCharacters) {
        ++characters;
        const protocol::utf8::Character c = protocol::utf8::first(text);
        // A length of 0 marks bytes that are not UTF-8; stepping over one byte then keeps the loop
        // moving.
        const std::size_t length = c.length > 0 ? c.length : 1;
        const std::string_view bytes = text.substr(0, length);
        text.remove_prefix(length);
        if (c.length == 0) escapeBytes(out, bytes);
        else if (c.point == '\n') out += "\\n";
        else if (c.point == '\t') out += "\\t";
        else if (c.point == '\r') out += "\\r";
        else if (c.point == '"') out += "\\\"";
        else if (c.point == '\\') out += "\\\\";
        else if (protocol::utf8::isControl(c.point)) escapeBytes(out, bytes);
        else out += bytes;
    }
    // Text is left only if the limit stopped the loop, so exactly 80 characters get no ellipsis.
    if (!text.empty()) out += "\u2026";
    return out + "\"";
}

}  // namespace host
