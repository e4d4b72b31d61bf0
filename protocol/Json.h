// Reading JSON that comes from outside the program (replies, script and Java-call arguments,
// restored backups, the service's request bodies): the whole text is the document, so a NUL byte inside it does not end it
// and bytes after it make it malformed; it is parsed without recursion, and nesting deeper
// than any message of ours needs is refused. Header-only, so every reader and fuzz target
// can use it as it is. Depends on RapidJSON only.
#pragma once

#include <string>
#include <string_view>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace protocol::json {

// Deeper documents are refused by default: ours nest three levels at most.
inline constexpr int kMaxDepth = 64;

namespace detail {

// Builds the document as the parser reads, and stops it at the first level too deep.
struct DepthGuard {
    rapidjson::Document& document;
    int maxDepth = kMaxDepth;
    int depth = 0;
    bool tooDeep = false;

    bool enter() {
        tooDeep = ++depth > maxDepth;
        return !tooDeep;
    }
    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned i) { return document.Uint(i); }
    bool Int64(int64_t i) { return document.Int64(i); }
    bool Uint64(uint64_t i) { return document.Uint64(i); }
    bool Double(double d) { return document.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return document.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return document.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return document.Key(s, n, copy); }
    bool StartObject() { return enter() && document.StartObject(); }
    bool EndObject(rapidjson::SizeType members) { --depth; return document.EndObject(members); }
    bool StartArray() { return enter() && document.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) { --depth; return document.EndArray(elements); }
};

inline bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace detail

// Parses text into document. False when it is not exactly one JSON document nested at most
// maxDepth levels; the reason then goes to *reason when given, and document is left a null
// value. ExtraFlags are RapidJSON parse flags on top (the service validates the encoding).
template <unsigned ExtraFlags = 0>
bool parse(rapidjson::Document& document, std::string_view text, std::string* reason = nullptr,
           int maxDepth = kMaxDepth) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    detail::DepthGuard guard{document, maxDepth};
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document&) {
        constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag | ExtraFlags;
        result = reader.Parse<flags>(stream, guard);
        return !result.IsError();
    };
    document.SetNull();
    document.Populate(generate);
    std::string why;
    if (guard.tooDeep) {
        why = "nested deeper than " + std::to_string(maxDepth) + " levels";
    } else if (result.IsError()) {
        why = std::string(rapidjson::GetParseError_En(result.Code())) + " (at offset " +
              std::to_string(result.Offset()) + ")";
    } else {
        std::size_t at = stream.Tell();
        while (at < text.size() && detail::isBlank(text[at])) ++at;
        if (at < text.size()) why = "more after the document (at offset " + std::to_string(at) + ")";
    }
    if (why.empty()) return true;
    document.SetNull();
    if (reason != nullptr) *reason = std::move(why);
    return false;
}

}  // namespace protocol::json
