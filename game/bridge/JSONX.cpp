// The request body builder on a RapidJSON document.
#include "game/bridge/JSONX.h"

#include <cmath>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

// A fresh RapidJSON document is null, and AddMember needs an object. Setting it here also makes a
// body without members come out as {}.
JSONX::JSONX() { document_.SetObject(); }

// Copies the name into the document's pool, so the caller's view may end right after the add.
rapidjson::Value JSONX::nameValue(std::string_view name) {
    return rapidjson::Value(name.data(), static_cast<rapidjson::SizeType>(name.size()), document_.GetAllocator());
}

void JSONX::add(std::string_view name, std::string_view value) {
    auto& pool = document_.GetAllocator();
    // Copied like the name. Quotes, backslashes and control characters are kept raw here and
    // escaped only when getJSON() writes.
    rapidjson::Value text(value.data(), static_cast<rapidjson::SizeType>(value.size()), pool);
    document_.AddMember(nameValue(name), text, pool);
}

void JSONX::addInt(std::string_view name, int value) {
    document_.AddMember(nameValue(name), rapidjson::Value(value), document_.GetAllocator());
}

void JSONX::addfloat(std::string_view name, float value) {
    // The writer gives up half-way on NaN and infinities, which would cut the body short.
    rapidjson::Value number;
    // A default RapidJSON value is null, so skipping SetDouble is what produces the null member.
    if (std::isfinite(value)) number.SetDouble(static_cast<double>(value));
    document_.AddMember(nameValue(name), number, document_.GetAllocator());
}

// Each call writes into a new buffer, so calls don't add up: after add("a", "b") and addInt("n",
// 3) it gives {"a":"b","n":3} every time.
std::string JSONX::getJSON() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document_.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}
