#include "protocol/AccountCipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/Aes256Gcm.h"
#include "core/Base64.h"

namespace protocol {
namespace {

namespace gcm = core::aes256gcm;

constexpr std::size_t kKeyTextBytes = 64;
constexpr std::string_view kInfo = "zorbolt account cipher v1";

// Bytes that are wiped when they go: key material never lingers in freed memory.
struct SecretBytes {
    std::vector<unsigned char> bytes;
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

void report(CipherFault* fault, CipherFault what) {
    if (fault != nullptr) *fault = what;
}

// Fills key (32 bytes) from the two key texts; the fault when it cannot.
CipherFault deriveKey(std::string_view modulus, std::string_view delement, gcm::Key& key) {
    SecretBytes material;
    for (const std::string_view keyText : {modulus, delement}) {
        auto decoded = core::decodeBase64Strict(keyText);
        const bool usable = decoded && decoded->size() == kKeyTextBytes;
        if (decoded) {
            material.bytes.insert(material.bytes.end(), decoded->begin(), decoded->end());
            OPENSSL_cleanse(decoded->data(), decoded->size());
        }
        if (!usable) return CipherFault::unusableKeys;
    }

    const std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr), EVP_KDF_free);
    const std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> context(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr,
                                                                           EVP_KDF_CTX_free);
    char digest[] = "SHA256";
    std::string info(kInfo);
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, material.bytes.data(), material.bytes.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()),
        OSSL_PARAM_construct_end(),
    };
    if (!context || EVP_KDF_derive(context.get(), key.bytes.data(), key.bytes.size(), params) != 1)
        return CipherFault::internal;
    return CipherFault::none;
}

}  // namespace

const char* describe(CipherFault fault) {
    switch (fault) {
    case CipherFault::none: return "no fault";
    case CipherFault::unusableKeys: return "a key text is not Base64 of 64 bytes";
    case CipherFault::notCipherText: return "not a cipher text";
    case CipherFault::didNotOpen: return "a cipher text did not open under these keys";
    case CipherFault::internal: return "the cipher library failed";
    }
    return "unknown fault";
}

std::string AccountCipher::encrypt(std::string_view plain, std::string_view modulus, std::string_view delement,
                                   CipherFault* fault) {
    report(fault, CipherFault::none);
    gcm::Key key;
    if (const CipherFault derived = deriveKey(modulus, delement, key); derived != CipherFault::none) {
        report(fault, derived);
        return {};
    }
    const std::optional<std::string> message = gcm::seal(key, plain);
    if (!message) {
        report(fault, CipherFault::internal);
        return {};
    }
    return core::encodeBase64(*message);
}

std::string AccountCipher::decrypt(std::string_view sealed, std::string_view modulus, std::string_view delement,
                                   CipherFault* fault) {
    report(fault, CipherFault::none);
    const std::optional<std::string> message = core::decodeBase64Strict(sealed);
    if (!message || message->size() < gcm::kOverhead) {
        report(fault, CipherFault::notCipherText);
        return {};
    }
    gcm::Key key;
    if (const CipherFault derived = deriveKey(modulus, delement, key); derived != CipherFault::none) {
        report(fault, derived);
        return {};
    }
    std::optional<std::string> plain = gcm::open(key, *message);
    if (!plain) {
        report(fault, CipherFault::didNotOpen);
        return {};
    }
    return std::move(*plain);
}

}  // namespace protocol
