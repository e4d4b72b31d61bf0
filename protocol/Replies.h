// The conventions every reply body of the service follows: a JSON object whose "status" is
// "success" when the request was carried out, and "failed" with an "error" text for the player
// when not. Shared by the service, the desktop Java part and the game. Depends on RapidJSON.
#pragma once

#include <string>
#include <string_view>

namespace protocol::reply {

inline constexpr std::string_view status = "status";
inline constexpr std::string_view error = "error";
inline constexpr std::string_view success = "success";
inline constexpr std::string_view failed = "failed";
// Added by the desktop program to a password-recovery reply of its built-in service, which
// sends no mail: the folder the mail was written to, for the player to open.
inline constexpr std::string_view mailbox = "mailbox";

// {"status":"failed","error":TEXT}, the text escaped as JSON.
std::string failureBody(std::string_view errorText);

}  // namespace protocol::reply
