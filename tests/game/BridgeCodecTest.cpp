// Base64, the request body builder, replaceAll and the JNI text conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/bridge/JSONX.h"
#include "game/bridge/JniText.h"
#include "game/bridge/base64.h"
#include "game/bridge/javaInvoke.h"

namespace {

// Checks the text conversions under the bridge against fixed expected strings: Base64 both ways,
// the JSON body JSONX builds, in-place replacement, and standard UTF-8 to and from the modified
// form JNI uses. Table cases pair an input with its result, while the plain tests pin edge cases
// such as foreign characters, non-finite floats and malformed sequences. Tests share no state;
// each builds its own input and compares the outcome. This helper passes the view's length on, so
// zero bytes inside the input reach the encoder.
std::string encode(std::string_view bytes) {
    return base64::base64_encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
}

// A case holding zero bytes needs the std::string constructor that takes a length; a bare literal
// would end at the first zero.
struct Base64Case {
    std::string bytes;
    std::string text;
};

class Base64Vectors : public ::testing::TestWithParam<Base64Case> {};

// For "f", 0x66 is 01100110: the first six bits give 25, 'Z'; the remaining 10 is filled up to
// 100000, which is 32, 'g'; two '=' complete the group of four.
TEST_P(Base64Vectors, EncodesAndDecodesBothWays) {
    EXPECT_EQ(encode(GetParam().bytes), GetParam().text);
    EXPECT_EQ(base64::base64_decode(GetParam().text), GetParam().bytes);
}

// RFC 4648 section 10, and the groups of one, two and three bytes.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vectors,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                                           Base64Case{"foo", "Zm9v"}, Base64Case{"foob", "Zm9vYg=="},
                                           Base64Case{"fooba", "Zm9vYmE="}, Base64Case{"foobar", "Zm9vYmFy"},
                                           Base64Case{"abc", "YWJj"}, Base64Case{"ab", "YWI="},
                                           Base64Case{std::string("\0\xff\0", 3), "AP8A"},
                                           Base64Case{"\xfb\xff", "+/8="}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Base64, DecodingStopsQuietlyAtPaddingOrAForeignCharacter) {
    // 'Y' and 'W' carry twelve bits, enough for the one byte 'a'; the four bits left over are
    // dropped when '*' ends the decoding.
    EXPECT_EQ(base64::base64_decode("YW*J"), "a");
    EXPECT_EQ(base64::base64_decode("YWI=YWJj"), "ab");
    // A line feed counts as foreign, so Base64 wrapped into lines would be decoded only up to its
    // first break.
    EXPECT_EQ(base64::base64_decode("YWJj\nYWJj"), "abc");
    EXPECT_EQ(base64::base64_decode("Y"), "");      // a lone character gives nothing
    EXPECT_EQ(base64::base64_decode("YWJjY"), "abc");
    EXPECT_EQ(base64::base64_decode("=YWJj"), "");
}

TEST(Base64, EveryByteValueSurvivesARoundTrip) {
    std::string all;
    // The counter is an int because an unsigned char could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string text = encode(all);
    // 256 bytes make 344 characters, long enough to show an encoder that wraps its lines. The
    // decoder stops at a line feed, so a wrapped text would not survive the next check.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(base64::base64_decode(text), all);
}

TEST(JSONX, MembersInOrderOfArrivalWithTheirKinds) {
    JSONX json;
    EXPECT_EQ(json.getJSON(), "{}");
    json.add("pid", "42");
    json.addInt("score", 7);
    // Reading the body does not finish it: members added after this call still land inside the
    // same object.
    EXPECT_EQ(json.getJSON(), R"({"pid":"42","score":7})");
    json.add("uid", "u");
    json.add("pass", "p");
    json.add("uid", "again");  // duplicates are written as given
    EXPECT_EQ(json.getJSON(), R"({"pid":"42","score":7,"uid":"u","pass":"p","uid":"again"})");
}

TEST(JSONX, NumbersAsTheServiceReadsThem) {
    JSONX json;
    json.addfloat("a", 1500.0f);
    json.addfloat("b", 0.1f);
    json.addfloat("c", 12.0f);
    json.addInt("coins", -5);
    // The magnitude 2147483648 does not fit an int, so a writer that negated the number first
    // would overflow here.
    json.addInt("min", std::numeric_limits<int>::min());
    json.addfloat("neg", -2.5f);
    // Floats are written as the double they widen to: 0.1f is nearest to 0.1 but not equal, hence
    // the long digits. Whole values keep ".0", so 12.0f does not turn into an integer.
    EXPECT_EQ(json.getJSON(),
              R"({"a":1500.0,"b":0.10000000149011612,"c":12.0,"coins":-5,"min":-2147483648,"neg":-2.5})");
}

// JSON has no notation for NaN or infinity. The integer added last shows that commas and braces
// still fit after the nulls.
TEST(JSONX, NonFiniteFloatsKeepTheBodyWhole) {
    JSONX json;
    json.addfloat("nan", std::nanf(""));
    json.addfloat("inf", std::numeric_limits<float>::infinity());
    json.addInt("after", 1);
    EXPECT_EQ(json.getJSON(), R"({"nan":null,"inf":null,"after":1})");
}

TEST(JSONX, TextIsEscapedAndOtherwiseByteForByte) {
    JSONX json;
    json.add("q", "say \"hi\"\\");
    json.add("lines", "a\nb\r\t");
    json.add("utf8", "Zürich 東京 🎮");
    // Explicit lengths carry the zero bytes in; built from a plain pointer, these views would end
    // at "n" and "x".
    json.add(std::string_view("n\0ul", 4), std::string_view("x\0y", 3));
    const std::string text = json.getJSON();
    EXPECT_EQ(text, "{\"q\":\"say \\\"hi\\\"\\\\\",\"lines\":\"a\\nb\\r\\t\",\"utf8\":\"Zürich 東京 🎮\","
                    "\"n\\u0000ul\":\"x\\u0000y\"}");
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

TEST(JSONX, NamesAndValuesAreCopied) {
    JSONX json;
    {
        std::string name = "city";
        std::string value = "New York";
        json.add(name, value);
        // The new texts are exactly as long as the old ones, so a builder that kept only views
        // would show the x and y characters, or read strings already destroyed, in the check
        // below.
        name.assign("xxxx");
        value.assign("yyyyyyyy");
    }
    EXPECT_EQ(json.getJSON(), R"({"city":"New York"})");
}

struct ReplaceCase {
    std::string text, from, to, expected;
};

class ReplaceAll : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAll, ReplacesEveryOccurrenceOnce) {
    std::string text = GetParam().text;
    javaInvoke::replaceAll(text, GetParam().from, GetParam().to);
    EXPECT_EQ(text, GetParam().expected);
}

// An empty search text matches at every position, so it has to leave the text as it is; otherwise
// the replacement would have no end.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceAll,
    ::testing::Values(ReplaceCase{"\n{\"a\":\n1}\n", "\n", "", "{\"a\":1}"},  // a line feed at the very end too
                      ReplaceCase{"a\\nb", "\n", "", "a\\nb"},                   // an escaped line feed stays
                      ReplaceCase{"aaa", "a", "aa", "aaaaaa"},                   // inserted text is not searched again
                      ReplaceCase{"abab", "ab", "b", "bb"}, ReplaceCase{"x", "", "y", "x"},
                      ReplaceCase{"", "\n", "", ""}, ReplaceCase{"\r\n", "\n", "", "\r"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(JniText, ModifiedUtf8RoundTrip) {
    // The game controller is U+1F3AE, four bytes in UTF-8. The modified form writes it as the
    // surrogates D83C and DFAE with three bytes each, and the zero byte as C0 80.
    const std::string plain = std::string("a\0b", 3) + "é東🎮";
    const std::string modified = jniText::toModifiedUtf8(plain);
    EXPECT_EQ(modified.find('\0'), std::string::npos);
    EXPECT_EQ(modified.find('\xF0'), std::string::npos);  // no 4-byte sequence in the modified form
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    EXPECT_EQ(modified.substr(0, 4), "a\xC0\x80" "b");
    EXPECT_EQ(jniText::fromModifiedUtf8(modified), plain);
}

TEST(JniText, MalformedInputBecomesReplacementCharacters) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(jniText::toModifiedUtf8("a\xFF" "b"), "a" + replacement + "b");
    // In this direction each byte that fits no valid sequence gives its own replacement, so two
    // bytes give two.
    EXPECT_EQ(jniText::toModifiedUtf8("\xE6\x9D"), replacement + replacement);  // cut short
    EXPECT_EQ(jniText::toModifiedUtf8("\xC0\xAF"), replacement + replacement);  // overlong
    // In the other direction the three bytes of an unpaired surrogate count as one character and
    // give one replacement.
    EXPECT_EQ(jniText::fromModifiedUtf8("\xED\xA0\x80" "x"), replacement + "x");  // lone high surrogate
    EXPECT_EQ(jniText::fromModifiedUtf8("\xED\xB0\x80"), replacement);            // lone low surrogate
}

}  // namespace
