// Writing and reading the reply envelope.
#include "game/bridge/HttpEnvelope.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/base/Values.h"
#include "game/bridge/ReplyReader.h"

// Both texts become JSON strings, so a reply that is itself JSON is escaped and not nested: data
// {"a":1} with command x gives {"data":"{\"a\":1}","command":"x"}. Readers must therefore parse
// the data a second time.
std::string HttpEnvelope::make(std::string_view data, std::string_view command) {
    rapidjson::Document document;
    document.SetObject();
    auto& pool = document.GetAllocator();
    // The views need not end in a zero byte, so lengths are passed explicitly; giving the pool
    // makes the document copy the bytes.
    document.AddMember("data", rapidjson::Value(data.data(), static_cast<rapidjson::SizeType>(data.size()), pool), pool);
    document.AddMember("command", rapidjson::Value(command.data(), static_cast<rapidjson::SizeType>(command.size()), pool), pool);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

HttpEnvelope HttpEnvelope::read(std::string_view payload) {
    const ReplyReader envelope(payload);
    // Filled by position: the struct declares command first, although make() takes and writes data
    // first.
    return {envelope.text("command"), envelope.text("data")};
}

HttpEnvelope HttpEnvelope::read(const engine::Ref* payload) {
    // The cast gives null both for a null payload and for an object of another kind, so one test
    // covers both.
    const auto* text = dynamic_cast<const engine::Text*>(payload);
    return text != nullptr ? read(std::string_view(text->str())) : HttpEnvelope{};
}
