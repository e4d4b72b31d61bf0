// Script parsing: every line is checked before anything runs.
#include "host/script/Script.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "host/cli/Quote.h"
#include "host/jni/JavaValue.h"

namespace host {
namespace {

using Kind = ScriptCommand::Kind;

// Ties a command to the form of its arguments. parseLine checks by form, so a new command with a
// known form needs only a row in the table.
struct Word {
    Kind kind;
    enum class Args { None, Count, Seconds, Point, Rest, TagAndRest, File, Key } args;
};

// Built on the first call and shared afterwards. The lookup is exact, so "Tap" is an unknown
// command.
const std::map<std::string, Word, std::less<>>& words() {
    using A = Word::Args;
    static const std::map<std::string, Word, std::less<>> table = {
        {"frames", {Kind::Frames, A::Count}},       {"wait", {Kind::Wait, A::Seconds}},
        {"tap", {Kind::Tap, A::Point}},             {"press", {Kind::Press, A::Point}},
        {"move", {Kind::Move, A::Point}},           {"release", {Kind::Release, A::Point}},
        {"key", {Kind::KeyBack, A::Key}},           {"text", {Kind::Text, A::Rest}},
        {"background", {Kind::Background, A::None}}, {"foreground", {Kind::Foreground, A::None}},
        {"reply", {Kind::Reply, A::TagAndRest}},    {"call", {Kind::Call, A::TagAndRest}},
        {"dump", {Kind::Dump, A::File}},            {"screenshot", {Kind::Screenshot, A::File}},
        {"store", {Kind::Store, A::File}},          {"journal", {Kind::Journal, A::File}},
        {"quit", {Kind::Quit, A::None}},
    };
    return table;
}

// Carriage returns count as blanks because getline leaves them at the end of lines written with
// CRLF. A string of nothing but blanks gives the empty string.
std::string trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// Splits off the first word; rest keeps its inner spacing.
std::pair<std::string, std::string> splitWord(const std::string& s) {
    // Expects trimmed text, since a leading blank would make the first word empty. "tap 10 20"
    // gives "tap" and "10 20"; a single word gives an empty rest.
    std::size_t end = s.find_first_of(" \t");
    if (end == std::string::npos) return {s, {}};
    return {s.substr(0, end), trim(std::string_view(s).substr(end))};
}

constexpr std::size_t kMaxNameBytes = 128;

// The cast is needed because isalnum is undefined for negative values, which bytes above 0x7f can
// be in a plain char.
bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// The whole string must be the number: "12px" stops early and is refused, and "inf" is read but
// fails the last test. On a false return, out may already have been changed.
bool parseNumber(const std::string& s, double& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

// Returns the reason a line is bad, or "" when it parsed into command.
std::string parseLine(const std::string& line, ScriptCommand& command) {
    auto [word, rest] = splitWord(line);
    auto it = words().find(word);
    if (it == words().end()) return "unknown command " + quoteExcerpt(word);
    command.kind = it->second.kind;
    using A = Word::Args;
    switch (it->second.args) {
    case A::None:
        if (!rest.empty()) return word + " takes no arguments";
        return {};
    case A::Count: {
        // Read as a double, so "1e3" is accepted as 1000 frames while "2.5" fails the floor test.
        // The limit of 1e9 keeps the cast below exact.
        double n = 0;
        if (!parseNumber(rest, n) || n < 0 || n != std::floor(n) || n > 1e9)
            return word + " needs a whole number of frames, not " + quoteExcerpt(rest);
        command.frames = static_cast<long long>(n);
        return {};
    }
    case A::Seconds:
        if (!parseNumber(rest, command.seconds) || command.seconds < 0 || command.seconds > 1e7)
            return word + " needs a number of seconds, not " + quoteExcerpt(rest);
        return {};
    case A::Point: {
        // For "tap 5" the second part is empty, and for "tap 1 2 3" it is "2 3"; neither is a
        // number, so both lines are refused.
        auto [xs, ys] = splitWord(rest);
        double x = 0, y = 0;
        if (!parseNumber(xs, x) || !parseNumber(ys, y) || ys.find_first_of(" \t") != std::string::npos)
            return word + " needs two numbers X Y, not " + quoteExcerpt(rest);
        command.x = static_cast<float>(x);
        command.y = static_cast<float>(y);
        return {};
    }
    case A::Key:
        if (rest != "back") return "key knows only \"back\", not " + quoteExcerpt(rest);
        return {};
    case A::Rest:
        // An empty rest is allowed here: "text" alone passes the empty string on.
        command.text = rest;
        return {};
    case A::TagAndRest: {
        auto [tag, body] = splitWord(rest);
        if (tag.empty()) return word + " needs a name and a body";
        // Names come back in later messages: they are words, as Java's method names are.
        if (tag.size() > kMaxNameBytes || !std::all_of(tag.begin(), tag.end(), isNameCharacter))
            return word + " needs a name of letters, digits and '_', not " + quoteExcerpt(tag);
        command.text = tag;
        command.body = body;
        std::vector<JavaValue> args;
        std::string why;
        // The arguments are parsed only to find mistakes before the first command runs, and the
        // result is dropped; the command keeps the body as text. The body of a reply is not
        // checked and may be empty.
        if (command.kind == Kind::Call && !parseJsonArray(body, args, why))
            return "call needs a JSON array of arguments, not " + quoteExcerpt(body) + ": " + why;
        return {};
    }
    case A::File:
        if (rest.empty()) return word + " needs a file name";
        // The name is the whole rest of the line, so it may contain spaces.
        if (rest.size() > PATH_MAX || std::any_of(rest.begin(), rest.end(), isControlByte))
            return word + " needs a file name, not " + quoteExcerpt(rest);
        command.text = rest;
        return {};
    }
    // Each case above returns, so this is reached only by a form that has no case in the switch.
    return "unreadable line";
}

}  // namespace

// The result holds either all the commands or an error and no commands, so nothing from a
// half-read script can run. Blank and comment lines are counted too, which keeps the reported
// numbers equal to those in the file.
Script parseScript(const std::string& text, const std::string& fileName) {
    Script script;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        std::string line = trim(raw);
        // `text` and `reply` keep a '#' inside their argument; elsewhere it starts a comment.
        auto [word, rest] = splitWord(line);
        // The word is taken before any cut, because it decides whether a cut is allowed. A call is
        // spared as well, since its JSON strings may hold a '#', as in ["#1"]. "tap 5 6 # start"
        // is cut to "tap 5 6".
        if (word != "text" && word != "reply" && word != "call") {
            if (std::size_t hash = line.find('#'); hash != std::string::npos) line = trim(line.substr(0, hash));
        }
        if (line.empty() || line[0] == '#') continue;
        ScriptCommand command{};
        command.line = number;
        if (std::string reason = parseLine(line, command); !reason.empty()) {
            script.commands.clear();
            script.error = fileName + ":" + std::to_string(number) + ": " + reason;
            return script;
        }
        script.commands.push_back(std::move(command));
    }
    return script;
}

// Failures to read carry only the path, while those from parseScript also name a line; either way
// the caller finds them in error.
Script loadScript(const std::string& path) {
    Script script;
    std::string text;
    const auto fail = [&](const std::string& why) {
        script.error = path + ": cannot read the script: " + why;
        return script;
    };
    // Opening a folder for reading succeeds, so that mistake shows up only when read fails below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(std::strerror(errno));
    char chunk[1 << 16];
    ssize_t got = 0;
    // A device or a folder gives no size to trust beforehand: the limit is kept while reading.
    while (text.size() <= kMaxScriptBytes && (got = ::read(fd, chunk, sizeof chunk)) != 0) {
        // A signal that interrupts the read is no failure, so the read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        // The text can pass the limit by at most one chunk before the loop stops. That excess is
        // what tells a file that is too large from one of exactly the permitted size, which goes
        // on to read its end.
        text.append(chunk, static_cast<std::size_t>(got));
    }
    // Saved before close, which may set errno itself.
    const int readError = errno;
    ::close(fd);
    if (got < 0) return fail(std::strerror(readError));
    if (text.size() > kMaxScriptBytes) return fail("it is larger than 64 MiB");
    return parseScript(text, path);
}

}  // namespace host
