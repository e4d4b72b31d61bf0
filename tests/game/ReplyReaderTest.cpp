// The reply envelope and the safe readers of replies, bad replies above all.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/Values.h"
#include "game/bridge/HttpEnvelope.h"
#include "game/bridge/ReplyReader.h"

namespace {

// Follows a reply along its path: make() wraps a body and its command in a JSON envelope, read()
// takes the envelope apart, and ReplyReader parses the body that comes out. The body travels as a
// JSON string inside JSON, so it is escaped once on the way in and unescaped once on the way out.
// The parameterised suites feed broken envelopes and broken bodies and expect the values a missing
// member gives. The last tests try the sizes that matter: nesting depth and a long body.
TEST(HttpEnvelope, DataThenCommandWithTheReplyEscapedInside) {
    EXPECT_EQ(HttpEnvelope::make(R"({"status":"success","valid":"yes"})", "login"),
              R"({"data":"{\"status\":\"success\",\"valid\":\"yes\"}","command":"login"})");
    // The expected text is a raw string, so the line break in the body must come out as a
    // backslash and an n. An empty command is still written as a member.
    EXPECT_EQ(HttpEnvelope::make("a\nb", ""), R"({"data":"a\nb","command":""})");
}

TEST(HttpEnvelope, ReadsBackWhatWasMade) {
    const std::string body = "{\"city\":\"New York\",\"x\":\"\\u00e9\\n\"}";
    const HttpEnvelope reply = HttpEnvelope::read(HttpEnvelope::make(body, "profile"));
    EXPECT_EQ(reply.command, "profile");
    EXPECT_EQ(reply.data, body);
    const ReplyReader data(reply.data);
    EXPECT_EQ(data.text("city"), "New York");
    EXPECT_EQ(data.text("x"), "é\n");
}

TEST(HttpEnvelope, PayloadThatIsNoTextReadsEmpty) {
    engine::List* list = engine::List::create();
    EXPECT_EQ(HttpEnvelope::read(static_cast<engine::Ref*>(list)).command, "");
    // The cast picks the overload for engine objects, so a null object is tested here and not a
    // null text.
    EXPECT_EQ(HttpEnvelope::read(static_cast<const engine::Ref*>(nullptr)).data, "");
    engine::Text* text = engine::Text::create(HttpEnvelope::make("{}", "devkey"));
    EXPECT_EQ(HttpEnvelope::read(static_cast<engine::Ref*>(text)).command, "devkey");
    // This test has no engine fixture around it, so it drains the pool itself, after the last use
    // of list and text.
    engine::AutoreleasePool::instance().drain();
}

// Every envelope that is not what it should be reads as empty command and data.
class BadEnvelope : public ::testing::TestWithParam<const char*> {};

TEST_P(BadEnvelope, ReadsAsMissingMembers) {
    const HttpEnvelope reply = HttpEnvelope::read(std::string_view(GetParam()));
    EXPECT_EQ(reply.command, "");
    EXPECT_EQ(reply.data, "");
}

// One bad part spoils the whole envelope: with text after the closing brace, even the good "x" and
// "login" read empty. The tests are named by index, because the parameters hold characters that a
// gtest name may not contain.
INSTANTIATE_TEST_SUITE_P(Cases, BadEnvelope,
                         ::testing::Values("", "not json", "{", "[]", "\"text\"", "42", "null",
                                           R"({"data":5,"command":true})", R"({"data":null,"command":null})",
                                           R"({"data":{"status":"success"},"command":["login"]})",
                                           R"({"data":"x","command":"login"} trailing)",
                                           "{\"data\":\"\xff\xfe\",\"command\":1e999}"),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ReplyReader, ReadsTextsNumbersAndLists) {
    const ReplyReader reply(R"({"status":"success","rank":"7","n":3.5,"list":[{"name":"a","scr":"10"},{"name":"b"}]})");
    EXPECT_TRUE(reply.parsed());
    EXPECT_TRUE(reply.succeeded());
    EXPECT_EQ(reply.text("rank"), "7");
    EXPECT_EQ(reply.number("n"), 3.5);
    const auto list = reply.list("list");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text("name"), "a");
    EXPECT_EQ(list[0].text("scr"), "10");
    EXPECT_EQ(list[1].text("scr"), "");
}

TEST(ReplyReader, SuccessIsExact) {
    EXPECT_FALSE(ReplyReader(R"({"status":"Success"})").succeeded());
    EXPECT_FALSE(ReplyReader(R"({"status":"success "})").succeeded());
    // An empty object is valid JSON, so parsed() is true while succeeded() is false; the two
    // answers are independent.
    EXPECT_FALSE(ReplyReader("{}").succeeded());
    EXPECT_TRUE(ReplyReader("{}").parsed());
    EXPECT_EQ(ReplyReader("{}").text("status"), "");
}

TEST(ReplyReader, KeepsEmbeddedNulsOfAText) {
    // The length 3 is needed: built from the literal alone, the string would end at the NUL and
    // hold just "a".
    EXPECT_EQ(ReplyReader(R"({"b":"a\u0000b"})").text("b"), std::string("a\0b", 3));
}

struct BadData {
    const char* json;
};

class BadReply : public ::testing::TestWithParam<BadData> {};

// A member of the wrong kind reads as a missing one: empty text, 0, no list elements.
TEST_P(BadReply, ReadsAsMissingMembers) {
    const ReplyReader reply(GetParam().json);
    EXPECT_EQ(reply.text("status"), "");
    EXPECT_EQ(reply.text("rank"), "");
    EXPECT_EQ(reply.number("n"), 0.0);
    EXPECT_FALSE(reply.succeeded());
    // Only the case with the list [1,"x",null,[],{...}] can bring elements here; in the others the
    // list is missing or no array, and the loop must not run.
    for (const ReplyObject& element : reply.list("list")) {
        EXPECT_EQ(element.text("name"), "");
        EXPECT_EQ(element.number("n"), 0.0);
        EXPECT_TRUE(element.list("list").empty());
    }
    // Asking for an object that is missing or of another kind gives one without members, so
    // lookups can be chained with no check in between.
    EXPECT_EQ(reply.root().object("rank").text("status"), "");
}

// Nothing is converted between kinds: the number 7 does not read as the text "7", nor the text "3"
// as the number 3. The last case has a number too large for a double, which must read as 0 and not
// as infinity.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadReply,
    ::testing::Values(BadData{""}, BadData{"<html>502 Bad Gateway</html>"}, BadData{"[1,2,3]"}, BadData{"\"success\""},
                      BadData{"true"}, BadData{R"({"status":1,"rank":7,"n":"3","list":{"name":"a"}})"},
                      BadData{R"({"status":null,"rank":false,"n":null,"list":"abc"})"},
                      BadData{R"({"status":{"status":"success"},"rank":[],"n":[1],"list":[1,"x",null,[],{"name":5,"n":"1","list":7}]})"},
                      BadData{R"({"status":"success")"},  // cut short: not JSON at all
                      BadData{"{\"n\":1e400}"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ReplyReader, DeepNestingIsNoStackHazard) {
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_FALSE(ReplyReader(deep).parsed());
    // No reply of the service nests this deep: such a text reads as one without members.
    const std::string deepObject = "{\"list\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    // The nesting sits inside an object here, so the refusal is due to its depth and not to the
    // kind of the root.
    const ReplyReader reply(deepObject);
    EXPECT_FALSE(reply.parsed());
    EXPECT_TRUE(reply.list("list").empty());
    // Sixty lists inside the object still parse, so the limit has to stay above 61 levels.
    EXPECT_TRUE(ReplyReader("{\"list\":" + std::string(60, '[') + std::string(60, ']') + "}").parsed());
}

TEST(ReplyReader, LongRepliesAreReadWhole) {
    // The body passes through make(), read() and a second parse. A cut at any of these steps would
    // leave JSON without its end, and succeeded() would be false although the status stands at the
    // front.
    std::string padding(150000, 'x');
    const std::string body = R"({"status":"success","pad":")" + padding + "\"}";
    const HttpEnvelope reply = HttpEnvelope::read(HttpEnvelope::make(body, "topscores"));
    EXPECT_EQ(reply.command, "topscores");
    EXPECT_TRUE(ReplyReader(reply.data).succeeded());
}

}  // namespace
