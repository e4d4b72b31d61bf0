#include "service/api/RequestBody.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <cmath>

namespace service {

struct RequestBody::Document {
    rapidjson::Document json;
};

namespace {

bool hasControlCharacter(const char* text, std::size_t size) {
    return std::any_of(text, text + size, [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

}  // namespace

int jsonDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size() && deepest <= limit; ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

RequestBody::RequestBody(std::unique_ptr<Document> document) : document_(std::move(document)) {}
RequestBody::~RequestBody() = default;

std::unique_ptr<RequestBody> RequestBody::parse(std::string_view text, std::string& error) {
    if (jsonDepth(text, kMaxDepth) > kMaxDepth) {
        error = "The request is nested too deeply";
        return nullptr;
    }
    auto document = std::make_unique<Document>();
    constexpr unsigned flags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;
    document->json.Parse<flags>(text.data(), text.size());
    if (document->json.HasParseError()) {
        error = std::string("The request is not valid JSON: ") + rapidjson::GetParseError_En(document->json.GetParseError());
        return nullptr;
    }
    if (!document->json.IsObject()) {
        error = "The request is not a JSON object";
        return nullptr;
    }
    return std::unique_ptr<RequestBody>(new RequestBody(std::move(document)));
}

bool RequestBody::text(const char* name, std::string& out, std::size_t maxBytes, std::string& error) const {
    const auto member = document_->json.FindMember(name);
    if (member == document_->json.MemberEnd() || !member->value.IsString()) {
        error = std::string("The request needs the text \"") + name + "\"";
        return false;
    }
    const char* const value = member->value.GetString();
    const std::size_t size = member->value.GetStringLength();
    if (size > maxBytes) {
        error = std::string("\"") + name + "\" is longer than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    if (hasControlCharacter(value, size)) {
        error = std::string("\"") + name + "\" holds a control character";
        return false;
    }
    out.assign(value, size);
    return true;
}

bool RequestBody::integer(const char* name, int& out, int minimum, int maximum, std::string& error) const {
    const auto member = document_->json.FindMember(name);
    if (member == document_->json.MemberEnd() || !member->value.IsInt()) {
        error = std::string("The request needs the whole number \"") + name + "\"";
        return false;
    }
    const int value = member->value.GetInt();
    if (value < minimum || value > maximum) {
        error = std::string("\"") + name + "\" must be from " + std::to_string(minimum) + " to " + std::to_string(maximum);
        return false;
    }
    out = value;
    return true;
}

bool RequestBody::number(const char* name, double& out, double minimum, double maximum, std::string& error) const {
    const auto member = document_->json.FindMember(name);
    if (member == document_->json.MemberEnd() || !member->value.IsNumber()) {
        error = std::string("The request needs the number \"") + name + "\"";
        return false;
    }
    const double value = member->value.GetDouble();
    if (!std::isfinite(value) || value < minimum || value > maximum) {
        error = std::string("\"") + name + "\" is out of range";
        return false;
    }
    out = value;
    return true;
}

}  // namespace service
