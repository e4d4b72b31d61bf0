#include "protocol/AccountCipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>
#include <optional>
#include <vector>

namespace protocol {
namespace {

constexpr std::size_t kKeyTextBytes = 64;
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
constexpr std::string_view kInfo = "zorbolt account cipher v1";

// Bytes that are wiped when they go: key material never lingers in freed memory.
struct SecretBytes {
    std::vector<unsigned char> bytes;
    explicit SecretBytes(std::size_t size = 0) : bytes(size) {}
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() {
        if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

bool isBase64Char(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Strict Base64: whole groups of four, the alphabet only, '=' only as the last one or two
// characters. Anything else gives nothing rather than a guess.
std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        if (!isBase64Char(static_cast<unsigned char>(text[i]))) return std::nullopt;
    }
    std::vector<unsigned char> bytes(text.size() / 4 * 3);
    if (text.empty()) return bytes;
    const int decoded = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (decoded < 0 || static_cast<std::size_t>(decoded) != bytes.size()) return std::nullopt;
    bytes.resize(bytes.size() - padding);
    return bytes;
}

std::string encodeBase64(const std::vector<unsigned char>& bytes) {
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

void report(CipherFault* fault, CipherFault what) {
    if (fault != nullptr) *fault = what;
}

// Fills key (32 bytes) from the two key texts; the fault when it cannot.
CipherFault deriveKey(std::string_view modulus, std::string_view delement, SecretBytes& key) {
    SecretBytes material;
    for (const std::string_view keyText : {modulus, delement}) {
        auto decoded = decodeBase64(keyText);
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
    key.bytes.assign(kKeyBytes, 0);
    if (!context || EVP_KDF_derive(context.get(), key.bytes.data(), key.bytes.size(), params) != 1)
        return CipherFault::internal;
    return CipherFault::none;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() { return CipherContext(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free); }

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
    SecretBytes key;
    if (const CipherFault derived = deriveKey(modulus, delement, key); derived != CipherFault::none) {
        report(fault, derived);
        return {};
    }
    std::vector<unsigned char> out(kNonceBytes + plain.size() + kTagBytes);
    unsigned char* const nonce = out.data();
    unsigned char* const body = nonce + kNonceBytes;
    unsigned char* const tag = body + plain.size();
    const CipherContext context = newContext();
    int written = 0;
    const bool sealed =
        context && RAND_bytes(nonce, kNonceBytes) == 1 &&
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_EncryptUpdate(context.get(), body, &written, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), body + written, &written) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    if (!sealed) {
        report(fault, CipherFault::internal);
        return {};
    }
    return encodeBase64(out);
}

std::string AccountCipher::decrypt(std::string_view sealed, std::string_view modulus, std::string_view delement,
                                   CipherFault* fault) {
    report(fault, CipherFault::none);
    const auto message = decodeBase64(sealed);
    if (!message || message->size() < kNonceBytes + kTagBytes) {
        report(fault, CipherFault::notCipherText);
        return {};
    }
    SecretBytes key;
    if (const CipherFault derived = deriveKey(modulus, delement, key); derived != CipherFault::none) {
        report(fault, derived);
        return {};
    }
    const unsigned char* const nonce = message->data();
    const unsigned char* const body = nonce + kNonceBytes;
    const std::size_t bodySize = message->size() - kNonceBytes - kTagBytes;
    const unsigned char* const tag = body + bodySize;
    SecretBytes plain(bodySize);
    const CipherContext context = newContext();
    int written = 0;
    const bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), plain.bytes.data(), &written, body, static_cast<int>(bodySize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, const_cast<unsigned char*>(tag)) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plain.bytes.data() + written, &written) == 1;
    if (!opened) {
        report(fault, CipherFault::didNotOpen);
        return {};
    }
    return std::string(plain.bytes.begin(), plain.bytes.end());
}

}  // namespace protocol
