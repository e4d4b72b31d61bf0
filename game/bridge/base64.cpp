// The game's Base64 interface over the shared one.
#include "game/bridge/base64.h"

#include "core/Base64.h"

std::string base64::base64_encode(const unsigned char* bytes, unsigned int length) {
    if (bytes == nullptr || length == 0) return {};
    return core::encodeBase64(std::string_view(reinterpret_cast<const char*>(bytes), length));
}

std::string base64::base64_decode(std::string_view text) { return core::decodeBase64Lenient(text); }
