// Request bodies for the tests, written member by member with RapidJSON so that any text
// (quotes, SQL, non-ASCII) is escaped as the game's builder escapes it.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <string_view>

namespace servicetest {

class RequestJson {
public:
    RequestJson() : writer_(buffer_) { writer_.StartObject(); }
    RequestJson& text(std::string_view name, std::string_view value) {
        key(name);
        writer_.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        return *this;
    }
    RequestJson& integer(std::string_view name, int value) {
        key(name);
        writer_.Int(value);
        return *this;
    }
    RequestJson& number(std::string_view name, double value) {
        key(name);
        writer_.Double(value);
        return *this;
    }
    RequestJson& null(std::string_view name) {
        key(name);
        writer_.Null();
        return *this;
    }
    std::string str() {
        if (!closed_) writer_.EndObject();
        closed_ = true;
        return std::string(buffer_.GetString(), buffer_.GetSize());
    }

private:
    void key(std::string_view name) { writer_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size())); }
    rapidjson::StringBuffer buffer_;
    rapidjson::Writer<rapidjson::StringBuffer> writer_;
    bool closed_ = false;
};

}  // namespace servicetest
