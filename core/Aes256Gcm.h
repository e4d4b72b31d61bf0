// AES-256-GCM sealing under a fresh random 96-bit nonce, as one message: nonce || cipher text ||
// 128-bit tag, optionally bound to associated data that is not carried. The account cipher and
// the sealed credential both use it. Depends on OpenSSL's libcrypto.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core::aes256gcm {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;
// What a message has beyond its plain text.
inline constexpr std::size_t kOverhead = kNonceBytes + kTagBytes;

// Key bytes that are wiped when they go, so that key material never lingers in freed memory.
struct Key {
    std::array<unsigned char, kKeyBytes> bytes{};
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key();
};

// Nothing when the cipher library or the random source fails.
std::optional<std::string> seal(const Key& key, std::string_view plain, std::string_view associated = {});
// Nothing when the message is shorter than kOverhead or does not authenticate under this key
// and associated data; nothing of the plain text is left behind then.
std::optional<std::string> open(const Key& key, std::string_view message, std::string_view associated = {});

}  // namespace core::aes256gcm
