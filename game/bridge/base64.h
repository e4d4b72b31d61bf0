// Base64 text for byte buffers (the standard alphabet, "=" padding, no line breaks), as the
// score service carries backup data. Decoding is lenient: it stops quietly at the first "="
// or foreign character. Depends on core/Base64, which does the work.
#pragma once

#include <string>
#include <string_view>

class base64 {
public:
    base64() = delete;

    // length bytes of bytes, zero bytes included; 0 bytes give "".
    static std::string base64_encode(const unsigned char* bytes, unsigned int length);
    // The bytes of text up to its end, its first "=" or its first character outside the
    // alphabet; a final lone character gives nothing.
    static std::string base64_decode(std::string_view text);
};
