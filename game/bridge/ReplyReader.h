// Safe reading of the service's JSON replies, for every observer of "httpresponse".
// Whatever is missing or of an unexpected kind reads as a missing member does: empty text,
// 0, an empty list. Nothing here asserts, throws or recurses on the input's depth.
// Depends on RapidJSON and the shared reply conventions, JSON reader and UTF-8 reader.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

#include "protocol/Replies.h"

// A text from a reply that the record may keep or a box may show: well-formed UTF-8 of at most
// maxCharacters characters, none of them a control character.
bool fitsText(std::string_view text, std::size_t maxCharacters);

// The longest device key or player id taken from a reply.
inline constexpr std::size_t kMaxKeyLength = 64;

// A view of one JSON object inside a ReplyReader's document (or of nothing at all).
// Valid while its ReplyReader lives.
class ReplyObject {
public:
    ReplyObject() = default;
    explicit ReplyObject(const rapidjson::Value* value) : value_(value) {}

    bool isObject() const { return value_ != nullptr && value_->IsObject(); }
    bool has(std::string_view name) const { return member(name) != nullptr; }

    // A string member's bytes; "" for anything else (null, a number, an object…).
    std::string text(std::string_view name) const;
    // text(name) when it fits (see fitsText); nothing when it does not.
    std::optional<std::string> fittingText(std::string_view name, std::size_t maxCharacters) const;
    // A number member; 0 for anything else.
    double number(std::string_view name) const;
    // A number member; nothing for anything else, so a 0 that was sent is told from a missing one.
    std::optional<double> numberIfAny(std::string_view name) const;
    // An object member; an empty view for anything else.
    ReplyObject object(std::string_view name) const;
    // The elements of an array member, each read as an object (an element that is not one
    // reads as empty); no elements for anything else.
    std::vector<ReplyObject> list(std::string_view name) const;

private:
    const rapidjson::Value* member(std::string_view name) const;
    const rapidjson::Value* value_ = nullptr;
};

// Owns one parsed reply. Text that is not JSON, or whose root is not an object, reads as an
// object without members.
class ReplyReader {
public:
    explicit ReplyReader(std::string_view json);

    // The text was JSON with an object root.
    bool parsed() const { return parsed_; }
    ReplyObject root() const { return ReplyObject(document_.get()); }

    std::string text(std::string_view name) const { return root().text(name); }
    std::optional<std::string> fittingText(std::string_view name, std::size_t maxCharacters) const {
        return root().fittingText(name, maxCharacters);
    }
    double number(std::string_view name) const { return root().number(name); }
    std::vector<ReplyObject> list(std::string_view name) const { return root().list(name); }

    // "status" is exactly "success", case and length.
    bool succeeded() const { return text(protocol::reply::status) == protocol::reply::success; }

    // A screen's fixed failure message with, on a line under it, the reply's reason for the
    // player ("Could not reach the online service") when it has a short one that may be shown.
    std::string failureMessage(std::string_view message) const;

private:
    std::unique_ptr<rapidjson::Document> document_;
    bool parsed_ = false;
};
