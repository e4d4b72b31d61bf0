// The folding rules on their own: which spellings are one user id or address, which new ids are
// refused, and how accounts an older store kept are given their keys.
#include <gtest/gtest.h>

#include "service/text/Folding.h"

namespace servicetest {
namespace {

using namespace service::folding;

// Both sides of a pair go through fold and the results are compared with same, so the rows marked
// false guard against folding too much: a Cyrillic a must not become a Latin one.
TEST(FoldingTest, SpellingsOfOneTextFoldAlike) {
    struct Case {
        const char* what;
        std::string a, b;
        bool same;
    };
    // Some literals are cut in two after an escape because \x takes in all hex digits that follow:
    // "\x9F" "e" written as one would be read as the single escape 9FE.
    const Case cases[] = {
        {"capitals", "Carol@Example.COM", "carol@example.com", true},
        {"fullwidth", "\xEF\xBD\x83\x61rol", "carol", true},
        {"sharp s", "Stra\xC3\x9F" "e", "STRASSE", true},
        {"composed and decomposed", "caf\xC3\xA9", "cafe\xCC\x81", true},
        {"a ligature", "\xEF\xAC\x81le", "file", true},
        {"a zero-width space", "ca\xE2\x80\x8Brol", "carol", true},
        {"Cyrillic a is another letter", "\xD0\xB0lice", "alice", false},
        {"different names", "carol", "carl", false},
    };
    for (const Case& c : cases) EXPECT_EQ(fold(c.a) == fold(c.b), c.same) << c.what;
    // Neither byte can occur in UTF-8. The fold is then empty, so a caller has to treat an empty
    // fold as a refusal and not as a key, or two broken texts would count as the same one.
    EXPECT_EQ(fold("\xFF\xFE"), "") << "not UTF-8";
}

TEST(FoldingTest, NewUserIdsHoldNothingInvisibleAndOneLookAlikeScript) {
    struct Case {
        const char* what;
        std::string uid;
        // True when the id is accepted as a new one, not when somebody already has it.
        bool taken;
    };
    const Case cases[] = {
        {"plain", "alice", true},
        {"a blank inside", "ada lovelace", true},
        {"accented Latin", "Zo\xC3\xAB", true},
        {"Cyrillic alone", "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD", true},
        {"Latin and digits and CJK", "ada\xE5\xAD\x97" "42", true},
        {"empty", "", false},
        {"a leading blank", " alice", false},
        {"a trailing ideographic space", "alice\xE3\x80\x80", false},
        {"a zero-width joiner", "al\xE2\x80\x8Dice", false},
        {"a left-to-right mark", "\xE2\x80\x8E" "alice", false},
        {"an isolate", "al\xE2\x81\xA6ice", false},
        {"a soft hyphen", "al\xC2\xAD" "ice", false},
        {"a variation selector", "alice\xEF\xB8\x8F", false},
        {"private use", "alice\xEE\x80\x80", false},
        {"Latin and Cyrillic", "\xD0\xB0lice", false},
        {"Latin and Greek", "\xCE\xB1lice", false},
        {"not UTF-8", "al\xC3", false},
    };
    // userIdFault gives the reason for a refusal, and an empty text when there is nothing against
    // the id.
    for (const Case& c : cases) EXPECT_EQ(userIdFault(c.uid).empty(), c.taken) << c.what << ": " << userIdFault(c.uid);
}

// assignKeys writes the keys into the accounts and returns the uids of those that lost a plain key
// to an earlier account. Accounts 1 and 2 both fold to "bob": 1 keeps it, 2 gets the fold, a line
// feed and its own number.
TEST(FoldingTest, TheOlderAccountKeepsTheFoldedKey) {
    std::vector<StoredAccount> accounts = {
        {1, "Bob", "bob@example.com", {}, {}},
        {2, "BOB", "other@example.com", {}, {}},
        {3, "carl", "BOB@example.com", {}, {}},
        {4, "dora", "dora@example.com", {}, {}},
    };
    EXPECT_EQ(assignKeys(accounts), (std::vector<std::string>{"BOB", "carl"}));
    EXPECT_EQ(accounts[0].uidKey, "bob");
    EXPECT_EQ(accounts[1].uidKey, "bob\n2");
    EXPECT_EQ(accounts[1].emailKey, "other@example.com");
    EXPECT_EQ(accounts[2].uidKey, "carl");
    // User ids and addresses collide separately: carl keeps a plain uidKey although his address is
    // already held by account 1.
    EXPECT_EQ(accounts[2].emailKey, "bob@example.com\n3");
    EXPECT_EQ(accounts[3].emailKey, "dora@example.com");
}

}  // namespace
}  // namespace servicetest
