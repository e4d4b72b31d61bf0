// Sequencing of script commands.
#include "host/script/Runner.h"

#include <cmath>

#include "engine/platform/Files.h"

namespace host {

// Commands run strictly in script order, and the first one that fails ends the run. Exit code 0 is
// the starting value, so a script that runs out, quits or outlives the game counts as a success.
RunResult runScript(const Script& script, const std::string& fileName, Session& session) {
    using Kind = ScriptCommand::Kind;
    RunResult result;
    auto fail = [&](const ScriptCommand& c, const std::string& reason) {
        result.exitCode = 1;
        result.error = fileName + ":" + std::to_string(c.line) + ": " + reason;
        return result;
    };
    for (const ScriptCommand& c : script.commands) {
        // Asked before each command, since the one before it may have made the game end; the
        // commands left over are then skipped without an error.
        if (session.ended()) break;
        std::string error;
        switch (c.kind) {
        case Kind::Frames: session.advanceFrames(c.frames); break;
        // Seconds become the nearest number of frames: at an interval of 1/60, 1.5 seconds are 90
        // frames, and 0.005 seconds are 0.3 of a frame, so none. Rounding keeps a quotient just
        // under 90 from losing a frame.
        case Kind::Wait: session.advanceFrames(std::llround(c.seconds / session.frameInterval())); break;
        case Kind::Tap:
            // Both phases are sent with no frame between them. A script that needs the finger held
            // down uses press, frames and release instead.
            session.touch(Session::TouchPhase::Began, c.x, c.y);
            session.touch(Session::TouchPhase::Ended, c.x, c.y);
            break;
        case Kind::Press: session.touch(Session::TouchPhase::Began, c.x, c.y); break;
        case Kind::Move: session.touch(Session::TouchPhase::Moved, c.x, c.y); break;
        case Kind::Release: session.touch(Session::TouchPhase::Ended, c.x, c.y); break;
        case Kind::KeyBack: session.keyBack(); break;
        case Kind::Text: session.typeText(c.text); break;
        case Kind::Background: session.background(); break;
        case Kind::Foreground: session.foreground(); break;
        case Kind::Reply:
            if (!session.reply(c.text, c.body, error)) return fail(c, error);
            break;
        case Kind::Call:
            if (!session.call(c.text, c.body, error)) return fail(c, error);
            break;
        case Kind::Dump:
            if (!engine::Files::writeFile(c.text, dumpScene(session.runningScene(), session.sceneState()), error)) return fail(c, error);
            break;
        case Kind::Screenshot:
            if (!session.screenshot(c.text, error)) return fail(c, error);
            break;
        case Kind::Store:
            if (!engine::Files::writeFile(c.text, dumpStore(), error)) return fail(c, error);
            break;
        case Kind::Journal:
            if (!engine::Files::writeFile(c.text, dumpJournal(), error)) return fail(c, error);
            break;
        case Kind::Quit: return result;
        }
    }
    return result;
}

}  // namespace host
