// The desktop's AES-256-GCM and HKDF: OpenSSL's EVP interfaces, which the service uses too.
#include "core/Aes256Gcm.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace core::aes256gcm {
namespace {

using Context = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The result is null when allocation fails, which seal and open test first in their chains.
Context newContext() { return Context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free); }

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

void wipe(void* bytes, std::size_t size) { OPENSSL_cleanse(bytes, size); }

Key::~Key() { wipe(bytes.data(), bytes.size()); }

// RAND_bytes can return -1 as well as 0 on failure, so only exactly 1 counts.
bool randomKey(Key& key) { return RAND_bytes(key.bytes.data(), static_cast<int>(key.bytes.size())) == 1; }

// Fetches HKDF, makes a context for it and derives in one call; a failed fetch or allocation
// leaves context null, which the return line turns into false.
bool deriveKey(std::string_view material, std::string_view info, Key& key) {
    const std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
    const std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                           EVP_KDF_CTX_free);
    char digest[] = "SHA256";
    // The parameters take non-const pointers but only read through them.
    auto* const secret = const_cast<char*>(material.data());
    auto* const label = const_cast<char*>(info.data());
    // No salt is passed and no mode is set, so HKDF runs its default of extract followed by
    // expand. A size of 0 for the digest name makes OpenSSL measure the string itself. The array
    // only points at digest, material and info, so all three must outlive the derive call.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret, material.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, label, info.size()),
        OSSL_PARAM_construct_end(),
    };
    // The length asked for is the size of key.bytes, 32, which is one SHA-256 block of output.
    return context && EVP_KDF_derive(context.get(), key.bytes.data(), key.bytes.size(), params) == 1;
}

std::optional<std::string> seal(const Key& key, std::string_view plain, std::string_view associated) {
    std::string message(kOverhead + plain.size(), '\0');
    auto* const nonce = reinterpret_cast<unsigned char*>(message.data());
    unsigned char* const body = nonce + kNonceBytes;
    unsigned char* const tag = body + plain.size();
    const Context context = newContext();
    int written = 0;
    // A null output pointer marks associated data, which goes in before the text and yields no
    // bytes. The body update then sets written anew, so the final call's pointer starts at the end
    // of the cipher text.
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
    // A message of exactly 28 bytes passes and has an empty body; with anything shorter the
    // subtraction below would wrap around.
    if (message.size() < kOverhead) return std::nullopt;
    const unsigned char* const nonce = bytesOf(message);
    const unsigned char* const body = nonce + kNonceBytes;
    const std::size_t bodySize = message.size() - kOverhead;
    std::array<unsigned char, kTagBytes> tag{};
    std::copy_n(body + bodySize, kTagBytes, tag.begin());
    std::string plain(bodySize, '\0');
    auto* const out = reinterpret_cast<unsigned char*>(plain.data());
    const Context context = newContext();
    int written = 0;
    // The expected tag must be set before the final call, since that call does the comparison and
    // fails on a mismatch.
    const bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        (associated.empty() || EVP_DecryptUpdate(context.get(), nullptr, &written, bytesOf(associated),
                                                 static_cast<int>(associated.size())) == 1) &&
        EVP_DecryptUpdate(context.get(), out, &written, body, static_cast<int>(bodySize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), out + written, &written) == 1;
    if (!opened) {
        wipe(plain.data(), plain.size());
        return std::nullopt;
    }
    return plain;
}

}  // namespace core::aes256gcm
