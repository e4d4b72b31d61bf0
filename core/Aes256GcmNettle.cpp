// The browser's AES-256-GCM and HKDF: Nettle's, a small library of the primitives alone, with
// the system's random source (the browser's crypto.getRandomValues under emscripten). The
// desktop builds it too, so the same test vectors run on it there.
#include "core/Aes256Gcm.h"

#include <nettle/gcm.h>
#include <nettle/hkdf.h>
#include <nettle/hmac.h>
#include <nettle/memops.h>
#include <nettle/sha2.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace core::aes256gcm {
namespace {

const std::uint8_t* bytesOf(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// The context holds the expanded key: it is wiped with it.
struct Context {
    gcm_aes256_ctx gcm{};
    Context(const Key& key, const std::uint8_t* nonce, std::string_view associated) {
        gcm_aes256_set_key(&gcm, key.bytes.data());
        gcm_aes256_set_iv(&gcm, kNonceBytes, nonce);
        if (!associated.empty()) gcm_aes256_update(&gcm, associated.size(), bytesOf(associated));
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context() { wipe(&gcm, sizeof gcm); }
};

// HMAC-SHA256 state, wiped when it goes: it holds the key material and the pseudo-random key.
struct Hmac {
    hmac_sha256_ctx state{};
    Hmac() = default;
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;
    ~Hmac() { wipe(&state, sizeof state); }
};

}  // namespace

void wipe(void* bytes, std::size_t size) { explicit_bzero(bytes, size); }

Key::~Key() { wipe(bytes.data(), bytes.size()); }

bool randomKey(Key& key) { return getentropy(key.bytes.data(), key.bytes.size()) == 0; }

bool deriveKey(std::string_view material, std::string_view info, Key& key) {
    static_assert(kKeyBytes == SHA256_DIGEST_SIZE, "one HKDF block is the key");
    Hmac mac;
    std::uint8_t pseudoRandomKey[SHA256_DIGEST_SIZE];
    // No salt: HMAC keys are zero-padded, so an empty one is the RFC's string of zeros.
    hmac_sha256_set_key(&mac.state, 0, nullptr);
    hkdf_extract(&mac.state, reinterpret_cast<nettle_hash_update_func*>(hmac_sha256_update),
                 reinterpret_cast<nettle_hash_digest_func*>(hmac_sha256_digest), SHA256_DIGEST_SIZE, material.size(),
                 bytesOf(material), pseudoRandomKey);
    hmac_sha256_set_key(&mac.state, sizeof pseudoRandomKey, pseudoRandomKey);
    wipe(pseudoRandomKey, sizeof pseudoRandomKey);
    hkdf_expand(&mac.state, reinterpret_cast<nettle_hash_update_func*>(hmac_sha256_update),
                reinterpret_cast<nettle_hash_digest_func*>(hmac_sha256_digest), SHA256_DIGEST_SIZE, info.size(),
                bytesOf(info), key.bytes.size(), key.bytes.data());
    return true;
}

std::optional<std::string> seal(const Key& key, std::string_view plain, std::string_view associated) {
    std::string message(kOverhead + plain.size(), '\0');
    auto* const nonce = reinterpret_cast<std::uint8_t*>(message.data());
    std::uint8_t* const body = nonce + kNonceBytes;
    if (getentropy(nonce, kNonceBytes) != 0) return std::nullopt;
    Context context(key, nonce, associated);
    gcm_aes256_encrypt(&context.gcm, plain.size(), body, bytesOf(plain));
    gcm_aes256_digest(&context.gcm, kTagBytes, body + plain.size());
    return message;
}

std::optional<std::string> open(const Key& key, std::string_view message, std::string_view associated) {
    if (message.size() < kOverhead) return std::nullopt;
    const std::uint8_t* const nonce = bytesOf(message);
    const std::uint8_t* const body = nonce + kNonceBytes;
    const std::size_t bodySize = message.size() - kOverhead;
    std::string plain(bodySize, '\0');
    auto* const out = reinterpret_cast<std::uint8_t*>(plain.data());
    std::uint8_t tag[kTagBytes];
    Context context(key, nonce, associated);
    gcm_aes256_decrypt(&context.gcm, bodySize, out, body);
    gcm_aes256_digest(&context.gcm, kTagBytes, tag);
    if (memeql_sec(tag, body + bodySize, kTagBytes) == 0) {
        wipe(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace core::aes256gcm
