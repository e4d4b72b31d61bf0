// The failure body, written with RapidJSON so that any text is escaped.
#include "protocol/Replies.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace protocol::reply {
namespace {

// Passes the length along, since a string_view need not end in a null character; the writer adds
// the quotes and the escapes.
void put(rapidjson::Writer<rapidjson::StringBuffer>& writer, std::string_view text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

}  // namespace

std::string failureBody(std::string_view errorText) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key(status.data(), static_cast<rapidjson::SizeType>(status.size()));
    put(writer, failed);
    writer.Key(error.data(), static_cast<rapidjson::SizeType>(error.size()));
    put(writer, errorText);
    writer.EndObject();
    // Copied out by size while buffer still exists: GetString points into it and would dangle once
    // the function returns.
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace protocol::reply
