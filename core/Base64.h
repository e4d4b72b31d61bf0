// Base64 in the standard alphabet with "=" padding and no line breaks (RFC 4648 section 4), for
// the account cipher, the sealed credential, the backup data and the generated secrets.
// Depends on the standard library only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace core {

std::string encodeBase64(std::string_view bytes);

// Whole groups of four, the alphabet only, "=" only as the last one or two characters:
// anything else gives nothing rather than a guess.
std::optional<std::string> decodeBase64Strict(std::string_view text);

// The bytes of text up to its end, its first "=" or its first character outside the alphabet;
// a final lone character gives nothing.
std::string decodeBase64Lenient(std::string_view text);

}  // namespace core
