// The desktop program: plays Zorbolt in a window, or headless with a script or the bot.
// Exit status: 0 the script or the game ended, 2 a bad command line or script line, 1 anything else.
#include <SDL2/SDL.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/app/GameSession.h"
#include "host/app/Interrupts.h"
#include "host/cli/Options.h"
#include "host/desktop/DesktopConfig.h"
#include "host/script/Runner.h"
#include "host/script/Script.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    host::ParsedOptions parsed = host::parseOptions(args);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "zorbolt: %s\n%s", parsed.error.c_str(), host::usage().c_str());
        return 2;
    }
    host::Options options = parsed.options;
    if (options.help) {
        std::fputs(host::usage().c_str(), stdout);
        return 0;
    }
    if (!options.configPath.empty()) {
        if (const std::string why = host::DesktopConfig::unreadable(options.configPath); !why.empty()) {
            std::fprintf(stderr, "zorbolt: cannot read the configuration %s: %s\n", options.configPath.c_str(), why.c_str());
            return 2;
        }
    }
    // Headless runs answer the bridge from the script unless told otherwise.
    if (options.headless && !options.bridgeGiven) options.bridge = host::BridgeMode::Record;

    host::Script script;
    if (!options.scriptPath.empty()) {
        script = host::loadScript(options.scriptPath);
        if (!script.error.empty()) {
            std::fprintf(stderr, "zorbolt: %s\n", script.error.c_str());
            return 2;
        }
    }

    // A headless run without a script ends only by a signal: one that comes while the session
    // is still opening must end it cleanly too.
    std::optional<host::Interrupts> interrupts;
    if (options.headless && options.scriptPath.empty()) interrupts.emplace();
    std::string error;
    auto session = host::GameSession::open(options, argv[0], error);
    if (!session) {
        std::fprintf(stderr, "zorbolt: %s\n", error.c_str());
        // A player who started the game from the desktop sees no terminal.
        if (!options.headless) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zorbolt", error.c_str(), nullptr);
        return 1;
    }
    if (!options.scriptPath.empty()) {
        host::RunResult result = host::runScript(script, options.scriptPath, *session);
        if (result.exitCode != 0) std::fprintf(stderr, "zorbolt: %s\n", result.error.c_str());
        return result.exitCode;
    }
    if (options.headless) {
        // Nothing will end such a run but the game itself (the more-games list's exit).
        std::fputs("zorbolt: headless with no script: running until interrupted (Ctrl+C)\n", stderr);
        return session->runHeadless();
    }
    return session->runWindow();
}
