/*
 * Seals and opens text through OpenSSL's EVP interface. seal allocates the whole message first and
 * has nonce, cipher text and tag written straight into their places; open cuts the same layout
 * apart again, so the offsets in the two must stay in step. Each call makes its own cipher
 * context, freed on every return path, and the two share no state beyond the caller's key.
 */
#include "core/Aes256Gcm.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace core::aes256gcm {
namespace {

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

Context newContext() { return Context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free); }

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

// A plain memset just before the storage dies could be optimised away; OPENSSL_cleanse is not.
Key::~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

std::optional<std::string> seal(const Key& key, std::string_view plain, std::string_view associated) {
    // For 5 bytes of plain text the message has 33: nonce at 0, body at 12, tag at 17.
    std::string message(kOverhead + plain.size(), '\0');
    auto* const nonce = reinterpret_cast<unsigned char*>(message.data());
    unsigned char* const body = nonce + kNonceBytes;
    unsigned char* const tag = body + plain.size();
    const Context context = newContext();
    int written = 0;
    // The order matters: the nonce must be random before init reads it, and the tag exists only
    // after the final call.
    const bool sealed =
        context && RAND_bytes(nonce, kNonceBytes) == 1 &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        (associated.empty() || EVP_EncryptUpdate(context.get(), nullptr, &written, bytesOf(associated),
                                                 static_cast<int>(associated.size())) == 1) &&
        EVP_EncryptUpdate(context.get(), body, &written, bytesOf(plain), static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), body + written, &written) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    if (!sealed) return std::nullopt;
    return message;
}

std::optional<std::string> open(const Key& key, std::string_view message, std::string_view associated) {
    if (message.size() < kOverhead) return std::nullopt;
    const unsigned char* const nonce = bytesOf(message);
    const unsigned char* const body = nonce + kNonceBytes;
    const std::size_t bodySize = message.size() - kOverhead;
    std::array<unsigned char, kTagBytes> tag{};
    // The control call below takes a non-const pointer, so the tag is copied out of the read-only
    // message.
    std::copy_n(body + bodySize, kTagBytes, tag.begin());
    std::string plain(bodySize, '\0');
    auto* const out = reinterpret_cast<unsigned char*>(plain.data());
    const Context context = newContext();
    int written = 0;
    const bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        (associated.empty() || EVP_DecryptUpdate(context.get(), nullptr, &written, bytesOf(associated),
                                                 static_cast<int>(associated.size())) == 1) &&
        EVP_DecryptUpdate(context.get(), out, &written, body, static_cast<int>(bodySize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out + written, &written) == 1;
    if (!opened) {
        // The text was decrypted before its tag was checked, so it is wiped, not just freed.
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace core::aes256gcm
