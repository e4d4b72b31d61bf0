// Reads a request body into a small document of its own and takes its members by type, checking
// texts as they are taken. Depends on RapidJSON and the shared JSON and UTF-8 readers.
#include "service/api/RequestBody.h"

#include <rapidjson/document.h>

#include <cmath>

#include "protocol/Json.h"
#include "protocol/Utf8.h"

namespace service {

// The game's bodies are a few hundred bytes: their values fit in a buffer of the document's
// own, where RapidJSON's default pool would take 64 KiB from the heap for every request.
struct RequestBody::Document {
    // The order of these three matters: the pool works in buffer and json allocates from the pool,
    // so each must be built before and destroyed after the next. The pool keeps the buffer's
    // address, so a Document must stay where it was made; RequestBody holds it by pointer.
    char buffer[4096];
    // When the buffer is used up the pool goes on with chunks from the heap, so a large backup
    // still parses.
    rapidjson::MemoryPoolAllocator<> pool{buffer, sizeof buffer};
    rapidjson::Document json{&pool};
};

namespace {

// FindMember needs an object, which parse has made sure of. The pointer is good while the Document
// lives.
const rapidjson::Value* find(const rapidjson::Document& json, const char* name) {
    const auto member = json.FindMember(name);
    return member == json.MemberEnd() ? nullptr : &member->value;
}

}  // namespace

// Goes character by character; a length of 0 ends it as malformed, and without that test the loop
// would not advance. An empty text passes; "a\n" fails at its second character.
bool isPlainText(std::string_view text) {
    while (!text.empty()) {
        const protocol::utf8::Character c = protocol::utf8::first(text);
        if (c.length == 0 || protocol::utf8::isControl(c.point)) return false;
        text.remove_prefix(c.length);
    }
    return true;
}

RequestBody::RequestBody(std::unique_ptr<Document> document) : document_(std::move(document)) {}
// Defined here because destroying the unique_ptr needs the complete Document.
RequestBody::~RequestBody() = default;

std::unique_ptr<RequestBody> RequestBody::parse(std::string_view text, std::string& error) {
    auto document = std::make_unique<Document>();
    std::string reason;
    if (!protocol::json::parse(document->json, text, &reason, kMaxDepth)) {
        error = "The request is not valid JSON: " + reason;
        return nullptr;
    }
    if (!document->json.IsObject()) {
        error = "The request is not a JSON object";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<RequestBody>(new RequestBody(std::move(document)));
}

// out is written only after every check has passed, so on failure it keeps its old value; integer
// and number do the same.
bool RequestBody::text(const char* name, std::string& out, std::size_t maxBytes, std::string& error) const {
    const rapidjson::Value* const member = find(document_->json, name);
    if (member == nullptr || !member->IsString()) {
        error = std::string("The request needs the text \"") + name + "\"";
        return false;
    }
    const char* const value = member->GetString();
    const std::size_t size = member->GetStringLength();
    if (size > maxBytes) {
        error = std::string("\"") + name + "\" is longer than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    if (!isPlainText(std::string_view(value, size))) {
        error = std::string("\"") + name + "\" is not UTF-8 text without control characters";
        return false;
    }
    out.assign(value, size);
    return true;
}

bool RequestBody::integer(const char* name, int& out, int minimum, int maximum, std::string& error) const {
    const rapidjson::Value* const member = find(document_->json, name);
    // True only for a number written whole that fits an int: 5 passes, 5.0 and 3000000000 do not.
    if (member == nullptr || !member->IsInt()) {
        error = std::string("The request needs the whole number \"") + name + "\"";
        return false;
    }
    const int value = member->GetInt();
    if (value < minimum || value > maximum) {
        error = std::string("\"") + name + "\" must be from " + std::to_string(minimum) + " to " + std::to_string(maximum);
        return false;
    }
    out = value;
    return true;
}

bool RequestBody::number(const char* name, double& out, double minimum, double maximum, std::string& error) const {
    const rapidjson::Value* const member = find(document_->json, name);
    if (member == nullptr || !member->IsNumber()) {
        error = std::string("The request needs the number \"") + name + "\"";
        return false;
    }
    const double value = member->GetDouble();
    // Both limits are allowed values. NaN compares false with either, so it needs the test of its
    // own.
    if (!std::isfinite(value) || value < minimum || value > maximum) {
        error = std::string("\"") + name + "\" is out of range";
        return false;
    }
    out = value;
    return true;
}

}  // namespace service
