// The account cipher behind the Java part's "Encrypt" and "Decrypt": AES-256-GCM with a key
// derived from the two key texts, so that the account texts travel sealed to the service.
// The game's desktop Java part seals with it and the service opens with it. Depends on
// core/'s AES-256-GCM only; callers log what went wrong from the fault it reports.
//
// The format, for the service side to match:
//   key    = HKDF-SHA256(IKM  = Base64-decode(modulus) || Base64-decode(delement), 64 bytes each,
//                        salt = none (empty), info = ASCII "zorbolt account cipher v1", L = 32)
//   sealed = AES-256-GCM(key, nonce = 12 random bytes, no additional data, tag of 16 bytes)
//   text   = standard Base64 with padding (RFC 4648 section 4) of nonce || cipher text || tag
// The plain text is the UTF-8 text as given; an empty plain text seals to a 28-byte message.
#pragma once

#include <string>
#include <string_view>

namespace protocol {

// Why a call gave "": told apart so that a caller can log it (never with the keys or texts).
enum class CipherFault { none, unusableKeys, notCipherText, didNotOpen, internal };

const char* describe(CipherFault fault);

class AccountCipher {
public:
    // Each key text must be strict Base64 of exactly 64 bytes; otherwise nothing is sealed
    // and the result is "".
    static std::string encrypt(std::string_view plain, std::string_view modulus, std::string_view delement,
                               CipherFault* fault = nullptr);
    // "" for anything that is not strict Base64, is too short, or does not authenticate
    // under these keys (tampered text, other keys).
    static std::string decrypt(std::string_view sealed, std::string_view modulus, std::string_view delement,
                               CipherFault* fault = nullptr);
};

}  // namespace protocol
