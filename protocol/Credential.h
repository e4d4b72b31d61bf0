// The header that carries the service's credential on every request: "ZentuAuth" with the
// credential (Base64 of "user:password") in HTTP Basic form. Written by the game's request
// framing and the desktop Java part, checked by the service. Header-only. Depends on nothing.
#pragma once

#include <string>
#include <string_view>

namespace protocol {

inline constexpr std::string_view kAuthHeader = "ZentuAuth";

// The header's value for a credential.
inline std::string authValue(std::string_view credential) { return "Basic " + std::string(credential); }

// The whole header line, without its line end.
inline std::string authHeaderLine(std::string_view credential) {
    return std::string(kAuthHeader) + ": " + authValue(credential);
}

}  // namespace protocol
