// Every event name of the notification hub that the game posts or observes, in one place.
// Payloads are engine text objects; "1" and "0" are flags. Depends on nothing.
#pragma once

namespace events {

// The reply envelope {"data", "command"} of one request; posted by "ApiHTTPResponse".
inline constexpr const char* httpresponse = "httpresponse";
// "1" logged in, "0" login failed; posted by "ApiLoginResult" and the account dialog.
inline constexpr const char* userloggedin = "userloggedin";
// "0" hides the account dialogs' edit boxes, anything else shows them.
inline constexpr const char* enableDisableControls = "enableDisableControls";
// "1" shows the leaderboard's submit screen, anything else hides it (the name is as the peers spell it).
inline constexpr const char* enabledisbalelead = "enabledisbalelead";
// Posted by the Java part's callbacks with their text; no one observes them.
inline constexpr const char* rankupdate = "rankupdate";
inline constexpr const char* assigninappads = "assigninappads";
inline constexpr const char* assigninapp = "assigninapp";
inline constexpr const char* showbuyscreen = "showbuyscreen";
// "1" connected, "0" not.
inline constexpr const char* networkconnection = "networkconnection";
// No payload.
inline constexpr const char* challengestart = "challengestart";

}  // namespace events
