// The one reader of outside JSON: whole text, no recursion, bounded depth.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

#include "protocol/Json.h"

namespace {

// Runs the parser over a table of whole texts, then over single documents whose refusal message is
// compared word for word. The helper puts arrays inside each other, so nested(2) is "[[]]"; with
// it the tests stand exactly at the depth limit, one level past it and far beyond it.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonTest, TakesExactlyOneDocumentOfTheWholeText) {
    struct Case {
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {R"({"a":"b"})", true},
        {" [1, 2] \n", true},
        {std::string(R"({"a":"x\u0000y"})"), true},
        {std::string("{\"a\":\"x\0y\"}", 11), false},  // a raw NUL inside a text
        {std::string("{}\0{}", 5), false},              // a NUL does not end the document
        {"{} {}", false},
        {"{}x", false},
        {"", false},
        {"[", false},
        {nested(protocol::json::kMaxDepth), true},
        {nested(protocol::json::kMaxDepth + 1), false},
        {nested(200000), false},
        {std::string(200000, '['), false},
    };
    for (const Case& c : cases) {
        rapidjson::Document document;
        std::string reason;
        EXPECT_EQ(protocol::json::parse(document, c.text, &reason), c.parses) << c.text.substr(0, 40);
        // The reason is new for each row, so it has to stay empty on success and be filled on
        // refusal.
        EXPECT_EQ(reason.empty(), c.parses) << reason;
        if (!c.parses) {
            // A refused text must leave no half-read values behind for a caller to use.
            EXPECT_TRUE(document.IsNull());
        }
    }
}

TEST(JsonTest, KeepsTextsWholeAndSaysWhyItRefuses) {
    rapidjson::Document document;
    ASSERT_TRUE(protocol::json::parse(document, R"({"a":"x\u0000y"})"));
    // The length is needed here: read as a C string, the value would end after "x".
    EXPECT_EQ(std::string(document["a"].GetString(), document["a"].GetStringLength()), std::string("x\0y", 3));

    std::string reason;
    EXPECT_FALSE(protocol::json::parse(document, nested(100), &reason));
    EXPECT_EQ(reason, "nested deeper than 64 levels");
    EXPECT_FALSE(protocol::json::parse(document, "{}  x", &reason));
    // Offsets count from 0 and the blanks are passed over: in "{}  x" the x stands at 4.
    EXPECT_EQ(reason, "more after the document (at offset 4)");

    // A reader may ask for a lower limit and a check of the encoding.
    EXPECT_TRUE(protocol::json::parse(document, nested(32), nullptr, 32));
    // The limit itself is still allowed: with 32 given, 32 levels pass and 33 do not.
    EXPECT_FALSE(protocol::json::parse(document, nested(33), &reason, 32));
    EXPECT_EQ(reason, "nested deeper than 32 levels");
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. The plain parse
    // lets it through; only the validating flag refuses it.
    EXPECT_TRUE(protocol::json::parse(document, "\"\xc3\x28\""));
    EXPECT_FALSE(protocol::json::parse<rapidjson::kParseValidateEncodingFlag>(document, "\"\xc3\x28\""));
}

}  // namespace
