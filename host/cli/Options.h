// The desktop program's command line: what to run (window or headless, a script, the bot),
// where the player's data lives, and which Java-part stand-in serves the bridge.
// Depends on the standard library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

enum class BridgeMode { Desktop, Record, None };

struct Options {
    bool headless = false;
    std::string scriptPath;          // empty: no script
    std::string dataDir;             // resolved by parseOptions (XDG default)
    std::optional<std::uint32_t> seed;
    BridgeMode bridge = BridgeMode::Desktop;
    bool bridgeGiven = false;
    std::string consent = "1";
    std::string configPath;          // empty: packaged default + data-dir override
    bool autoplay = false;
    bool help = false;
};

struct ParsedOptions {
    Options options;
    std::string error;               // non-empty: the command line was bad
};

ParsedOptions parseOptions(const std::vector<std::string>& args);
std::string usage();
// $XDG_DATA_HOME/zorbolt, else ~/.local/share/zorbolt, else ./zorbolt-data.
std::string defaultDataDir();

}  // namespace host
