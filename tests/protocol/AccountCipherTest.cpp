// The account cipher: round trips, the documented format (a vector made by an independent
// AES-GCM/HKDF implementation), and refusal of tampered text, other keys and bad key texts.
#include <gtest/gtest.h>

#include <string>

#include "protocol/AccountCipher.h"

namespace {

using protocol::AccountCipher;

// Base64 of the bytes 0..63 and 64..127.
const std::string kModulus = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+Pw==";
const std::string kDelement = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl9gYWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7fH1+fw==";
// Sealed with the nonce 00 01 .. 0b by the service-side recipe of AccountCipher.h.
const std::string kSealedEmail = "AAECAwQFBgcICQoL+QJKm9th7fyv8rZXt7OSg3zMZTpTeVem8/4+uNozv+oh1A==";
const std::string kSealedEmpty = "AAECAwQFBgcICQoL25zv66UObvIAcxWzczYPVQ==";

// Changes one character of a Base64 text to another alphabet character.
std::string flipped(std::string text, std::size_t at) {
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
}

TEST(AccountCipherTest, RoundTripsAndSealsWithAFreshNonceEachTime) {
    for (const std::string& plain : {std::string(), std::string("player@example.com"), std::string("pässwörd ✓"), std::string(5000, 'x')}) {
        const std::string sealed = AccountCipher::encrypt(plain, kModulus, kDelement);
        ASSERT_FALSE(sealed.empty());
        EXPECT_EQ(sealed.size(), (12 + plain.size() + 16 + 2) / 3 * 4);
        EXPECT_EQ(AccountCipher::decrypt(sealed, kModulus, kDelement), plain);
        EXPECT_NE(AccountCipher::encrypt(plain, kModulus, kDelement), sealed);
    }
}

TEST(AccountCipherTest, OpensWhatTheServiceSideSeals) {
    EXPECT_EQ(AccountCipher::decrypt(kSealedEmail, kModulus, kDelement), "player@example.com");
    EXPECT_EQ(AccountCipher::decrypt(kSealedEmpty, kModulus, kDelement), "");
}

TEST(AccountCipherTest, RefusesTamperedOrMalformedText) {
    const std::string cases[] = {
        flipped(kSealedEmail, 3),                        // nonce
        flipped(kSealedEmail, 20),                       // cipher text
        flipped(kSealedEmail, kSealedEmail.size() - 4),  // tag
        kSealedEmail.substr(0, kSealedEmail.size() - 4), // tag cut short
        kSealedEmail + "AAAA",                           // bytes added
        kSealedEmail.substr(0, 30) + "*" + kSealedEmail.substr(31),  // outside the alphabet
        kSealedEmail + "\n",
        "AAAA",                                          // shorter than nonce and tag
        "",
    };
    for (const std::string& sealed : cases) EXPECT_EQ(AccountCipher::decrypt(sealed, kModulus, kDelement), "") << sealed;
}

TEST(AccountCipherTest, RefusesOtherKeys) {
    const std::string other = flipped(kModulus, 10);
    EXPECT_EQ(AccountCipher::decrypt(kSealedEmail, kDelement, kModulus), "");  // swapped
    EXPECT_EQ(AccountCipher::decrypt(kSealedEmail, other, kDelement), "");
    EXPECT_EQ(AccountCipher::decrypt(AccountCipher::encrypt("secret", other, kDelement), kModulus, kDelement), "");
}

TEST(AccountCipherTest, SealsNothingWithUnusableKeyTexts) {
    const std::string unusable[] = {"", "QUJD", kModulus.substr(0, 84), kModulus + "AAAA", "not base64 at all!"};
    for (const std::string& key : unusable) {
        EXPECT_EQ(AccountCipher::encrypt("secret", key, kDelement), "") << key;
        EXPECT_EQ(AccountCipher::encrypt("secret", kModulus, key), "") << key;
        EXPECT_EQ(AccountCipher::decrypt(kSealedEmail, key, kDelement), "") << key;
    }
}

}  // namespace
