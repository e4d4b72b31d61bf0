// The journal's JSON: escaping, number forms, key order; and the log lines it receives.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

// Checks the text the journal writes, down to the exact characters. `quote` and `number` are
// static and are tested without the fixture; entries and log calls go into the shared journal and
// are read back through `lines()`. The fixture gives the journal a fixed clock, so whole lines can
// be compared, and takes the clock away afterwards because the journal outlives the test.
class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        Journal::instance().clear();
        Journal::instance().setEnabled(true);
        // The pair is time and frame: each line in these tests starts with "t":2.05,"frame":123.
        Journal::instance().setClock([] { return std::pair<double, long long>{2.05, 123}; });
    }
    void TearDown() override {
        Journal::instance().setEnabled(false);
        Journal::instance().setClock(nullptr);
        Journal::instance().clear();
    }
};

TEST(JournalQuote, EscapesAndRepairsText) {
    // Strings with an explicit length keep bytes that a plain literal would lose, such as the nul.
    // "a\xff" and "b" are separate literals because b is a hex digit and would be read into the
    // escape. A sequence cut short becomes one replacement, while an overlong or out-of-range one
    // gets a replacement for each byte.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", R"("plain")"},
        {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
        {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
        {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f)" "\x7f\""},
        {std::string("nul\0in", 6), R"("nul\u0000in")"},
        {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},  // é € 😀 pass
        {"a\xff" "b", R"("a\ufffdb")"},                        // a byte no UTF-8 text has
        {"\xe2\x82" "x", R"("\ufffdx")"},                     // cut short: one replacement
        {"\xe2\x82", R"("\ufffd")"},                          // cut short by the end
        {"\xc0\xaf", R"("\ufffd\ufffd")"},                    // overlong '/'
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},          // a surrogate
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // beyond U+10FFFF
        {"\x80", R"("\ufffd")"},                              // a lone continuation byte
    };
    for (const auto& c : cases) EXPECT_EQ(Journal::quote(c.in), c.out) << c.out;
}

TEST(JournalNumber, WholeNumbersHaveNoFractionOthersRoundTrip) {
    // 9007199254740993 is 2^53 + 1, which a double can't hold, so the literal itself is already
    // ...992. NaN and infinity have no JSON number and become null; minus zero loses its sign.
    const struct {
        double in;
        const char* out;
    } cases[] = {
        {1, "1"}, {-3, "-3"}, {0, "0"}, {-0.0, "0"}, {0.5, "0.5"}, {0.1, "0.1"}, {2.05, "2.05"},
        {1e300, "1e+300"}, {9007199254740993.0, "9007199254740992"}, {1e16, "1e+16"},
        {std::nan(""), "null"}, {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(Journal::number(c.in), c.out) << c.out;
    // The sum is 0.30000000000000004, so dropping digits for a shorter text would read back as
    // another double.
    const double tricky = 0.1 + 0.2;
    EXPECT_EQ(std::stod(Journal::number(tricky)), tricky);
    // Printed as a double, 0.1f would come out as 0.10000000149011612; a float gets the short form
    // that fits a float.
    EXPECT_EQ(Journal::number(0.1f), "0.1");
    EXPECT_EQ(Journal::number(100.0f), "100");
}

TEST_F(JournalTest, TimeAndFrameComeFirstThenKindThenFieldsInOrder) {
    JournalEntry("scene").set("op", "replace").setNull("transition").set("duration", 0.5).set("b", true).commit();
    // Setting `z` again changes its value but not its place, so z is 3 and still comes before a.
    // `setRaw` puts its text in without quotes, so the array stays an array.
    JournalEntry("x").set("z", 1).set("a", 2).set("z", 3).setRaw("args", R"(["s",1])").commit();
    ASSERT_EQ(Journal::instance().lines().size(), 2u);
    EXPECT_EQ(Journal::instance().lines()[0],
              R"({"t":2.05,"frame":123,"kind":"scene","op":"replace","transition":null,"duration":0.5,"b":true})");
    EXPECT_EQ(Journal::instance().lines()[1], R"({"t":2.05,"frame":123,"kind":"x","z":3,"a":2,"args":["s",1]})");
}

TEST_F(JournalTest, CollectsNothingWhenOff) {
    Journal::instance().setEnabled(false);
    JournalEntry("x").commit();
    log(LogPriority::Error, "T", "lost");
    EXPECT_TRUE(Journal::instance().lines().empty());
}

TEST_F(JournalTest, EveryLogLineIsJournaledAndLongFormattedTextIsCut) {
    // The echo threshold affects only what is printed: both calls below are under Error and still
    // reach the journal.
    setLogEchoPriority(LogPriority::Error);  // keep the test output quiet
    log(LogPriority::Debug, "JavaInvoke", "no \"env\"");
    logf(LogPriority::Verbose, "T", "%s", std::string(10000, 'x').c_str());
    setLogEchoPriority(LogPriority::Warn);
    const auto& lines = Journal::instance().lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"t":2.05,"frame":123,"kind":"log","prio":3,"tag":"JavaInvoke","text":"no \"env\""})");
    // The closing quote straight after the 4095th x pins the length of the cut, and shows that the
    // line is still complete JSON.
    EXPECT_NE(lines[1].find(R"("prio":2,"tag":"T","text":")" + std::string(4095, 'x') + "\"}"), std::string::npos);
}

}  // namespace
}  // namespace engine
