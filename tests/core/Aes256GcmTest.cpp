// AES-256-GCM and HKDF-SHA256 against published vectors (the GCM paper's AES-256 cases, RFC
// 5869), tampering, and round trips. Built twice: on OpenSSL (the desktop's) and on Nettle
// (the browser's), so both cipher libraries answer the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/Aes256Gcm.h"

namespace {

namespace gcm = core::aes256gcm;

// Runs known key, nonce and text triples through open, then seal, randomKey and deriveKey on keys
// of their own. Vectors are kept as hex; fromHex turns them into raw bytes, setKey loads those
// into a key, and keyBytes turns a key back into a string so that two can be compared. A sealed
// message is one string throughout: nonce, cipher text, tag. A refusal to open is an empty
// optional, which differs from an empty plain text. The tests share no state beyond the constant
// vectors.
std::string fromHex(std::string_view hex) {
    std::string bytes;
    // Two digits make one byte, so "f0f1" gives 2 bytes; a lone last digit is dropped, and an
    // empty text gives an empty string.
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
    return bytes;
}

// ASSERT_EQ leaves this helper only, not the calling test: a text of the wrong length marks the
// test failed and copies nothing, and the caller goes on with the key as it was.
void setKey(gcm::Key& key, std::string_view hex) {
    const std::string bytes = fromHex(hex);
    ASSERT_EQ(bytes.size(), gcm::kKeyBytes);
    std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
}

std::string keyBytes(const gcm::Key& key) { return {key.bytes.begin(), key.bytes.end()}; }

// Every field is hex text, two digits a byte. An empty plain or associated text is a real case,
// not a gap: the tag is still there to be checked.
struct GcmVector {
    const char* key;
    const char* nonce;
    const char* plain;
    const char* associated;
    const char* cipher;
    const char* tag;
};

// Test cases 13, 14 and 16 of "The Galois/Counter Mode of Operation" (McGrew, Viega).
const GcmVector kVectors[] = {
    {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "", "",
     "530f8afbc74536b9a963b4f1c4cb738b"},
    {"0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
     "57ba637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a"
     "0abcc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(Aes256GcmTest, OpensThePublishedVectorsAndNothingTamperedWith) {
    for (const GcmVector& v : kVectors) {
        SCOPED_TRACE(v.tag);
        gcm::Key key;
        setKey(key, v.key);
        // The order is what open expects. The first vector has no cipher text, so its message is
        // 12 + 0 + 16 = 28 bytes.
        const std::string message = fromHex(v.nonce) + fromHex(v.cipher) + fromHex(v.tag);
        const std::string associated = fromHex(v.associated);
        EXPECT_EQ(gcm::open(key, message, associated), fromHex(v.plain));
        // One flipped bit in each byte in turn covers the nonce, the cipher text and the tag
        // alike; the second vector gives 12 + 16 + 16 = 44 rounds.
        for (std::size_t at = 0; at < message.size(); ++at) {
            std::string tampered = message;
            tampered[at] = static_cast<char>(tampered[at] ^ 0x01);
            EXPECT_EQ(gcm::open(key, tampered, associated), std::nullopt) << "byte " << at;
        }
        EXPECT_EQ(gcm::open(key, message, associated + "x"), std::nullopt);
        // With the last byte gone the final 16 bytes are no longer the tag; for the first vector
        // the 27 bytes left cannot even hold a nonce and a tag.
        EXPECT_EQ(gcm::open(key, message.substr(0, message.size() - 1), associated), std::nullopt);
        // This spoils the key for the rest of the round, so it comes last; the next round fills a
        // new one.
        key.bytes[0] ^= 0x80;
        EXPECT_EQ(gcm::open(key, message, associated), std::nullopt);
    }
}

TEST(Aes256GcmTest, SealsUnderAFreshNonceWhatOpensOnlyWithItsAssociatedData) {
    gcm::Key key;
    ASSERT_TRUE(gcm::randomKey(key));
    // Lengths 0, 6 and 1000: the empty text must still give a message, of kOverhead bytes, and the
    // 0xff bytes show that the content need not be readable text.
    for (const std::string& plain : {std::string(), std::string("player"), std::string(1000, '\xff')}) {
        const auto sealed = gcm::seal(key, plain, "context");
        ASSERT_TRUE(sealed);
        EXPECT_EQ(sealed->size(), plain.size() + gcm::kOverhead);
        EXPECT_EQ(gcm::open(key, *sealed, "context"), plain);
        EXPECT_EQ(gcm::open(key, *sealed), std::nullopt);
        const auto again = gcm::seal(key, plain, "context");
        ASSERT_TRUE(again);
        // Using a nonce twice under one key breaks GCM, so sealing the same text again has to
        // start with other nonce bytes.
        EXPECT_NE(sealed->substr(0, gcm::kNonceBytes), again->substr(0, gcm::kNonceBytes));
    }
}

// Equal keys, or a key of zero bytes only, would mean that randomKey reports success without
// drawing anything.
TEST(Aes256GcmTest, RandomKeysDiffer) {
    gcm::Key first;
    gcm::Key second;
    ASSERT_TRUE(gcm::randomKey(first));
    ASSERT_TRUE(gcm::randomKey(second));
    EXPECT_NE(keyBytes(first), keyBytes(second));
    EXPECT_NE(keyBytes(first), std::string(gcm::kKeyBytes, '\0'));
}

TEST(Aes256GcmTest, DerivesKeysByHkdfSha256WithoutSalt) {
    const struct {
        std::string material;
        std::string info;
        const char* key;
    } cases[] = {
        // RFC 5869 test case 3 (no salt, no info): the first 32 bytes of its output.
        {std::string(22, '\x0b'), "", "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"},
        // Its key material with test case 1's info.
        {std::string(22, '\x0b'), fromHex("f0f1f2f3f4f5f6f7f8f9"),
         "abbafb13f5c1bc489d4203135817956dd521b39e3bd61d1cc85cef884d1f8e2e"},
        // The account cipher's recipe on the bytes 0..127.
        {fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f"
                 "303132333435363738393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f"
                 "606162636465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f"),
         "zorbolt account cipher v1", "a1ad3b9371e971419019fe1a7f91a716ca25f150194f267266a892aa2a648103"},
    };
    // Material and info go in as raw bytes, the expected key is hex; its text is also printed on a
    // failure to tell the cases apart.
    for (const auto& c : cases) {
        gcm::Key key;
        ASSERT_TRUE(gcm::deriveKey(c.material, c.info, key));
        EXPECT_EQ(keyBytes(key), fromHex(c.key)) << c.key;
    }
}

}  // namespace
