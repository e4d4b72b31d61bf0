// Script and command-line parsing: good lines become commands, a bad line names file,
// line and reason, and nothing of a bad script runs.
#include <gtest/gtest.h>

#include "host/cli/Options.h"
#include "host/script/Script.h"

namespace {

using host::parseScript;
using Kind = host::ScriptCommand::Kind;

// The script holds one line for each command tested here, plus a comment line, a trailing comment
// and a blank line, so the checks cover both what a line becomes and which lines yield nothing.
// Seventeen of its nineteen lines give commands.
TEST(Script, ParsesEveryCommand) {
    const std::string text =
        "# a comment\n"
        "frames 3\n"
        "wait 0.5   # trailing comment\n"
        "tap 400 640.5\n"
        "press 1 2\nmove 3 4\nrelease 5 6\n"
        "key back\n"
        "text New York # not a comment\n"
        "background\nforeground\n"
        "reply login {\"status\":\"success\", \"id\":\"#1\"}\n"
        "call ApiLoginResult [\"u\",\"c\",\"42\",true]\n"
        "dump out/d.json\nscreenshot s.png\nstore st.json\njournal j.txt\n"
        "\n"
        "quit\n";
    host::Script script = parseScript(text, "s.txt");
    // These two checks are fatal because the indexing below would read past the end of a short
    // list.
    ASSERT_EQ(script.error, "");
    ASSERT_EQ(script.commands.size(), 17u);
    const auto& c = script.commands;
    EXPECT_EQ(c[0].kind, Kind::Frames);
    EXPECT_EQ(c[0].frames, 3);
    EXPECT_EQ(c[0].line, 2);
    EXPECT_DOUBLE_EQ(c[1].seconds, 0.5);
    EXPECT_FLOAT_EQ(c[2].y, 640.5f);
    EXPECT_EQ(c[6].kind, Kind::KeyBack);
    // A '#' ends the arguments of the wait line above, yet text takes the rest of its line as it
    // stands, '#' included.
    EXPECT_EQ(c[7].text, "New York # not a comment");
    EXPECT_EQ(c[10].text, "login");
    // The body keeps its inner space and the '#' inside its string.
    EXPECT_EQ(c[10].body, "{\"status\":\"success\", \"id\":\"#1\"}");
    EXPECT_EQ(c[11].text, "ApiLoginResult");
    EXPECT_EQ(c[11].body, "[\"u\",\"c\",\"42\",true]");
    EXPECT_EQ(c[12].text, "out/d.json");
    EXPECT_EQ(c[16].kind, Kind::Quit);
    EXPECT_EQ(c[16].line, 19);
}

TEST(Script, BadLinesNameFileLineAndReason) {
    // The reason is the start of the expected message after the file and line; the real message
    // may go on to quote the rejected text.
    struct Case { const char* line; const char* reason; };
    const Case cases[] = {
        {"jump 3", "unknown command \"jump\""},
        {"frames -1", "frames needs a whole number of frames"},
        {"frames 2.5", "frames needs a whole number of frames"},
        {"frames", "frames needs a whole number of frames"},
        {"wait soon", "wait needs a number of seconds"},
        {"tap 10", "tap needs two numbers X Y"},
        {"tap 10 20 30", "tap needs two numbers X Y"},
        {"tap x 20", "tap needs two numbers X Y"},
        {"key home", "key knows only \"back\""},
        {"quit now", "quit takes no arguments"},
        {"call ApiLoginResult {\"a\":1}", "call needs a JSON array"},
        {"call ApiLoginResult [1,", "call needs a JSON array"},
        {"reply", "reply needs a name and a body"},
        {"dump", "dump needs a file name"},
        // What a later message would echo is checked here: names are words, file names plain.
        {"call Api-Login []", "call needs a name of letters, digits and '_', not \"Api-Login\""},
        {"reply log\x1bin {}", "reply needs a name of letters, digits and '_', not \"log\\x1bin\""},
        {"screenshot a\x1b[2Jb.png", "screenshot needs a file name, not \"a\\x1b[2Jb.png\""},
    };
    for (const Case& c : cases) {
        host::Script script = parseScript(std::string("frames 1\n") + c.line + "\n", "play.txt");
        EXPECT_TRUE(script.commands.empty()) << c.line;
        // Searching back from position 0 can match only at the start, so a result of 0 means the
        // message begins with the expected text.
        EXPECT_EQ(script.error.rfind(std::string("play.txt:2: ") + c.reason, 0), 0u)
            << c.line << " gave " << script.error;
    }
}

TEST(Script, NamesAndFileNamesAreBounded) {
    // Both lines are well formed apart from their length, so the length alone must get them
    // refused.
    for (const std::string& line : {"call " + std::string(129, 'N') + " []", "store " + std::string(5000, 'f')}) {
        host::Script script = parseScript(line + "\n", "play.txt");
        EXPECT_TRUE(script.commands.empty());
        EXPECT_LT(script.error.size(), 200u) << script.error.substr(0, 200);
    }
}

TEST(Script, CallArgumentsAreReadWithoutRecursion) {
    // The bodies are an unclosed run that would exhaust the stack of a recursive reader, a
    // balanced array nested 100 deep that is still refused, and two with a second array after the
    // first. The explicit length 8 (5 + 1 + 2) keeps the bytes after the NUL, which the literal
    // alone would lose.
    for (const std::string& body : {std::string(200000, '['), std::string(100, '[') + std::string(100, ']'),
                                    std::string("[\"x\"]\0[]", 8), std::string("[\"x\"] []")}) {
        host::Script script = parseScript("frames 1\ncall ApiHTTPResponse " + body + "\n", "play.txt");
        EXPECT_TRUE(script.commands.empty());
        EXPECT_EQ(script.error.rfind("play.txt:2: call needs a JSON array", 0), 0u) << script.error.substr(0, 200);
    }
}

// A bad line is quoted by its start, with what a terminal would act on shown escaped.
TEST(Script, BadLinesAreQuotedShortAndEscaped) {
    // The quote stops after 80 characters: "jump" is 4, so 76 of the x's follow before the
    // ellipsis.
    host::Script script = parseScript("jump" + std::string(100000, 'x') + "\n", "play.txt");
    EXPECT_EQ(script.error, "play.txt:1: unknown command \"jump" + std::string(76, 'x') + "\u2026\"");
    // ESC, BEL and the stray byte 0xff come out as hex escapes, the tab as \t, and the quote and
    // backslash gain a backslash, while the valid UTF-8 pair c3 a9 passes unchanged.
    script = parseScript("frames \x1b[2J\x07\tx\"\\\xc3\xa9\xff\n", "play.txt");
    EXPECT_EQ(script.error,
              "play.txt:1: frames needs a whole number of frames, not \"\\x1b[2J\\x07\\tx\\\"\\\\\xc3\xa9\\xff\"");
}

TEST(Script, UnreadableScriptsSayWhy) {
    const std::string folder = ::testing::TempDir();
    // /dev/zero never reaches an end, so its case passes only if loading gives up at the size
    // limit.
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {"/nonexistent/script.txt", "/nonexistent/script.txt: cannot read the script: No such file or directory"},
        {folder, folder + ": cannot read the script: Is a directory"},
        {"/dev/zero", "/dev/zero: cannot read the script: it is larger than 64 MiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::loadScript(c.path).error, c.error);
}

TEST(Options, ParsesAndRejects) {
    auto ok = host::parseOptions({"--headless", "--script", "s.txt", "--data-dir", "/tmp/d", "--seed", "42",
                                  "--bridge", "record", "--consent", "", "--autoplay"});
    ASSERT_EQ(ok.error, "");
    EXPECT_TRUE(ok.options.headless);
    EXPECT_EQ(ok.options.scriptPath, "s.txt");
    EXPECT_EQ(ok.options.dataDir, "/tmp/d");
    EXPECT_EQ(*ok.options.seed, 42u);
    EXPECT_EQ(ok.options.bridge, host::BridgeMode::Record);
    EXPECT_EQ(ok.options.consent, "");
    EXPECT_TRUE(ok.options.autoplay);

    // 4294967296 is 2^32, one more than an unsigned 32-bit seed can hold. An empty --data-dir is
    // refused, although an empty --consent is accepted above.
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {"--seed", "-1"}, {"--seed", "4294967296"}, {"--seed"}, {"--bridge", "phone"}, {"--fullscreen"},
             {"--data-dir", ""}}) {
        EXPECT_NE(host::parseOptions(bad).error, "") << bad[0];
    }
    // The 80 characters are counted before escaping: ESC, '[', '2' and 'J' make 4 and leave room
    // for 76 p's, though ESC is printed as four characters.
    EXPECT_EQ(host::parseOptions({"--bridge", "\x1b[2J" + std::string(200, 'p')}).error,
              "--bridge must be desktop, record or none, not \"\\x1b[2J" + std::string(76, 'p') + "\u2026\"");
}

}  // namespace
