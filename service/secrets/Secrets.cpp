#include "service/secrets/Secrets.h"

#include <sodium.h>

#include <vector>

namespace service::secrets {
namespace {

// Argon2id at 19 MiB and two passes: the floor that password-storage guidance sets, and cheap
// enough (tens of milliseconds) for a small server's threads to hash logins as they come.
constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = 19u * 1024u * 1024u;

}  // namespace

bool initialise() { return sodium_init() >= 0; }

std::string randomHex(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    randombytes_buf(raw.data(), raw.size());
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

std::string randomPassword(std::size_t length) {
    static constexpr std::string_view alphabet = "abcdefghjkmnpqrstuvwxyzACDEFGHJKLMNPQRTUVWXY34679";
    std::string password(length, ' ');
    for (char& c : password) c = alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return password;
}

std::string hashPassword(std::string_view password) {
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), kOpsLimit, kMemLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return hash;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
    return !hash.empty() && crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool needsRehash(const std::string& hash) { return crypto_pwhash_str_needs_rehash(hash.c_str(), kOpsLimit, kMemLimit) != 0; }

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // Comparing digests makes unequal lengths take the same time as unequal bytes.
    unsigned char digestA[crypto_generichash_BYTES];
    unsigned char digestB[crypto_generichash_BYTES];
    crypto_generichash(digestA, sizeof digestA, reinterpret_cast<const unsigned char*>(a.data()), a.size(), nullptr, 0);
    crypto_generichash(digestB, sizeof digestB, reinterpret_cast<const unsigned char*>(b.data()), b.size(), nullptr, 0);
    return sodium_memcmp(digestA, digestB, sizeof digestA) == 0;
}

}  // namespace service::secrets
