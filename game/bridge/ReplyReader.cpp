// Type-checked member access on a parsed reply.
#include "game/bridge/ReplyReader.h"

#include "protocol/Json.h"
#include "protocol/Utf8.h"

// The document sits on the heap, so the pointers held by ReplyObject views stay good even if the
// reader itself is moved.
ReplyReader::ReplyReader(std::string_view json) : document_(std::make_unique<rapidjson::Document>()) {
    parsed_ = protocol::json::parse(*document_, json) && document_->IsObject();
    // Whatever a failed parse left behind is replaced by an empty object, so root() is an object
    // in either case and lookups simply find nothing.
    if (!parsed_) document_->SetObject();
}

const rapidjson::Value* ReplyObject::member(std::string_view name) const {
    if (!isObject()) return nullptr;
    // The key only refers to the name's bytes without copying them, which is enough because it is
    // gone after the search. Of members with the same name, the first is found.
    const rapidjson::Value key(rapidjson::StringRef(name.data(), static_cast<rapidjson::SizeType>(name.size())));
    const auto found = value_->FindMember(key);
    return found == value_->MemberEnd() ? nullptr : &found->value;
}

std::string ReplyObject::text(std::string_view name) const {
    const rapidjson::Value* value = member(name);
    if (value == nullptr || !value->IsString()) return {};
    // Copies by length, so a zero byte inside the string does not end it.
    return std::string(value->GetString(), value->GetStringLength());
}

namespace {
// A longer reason would run off the panels; the fixed message goes alone then.
constexpr std::size_t kMaxReasonLength = 64;
}  // namespace

std::string ReplyReader::failureMessage(std::string_view message) const {
    std::string shown(message);
    // A missing or non-string reason arrives here as an empty text that fits, hence the second
    // test; without it the message would end in a bare line break.
    if (const auto reason = fittingText(protocol::reply::error, kMaxReasonLength); reason && !reason->empty())
        shown += "\n" + *reason;
    return shown;
}

// Walks the text one character at a time and stops at the first that disqualifies it. The limit
// counts characters, not bytes, and exactly maxCharacters still fits. An empty text fits.
bool fitsText(std::string_view text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    while (!text.empty()) {
        const protocol::utf8::Character c = protocol::utf8::first(text);
        // A length of 0 marks bytes that are not valid UTF-8; testing it first also keeps the loop
        // from standing still.
        if (c.length == 0 || protocol::utf8::isControl(c.point) || ++characters > maxCharacters) return false;
        text.remove_prefix(c.length);
    }
    return true;
}

// Nothing comes back only for a text that is present but unfit. A missing member gives "", so
// callers that need a value must test for empty too.
std::optional<std::string> ReplyObject::fittingText(std::string_view name, std::size_t maxCharacters) const {
    std::string value = text(name);
    if (!fitsText(value, maxCharacters)) return std::nullopt;
    return value;
}

double ReplyObject::number(std::string_view name) const { return numberIfAny(name).value_or(0.0); }

std::optional<double> ReplyObject::numberIfAny(std::string_view name) const {
    const rapidjson::Value* value = member(name);
    if (value == nullptr || !value->IsNumber()) return std::nullopt;
    // Integers are converted as well; beyond 2^53 a double no longer holds each one exactly.
    return value->GetDouble();
}

ReplyObject ReplyObject::object(std::string_view name) const {
    const rapidjson::Value* value = member(name);
    return value != nullptr && value->IsObject() ? ReplyObject(value) : ReplyObject();
}

// Elements that are not objects keep their place in the list, so positions match the array sent.
// The views point into the document and must not outlive the reader.
std::vector<ReplyObject> ReplyObject::list(std::string_view name) const {
    std::vector<ReplyObject> elements;
    const rapidjson::Value* value = member(name);
    if (value == nullptr || !value->IsArray()) return elements;
    elements.reserve(value->Size());
    for (const auto& element : value->GetArray()) elements.emplace_back(&element);
    return elements;
}
