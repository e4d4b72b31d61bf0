// Scripts for the desktop program: one command a line, '#' starts a comment. Parsing checks
// every line up front, so a bad script stops before it runs with file, line and reason.
// Depends on the Java part's value reader (to check the argument arrays of `call`) and Quote.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace host {

struct ScriptCommand {
    enum class Kind {
        Frames, Wait, Tap, Press, Move, Release, KeyBack, Text,
        Background, Foreground, Reply, Call, Dump, Screenshot, Store, Journal, Quit
    };
    Kind kind;
    int line = 0;
    long long frames = 0;      // Frames; Wait rounded to whole frames by the runner
    double seconds = 0;        // Wait
    float x = 0, y = 0;        // Tap, Press, Move, Release
    std::string text;          // Text; Reply/Call name or tag; file of Dump/Screenshot/Store/Journal
    std::string body;          // Reply body; Call argument array (JSON)
};

struct Script {
    std::vector<ScriptCommand> commands;
    std::string error;         // "FILE:LINE: reason" when a line is bad
};

// Longer scripts are refused before they are parsed.
inline constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;

Script parseScript(const std::string& text, const std::string& fileName);
// An unreadable or too long file gives "PATH: cannot read the script: REASON".
Script loadScript(const std::string& path);

}  // namespace host
