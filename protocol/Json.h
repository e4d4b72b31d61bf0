// The one way outside JSON text is parsed, by the game, the desktop Java part and the service:
// the whole text as one document, without recursion. Depends on RapidJSON.
#pragma once

#include <rapidjson/document.h>

#include <string_view>

namespace protocol {

// Parses all of text into document. Iterative, so deep nesting costs heap and not stack; by the
// text's length, so a NUL inside does not end it; and only blanks may follow the document
// (RapidJSON alone takes a NUL for the end of the text and would let the bytes after it pass).
// False when the text is not exactly one JSON document; document is then unspecified.
bool parseJson(rapidjson::Document& document, std::string_view text);

}  // namespace protocol
