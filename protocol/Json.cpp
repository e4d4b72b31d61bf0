/*
 * Parses a text as one JSON document without recursion and refuses it if anything but blanks
 * follows.
 */
#include "protocol/Json.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>

namespace protocol {

bool parseJson(rapidjson::Document& document, std::string_view text) {
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
    document.ParseStream<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(in);
    if (document.HasParseError()) return false;
    // The parser stops where the document ends: "{} " passes, "{} x" does not.
    return text.find_first_not_of(" \t\n\r", bytes.Tell()) == std::string_view::npos;
}

}  // namespace protocol
