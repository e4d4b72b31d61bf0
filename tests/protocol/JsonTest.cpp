// The one parse of outside JSON: the whole text as one document, at any depth, without recursion.
#include <gtest/gtest.h>

#include <string>

#include "protocol/Json.h"

namespace {

bool parses(const std::string& text) {
    rapidjson::Document document;
    return protocol::parseJson(document, text);
}

TEST(ParseJson, TakesOneDocumentWithBlanksAroundIt) {
    for (const std::string text : {"{}", " [1,2] ", "\"a\\u0000b\"", "\r\n{\"a\":{\"b\":[null]}}\t", "42"}) {
        EXPECT_TRUE(parses(text)) << text;
    }
    rapidjson::Document document;
    ASSERT_TRUE(protocol::parseJson(document, R"({"status":"success"})"));
    EXPECT_STREQ(document["status"].GetString(), "success");
}

TEST(ParseJson, RefusesWhatIsNotExactlyOneDocument) {
    const std::string cases[] = {
        "", "  ", "{", "{} {}", "{}x", "{\"a\":1}\n]",
        std::string("{}\0", 3),              // a NUL is no end of the text
        std::string("{}\0{\"b\":2}", 10),     // nor does it hide what follows
        std::string("{\"a\":\"x\0y\"}", 11),  // a raw NUL inside a text
    };
    for (const std::string& text : cases) EXPECT_FALSE(parses(text)) << text;
}

TEST(ParseJson, DepthCostsNoStack) {
    EXPECT_FALSE(parses(std::string(1000000, '[')));
    EXPECT_TRUE(parses(std::string(300000, '[') + std::string(300000, ']')));
}

}  // namespace
