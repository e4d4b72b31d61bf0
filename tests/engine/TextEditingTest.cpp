// The edit box's typing rules: the length limit in characters, the modes' filters, the
// capitalisation flags, masking and erasing whole UTF-8 characters.
#include <gtest/gtest.h>

#include "engine/widgets/TextEditing.h"

namespace {

using engine::EditInputFlag;
using engine::EditInputMode;
using engine::TextEditing;

TEST(TextEditing, TypingStopsAtTheMaximumLength) {
    TextEditing rules;
    rules.setMaxLength(10);
    std::string text = "abcdefghi";
    EXPECT_TRUE(rules.type(text, "jk"));
    EXPECT_EQ(text, "abcdefghij");
    EXPECT_FALSE(rules.type(text, "x"));
    EXPECT_EQ(text, "abcdefghij");
    // The limit counts characters, not bytes.
    std::string wide;
    rules.setMaxLength(3);
    EXPECT_TRUE(rules.type(wide, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"));
    EXPECT_EQ(TextEditing::length(wide), 3u);
    EXPECT_EQ(wide, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

TEST(TextEditing, NoLimitWhenZero) {
    TextEditing rules;
    std::string text;
    EXPECT_TRUE(rules.type(text, std::string(500, 'a')));
    EXPECT_EQ(text.size(), 500u);
}

// A desktop keyboard has its own shift key: no flag changes the case of what is typed, so
// "alice" in a user id box is sent as "alice".
TEST(TextEditing, EveryFlagKeepsWhatIsTypedInItsOwnCase) {
    for (const EditInputFlag flag : {EditInputFlag::InitialCapsSentence, EditInputFlag::InitialCapsWord,
                                     EditInputFlag::InitialCapsAllCharacters, EditInputFlag::Sensitive,
                                     EditInputFlag::Password}) {
        TextEditing rules;
        rules.setFlag(flag);
        std::string text;
        rules.type(text, "alice. new york");
        rules.type(text, " ok d\xC3\xA9");
        EXPECT_EQ(text, "alice. new york ok d\xC3\xA9") << static_cast<int>(flag);
    }
}

TEST(TextEditing, ModesFilterWhatIsTyped) {
    const struct {
        EditInputMode mode;
        const char* expected;
    } cases[] = {
        {EditInputMode::SingleLine, "a1 .+"}, {EditInputMode::Numeric, "1+"},
        {EditInputMode::Decimal, "1.+"},      {EditInputMode::PhoneNumber, "1 +"},
        {EditInputMode::EmailAddress, "a1.+"},
    };
    for (const auto& c : cases) {
        TextEditing rules;
        rules.setMode(c.mode);
        std::string text;
        rules.type(text, "a1 .\n+\t\x7F");
        EXPECT_EQ(text, c.expected) << static_cast<int>(c.mode);
    }
}

TEST(TextEditing, MalformedInputIsSkipped) {
    TextEditing rules;
    std::string text;
    EXPECT_TRUE(rules.type(text, "a\xFF\xC3" "b\xE2\x82"));
    EXPECT_EQ(text, "ab");
    EXPECT_FALSE(rules.type(text, "\x80\x80"));
}

TEST(TextEditing, MasksAndErasesWholeCharacters) {
    EXPECT_EQ(TextEditing::masked("p\xC3\xA9n"), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_EQ(TextEditing::masked(""), "");
    std::string text = "a\xE2\x82\xAC";
    EXPECT_TRUE(TextEditing::erase(text));
    EXPECT_EQ(text, "a");
    EXPECT_TRUE(TextEditing::erase(text));
    EXPECT_FALSE(TextEditing::erase(text));
}

}  // namespace
