// AES-256-GCM sealing under a fresh random 96-bit nonce, as one message: nonce || cipher text ||
// 128-bit tag, optionally bound to associated data that is not carried, with the key material
// it needs (random keys, HKDF-SHA256, wiping). The account cipher and the sealed credential
// both use it. Depends on OpenSSL's libcrypto on the desktop, on Nettle in the browser, where
// libcrypto would weigh more than everything else the download's module holds.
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

// Overwrites bytes in a way the compiler cannot leave out.
void wipe(void* bytes, std::size_t size);

// A fresh key from the system's random source; false when that fails.
bool randomKey(Key& key);

// key = HKDF-SHA256(input key material, no salt, info, 32 bytes) (RFC 5869); false when the
// cipher library fails.
bool deriveKey(std::string_view material, std::string_view info, Key& key);

// Nothing when the cipher library or the random source fails.
std::optional<std::string> seal(const Key& key, std::string_view plain, std::string_view associated = {});
// Nothing when the message is shorter than kOverhead or does not authenticate under this key
// and associated data; nothing of the plain text is left behind then.
std::optional<std::string> open(const Key& key, std::string_view message, std::string_view associated = {});

}  // namespace core::aes256gcm
