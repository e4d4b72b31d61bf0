// Runs a parsed script against a running game session, command by command. The session
// is whatever drives the engine (the desktop program, or a test); the runner only sequences.
// Depends on Script and Dump.
#pragma once

#include <string>

#include "host/script/Dump.h"
#include "host/script/Script.h"

namespace engine { class Node; }

namespace host {

class Session {
public:
    virtual ~Session() = default;
    virtual void advanceFrames(long long count) = 0;
    virtual double frameInterval() const = 0;
    enum class TouchPhase { Began, Moved, Ended };
    virtual void touch(TouchPhase phase, float x, float y) = 0;
    virtual void keyBack() = 0;
    virtual void typeText(const std::string& text) = 0;
    virtual void background() = 0;
    virtual void foreground() = 0;
    // The Java part's callbacks; false with the reason in error when they cannot be made.
    virtual bool reply(const std::string& tag, const std::string& body, std::string& error) = 0;
    virtual bool call(const std::string& name, const std::string& jsonArgs, std::string& error) = 0;
    virtual bool screenshot(const std::string& path, std::string& error) = 0;
    virtual const engine::Node* runningScene() const = 0;
    virtual SceneState sceneState() const = 0;
    // The game asked to end (the application's end).
    virtual bool ended() const = 0;
};

struct RunResult {
    int exitCode = 0;       // 0 ran to its end (or the game ended); 1 a command failed
    std::string error;      // "FILE:LINE: reason" for a failed command
};

RunResult runScript(const Script& script, const std::string& fileName, Session& session);

}  // namespace host
