/*
 * Screens both ends of an exchange with the service: the request path, and the answer that comes
 * back. A reply passes two gates in order, the HTTP status and then the form of the body, and
 * failing either one replaces the body with a failure body.
 */
#include "host/desktop/ServiceReplies.h"

#include <algorithm>

#include "engine/platform/Log.h"
#include "protocol/Json.h"
#include "protocol/Replies.h"

namespace host {
namespace {
constexpr const char* kTag = "HttpService";
}  // namespace

bool isPlainPath(const std::string& path) {
    const bool plainCharacters = std::all_of(path.begin(), path.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '_' || c == '-' || c == '~';
    });
    // "/a/../b" consists of allowed characters only and is caught by the search for "..", which
    // also refuses a harmless "/a..b".
    return !path.empty() && path.front() == '/' && plainCharacters && path.find("..") == std::string::npos;
}

bool isJsonObject(std::string_view text) {
    rapidjson::Document document;
    return protocol::json::parse(document, text) && document.IsObject();
}

std::string checkedReply(const std::string& command, long status, std::string body) {
    // Redirects count as failures too: a 302 ends here with its body unread.
    if (status < 200 || status > 299) {
        engine::logf(engine::LogPriority::Warn, kTag, "request \"%s\" answered with HTTP status %ld", command.c_str(),
                     status);
        return protocol::reply::failureBody("The service answered with HTTP status " + std::to_string(status));
    }
    if (!isJsonObject(body)) {
        engine::logf(engine::LogPriority::Warn, kTag, "reply \"%s\" is not a JSON object", command.c_str());
        return protocol::reply::failureBody("The service's answer could not be read");
    }
    engine::logf(engine::LogPriority::Debug, kTag, "reply \"%s\": %zu bytes", command.c_str(), body.size());
    return body;
}

}  // namespace host
