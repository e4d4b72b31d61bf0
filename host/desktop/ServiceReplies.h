// What every way of reaching the online service (libcurl on the desktop, fetch in the browser)
// checks the same: the request's path, and the reply before the game sees it.
// Depends on RapidJSON, the protocol's reply conventions and the log.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The endpoints are fixed paths like "/users.svc/Rest/valid1"; anything beyond that alphabet
// (a query, an escape, a blank) or a step upwards is refused.
bool isPlainPath(const std::string& path);

// The check every reply body passes before the game sees it: one JSON object and nothing after it.
bool isJsonObject(std::string_view text);

// The body the game gets for a finished exchange: the service's reply when the HTTP status is
// a success and the body one JSON object, otherwise a failure body saying which (logged).
std::string checkedReply(const std::string& command, long status, std::string body);

}  // namespace host
