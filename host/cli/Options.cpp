// Command-line parsing for the desktop program.
#include "host/cli/Options.h"

#include <charconv>
#include <cstdlib>

#include "host/cli/Quote.h"

namespace host {

std::string usage() {
    return "usage: zorbolt [--headless] [--script FILE] [--data-dir DIR] [--seed N]\n"
           "               [--bridge desktop|record|none] [--consent TEXT] [--config FILE] [--autoplay]\n";
}

std::string defaultDataDir() {
    // A variable that is set but empty counts as unset; otherwise the result would be "/zorbolt"
    // at the filesystem root.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/zorbolt";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/zorbolt";
    return "zorbolt-data";
}

// Stops at the first bad argument, so dataDir may still be empty when error is set. A repeated
// option keeps its last value, and --help does not end the parse: a bad argument after it is still
// an error.
ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    auto fail = [&](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument whatever it looks like and moves i past it, so "--script
        // --headless" makes "--headless" the script path.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--autoplay") {
            o.autoplay = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--script" || arg == "--data-dir" || arg == "--config" || arg == "--consent" ||
                   arg == "--seed" || arg == "--bridge") {
            if (!value(v)) return fail(arg + " needs a value");
            if (arg == "--script") o.scriptPath = v;
            // An empty folder would quietly mean the player's own data.
            else if (arg == "--data-dir" && v.empty()) return fail("--data-dir needs a folder, not \"\"");
            else if (arg == "--data-dir") o.dataDir = v;
            else if (arg == "--config") o.configPath = v;
            else if (arg == "--consent") o.consent = v;
            else if (arg == "--seed") {
                std::uint32_t seed = 0;
                auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), seed);
                // The end check refuses trailing text such as "12x", and 4294967296 fails as out
                // of range for 32 bits. An empty value or a minus sign fails too.
                if (ec != std::errc() || end != v.data() + v.size())
                    return fail("--seed needs a number from 0 to 4294967295, not " + quoteExcerpt(v));
                o.seed = seed;
            } else {
                if (v == "desktop") o.bridge = BridgeMode::Desktop;
                else if (v == "record") o.bridge = BridgeMode::Record;
                else if (v == "none") o.bridge = BridgeMode::None;
                else return fail("--bridge must be desktop, record or none, not " + quoteExcerpt(v));
                // Lets a reader of the options tell an explicit "--bridge desktop" from the same
                // value left as the default.
                o.bridgeGiven = true;
            }
        } else {
            return fail("unknown option " + quoteExcerpt(arg));
        }
    }
    // An empty --data-dir was refused above, so empty here means the option was not given.
    if (o.dataDir.empty()) o.dataDir = defaultDataDir();
    return parsed;
}

}  // namespace host
