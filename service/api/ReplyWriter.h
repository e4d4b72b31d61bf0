// A success reply written member by member: "status" "success" first, then the endpoint's
// members, texts escaped as JSON. Depends on RapidJSON and the reply conventions.
#pragma once

#include <string>
#include <string_view>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "protocol/Replies.h"
#include "service/api/Handlers.h"

namespace service {

class ReplyWriter {
public:
    ReplyWriter() : writer_(buffer_) {
        writer_.StartObject();
        text(protocol::reply::status, protocol::reply::success);
    }
    ReplyWriter& text(std::string_view name, std::string_view value) {
        key(name);
        writer_.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        return *this;
    }
    ReplyWriter& startList(std::string_view name) {
        key(name);
        writer_.StartArray();
        return *this;
    }
    ReplyWriter& endList() {
        writer_.EndArray();
        return *this;
    }
    ReplyWriter& startEntry() {
        writer_.StartObject();
        return *this;
    }
    ReplyWriter& endEntry() {
        writer_.EndObject();
        return *this;
    }
    // "status" "success" alone, made once.
    static Reply success() {
        static const std::string body = ReplyWriter().done().body;
        return Reply{200, body, Outcome::success};
    }
    Reply done() {
        writer_.EndObject();
        return Reply{200, std::string(buffer_.GetString(), buffer_.GetSize()), Outcome::success};
    }

private:
    void key(std::string_view name) { writer_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size())); }

    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

}  // namespace service
