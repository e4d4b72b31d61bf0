// Base64: the standard alphabet with padding, the strict reading that refuses any other form,
// and the lenient one that stops at the first character outside the alphabet.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/Base64.h"

namespace {

struct StrictCase {
    std::string text;
    std::optional<std::string> bytes;
};

class StrictBase64 : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictBase64, DecodesOnlyWholePaddedGroupsOfTheAlphabet) {
    EXPECT_EQ(core::decodeBase64Strict(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, StrictBase64,
                         ::testing::Values(StrictCase{"", std::string()}, StrictCase{"Zm9v", "foo"},
                                           StrictCase{"Zm8=", "fo"}, StrictCase{"Zg==", "f"},
                                           StrictCase{"AP8A", std::string("\0\xff\0", 3)},
                                           StrictCase{"Zg", std::nullopt},      // not a whole group
                                           StrictCase{"Zg=a", std::nullopt},    // padding inside
                                           StrictCase{"Z===", std::nullopt},    // too much padding
                                           StrictCase{"====", std::nullopt},
                                           StrictCase{"Zm9v\n", std::nullopt},  // a line break
                                           StrictCase{"Zm-_", std::nullopt}));  // the URL alphabet

TEST(LenientBase64, StopsAtTheFirstCharacterOutsideTheAlphabet) {
    EXPECT_EQ(core::decodeBase64Lenient("Zm9vYmFy"), "foobar");
    EXPECT_EQ(core::decodeBase64Lenient("Zm9v=YmFy"), "foo");
    EXPECT_EQ(core::decodeBase64Lenient("Zm9v YmFy"), "foo");
    EXPECT_EQ(core::decodeBase64Lenient("Zm9vY"), "foo");  // a lone last character gives nothing
}

TEST(Base64, EveryByteValueComesBackThroughBothReadings) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    for (std::size_t cut = 0; cut < 4; ++cut) {
        const std::string part = bytes.substr(cut);
        const std::string text = core::encodeBase64(part);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(core::decodeBase64Strict(text), part);
        EXPECT_EQ(core::decodeBase64Lenient(text), part);
    }
}

}  // namespace
