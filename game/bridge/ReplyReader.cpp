// Type-checked member access on a parsed reply.
#include "game/bridge/ReplyReader.h"

#include "protocol/Json.h"

ReplyReader::ReplyReader(std::string_view json) : document_(std::make_unique<rapidjson::Document>()) {
    parsed_ = protocol::parseJson(*document_, json) && document_->IsObject();
    if (!parsed_) document_->SetObject();
}

const rapidjson::Value* ReplyObject::member(std::string_view name) const {
    if (!isObject()) return nullptr;
    const rapidjson::Value key(rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size())));
    const auto found = value_->FindMember(key);
    return found == value_->MemberEnd() ? nullptr : &found->value;
}

std::string ReplyObject::text(std::string_view name) const {
    const rapidjson::Value* value = member(name);
    if (value == nullptr || !value->IsString()) return {};
    return std::string(value->GetString(), value->GetStringLength());
}

double ReplyObject::number(std::string_view name) const {
    const rapidjson::Value* value = member(name);
    return value != nullptr && value->IsNumber() ? value->GetDouble() : 0.0;
}

ReplyObject ReplyObject::object(std::string_view name) const {
    const rapidjson::Value* value = member(name);
    return value != nullptr && value->IsObject() ? ReplyObject(value) : ReplyObject();
}

std::vector<ReplyObject> ReplyObject::list(std::string_view name) const {
    std::vector<ReplyObject> elements;
    const rapidjson::Value* value = member(name);
    if (value == nullptr || !value->IsArray()) return elements;
    elements.reserve(value->Size());
    for (const auto& element : value->GetArray()) elements.emplace_back(&element);
    return elements;
}
