/*
 * Seals and opens account texts under a key derived afresh on each call from the two key texts;
 * nothing is kept between calls. Both directions share one key derivation, so a text opens only
 * with the same key texts in the same order. A failure gives an empty string, with the reason in
 * the optional fault.
 */
#include "protocol/AccountCipher.h"

#include <optional>
#include <vector>

#include "core/Aes256Gcm.h"
#include "core/Base64.h"

namespace protocol {
namespace {

namespace gcm = core::aes256gcm;

constexpr std::size_t kKeyTextBytes = 64;
// Goes into the key derivation: changing one byte of it gives another key, and texts sealed before
// would no longer open.
constexpr std::string_view kInfo = "zorbolt account cipher v1";

// Bytes that are wiped when they go: key material never lingers in freed memory.
struct SecretBytes {
    std::vector<unsigned char> bytes;
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() {
        if (!bytes.empty()) gcm::wipe(bytes.data(), bytes.size());
    }
};

void report(CipherFault* fault, CipherFault what) {
    if (fault != nullptr) *fault = what;
}

// Fills key (32 bytes) from the two key texts; the fault when it cannot.
CipherFault keyFromTexts(std::string_view modulus, std::string_view delement, gcm::Key& key) {
    SecretBytes material;
    for (const std::string_view keyText : {modulus, delement}) {
        auto decoded = core::decodeBase64Strict(keyText);
        // Exactly 64 bytes from each text fixes where the first ends and the second begins in the
        // 128 joined bytes.
        const bool usable = decoded && decoded->size() == kKeyTextBytes;
        if (decoded) {
            material.bytes.insert(material.bytes.end(), decoded->begin(), decoded->end());
            // Wiped before the length is acted on, so the decoded buffer of a refused text is
            // cleared too.
            gcm::wipe(decoded->data(), decoded->size());
        }
        if (!usable) return CipherFault::unusableKeys;
    }

    const std::string_view bytes(reinterpret_cast<const char*>(material.bytes.data()), material.bytes.size());
    if (!gcm::deriveKey(bytes, kInfo, key)) return CipherFault::internal;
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
    // Reached only by a value outside the enumeration.
    return "unknown fault";
}

std::string AccountCipher::encrypt(std::string_view plain, std::string_view modulus, std::string_view delement,
                                   CipherFault* fault) {
    report(fault, CipherFault::none);
    gcm::Key key;
    if (const CipherFault derived = keyFromTexts(modulus, delement, key); derived != CipherFault::none) {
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
    // Checked before the keys, so a malformed text reports notCipherText even when the key texts
    // are unusable too. A message shorter than the overhead has no room for the nonce and tag.
    if (!message || message->size() < gcm::kOverhead) {
        report(fault, CipherFault::notCipherText);
        return {};
    }
    gcm::Key key;
    if (const CipherFault derived = keyFromTexts(modulus, delement, key); derived != CipherFault::none) {
        report(fault, derived);
        return {};
    }
    std::optional<std::string> plain = gcm::open(key, *message);
    if (!plain) {
        report(fault, CipherFault::didNotOpen);
        return {};
    }
    // An empty plain text also comes back as "", so only the fault tells it from a failure.
    return std::move(*plain);
}

}  // namespace protocol
