// Fuzzes Base64: decoding any text, and the round trips both ways.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/bridge/base64.h"

namespace {

std::string encode(std::string_view bytes) {
    return base64::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = base64::base64_decode(input);
    // Four characters carry three bytes at most, so decoding can't make the data longer.
    if (decoded.size() > input.size()) std::abort();
    // Compares the bytes, not the texts, as the input needn't be written the way encode writes it.
    if (base64::base64_decode(encode(decoded)) != decoded) std::abort();

    const std::string encoded = encode(input);
    // Each started group of three bytes gives four characters: 4 bytes make 8, none make 0.
    if (encoded.size() != (size + 2) / 3 * 4) std::abort();
    if (base64::base64_decode(encoded) != input) std::abort();
    return 0;
}
