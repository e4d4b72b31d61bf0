// A request body read strictly: one JSON object nested no deeper than a limit, whose members
// are taken only with the type the game sends, and texts only as well-formed UTF-8 without
// control characters. Whatever fails says why. Depends on the shared JSON and UTF-8 readers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace service {

class RequestBody {
public:
    static constexpr int kMaxDepth = 32;

    // Null with the reason in error when the text is not such an object.
    static std::unique_ptr<RequestBody> parse(std::string_view text, std::string& error);
    ~RequestBody();

    // Each returns false with the reason in error when the member is missing, of another type,
    // out of range or (texts) longer than maxBytes or holding a control character.
    bool text(const char* name, std::string& out, std::size_t maxBytes, std::string& error) const;
    bool integer(const char* name, int& out, int minimum, int maximum, std::string& error) const;
    bool number(const char* name, double& out, double minimum, double maximum, std::string& error) const;

    struct Document;

private:
    explicit RequestBody(std::unique_ptr<Document> document);
    std::unique_ptr<Document> document_;
};

// Well-formed UTF-8 with no C0 or C1 control character and no DEL: what may be stored and shown.
bool isPlainText(std::string_view text);

}  // namespace service
