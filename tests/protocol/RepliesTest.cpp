// The failure body every side writes: valid JSON whatever the error text holds.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <string>

#include "protocol/Replies.h"

namespace {

// Builds a failure body from each error text, parses it again and expects the very same text back.
// Lengths are passed explicitly because the text with a NUL would otherwise be cut to "nul "; its
// 13 bytes take in the literal's closing NUL as well.
TEST(RepliesTest, FailureBodyCarriesTheTextEscaped) {
    for (const std::string& text : {std::string("Could not reach the online service"), std::string("quote \" and \\ and \n"),
                                   std::string("nul \0 inside", 13), std::string()}) {
        rapidjson::Document document;
        const std::string body = protocol::reply::failureBody(text);
        document.Parse(body.data(), body.size());
        ASSERT_FALSE(document.HasParseError()) << body;
        EXPECT_STREQ(document["status"].GetString(), "failed");
        EXPECT_EQ(std::string(document["error"].GetString(), document["error"].GetStringLength()), text);
    }
}

}  // namespace
