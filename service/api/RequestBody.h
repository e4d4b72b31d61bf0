// A request body read strictly: a JSON object of valid UTF-8, nested no deeper than a limit,
// whose members are taken only with the type the game sends and texts only without control
// characters. Whatever fails says why, in words for the player. Depends on RapidJSON.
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

// The deepest nesting of arrays and objects in a JSON text, strings skipped; counting stops
// once past limit, so a hostile text costs one pass and no recursion.
int jsonDepth(std::string_view text, int limit);

}  // namespace service
