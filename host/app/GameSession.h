// One run of the desktop program: the engine's platforms wired to this machine (a window or
// an offscreen canvas, the mixer or silence, the settings store in the data directory), the
// Java-part stand-in of the chosen mode (with the embedded online service when the desktop
// one has no service configured), and the game launched through its app-init hook.
// Scripts and the window loop drive it. Depends on the engine, the SDL backend, host/jni,
// DesktopBridge, EmbeddedService and the script runner's Session.
#pragma once

#include <memory>
#include <string>

#include "host/cli/Options.h"
#include "host/jni/JavaPart.h"
#include "host/script/Runner.h"

struct SDL_Window;

namespace engine {
class SdlBackend;
struct WindowOptions;
}  // namespace engine

namespace host {

class DataDir;
class DesktopBridge;
class Autoplay;
class EmbeddedService;

class GameSession final : public Session {
public:
    // Everything up to and including the game's launch; null with the reason in error.
    static std::unique_ptr<GameSession> open(const Options& options, const std::string& programPath,
                                             std::string& error);
    ~GameSession() override;

    // The interactive loop: events, frames paced to the interval, drawing; until the window
    // closes or the game ends.
    int runWindow();
    // One turn of an interactive loop that something else paces (the browser's animation
    // frames): the waiting events, then that many frames and the drawing.
    enum class Turn { drawn, idle, stop };
    Turn turn(long long frames);
    // Headless without a script: frames as fast as they run, until the game ends.
    int runHeadless();
    // The window frames are shown in (made again when the graphics were reset); null headless.
    SDL_Window* window() const;

    // Session
    void advanceFrames(long long count) override;
    double frameInterval() const override;
    void touch(TouchPhase phase, float x, float y) override;
    void keyBack() override;
    void typeText(const std::string& text) override;
    void background() override;
    void foreground() override;
    bool reply(const std::string& tag, const std::string& body, std::string& error) override;
    bool call(const std::string& name, const std::string& jsonArgs, std::string& error) override;
    bool screenshot(const std::string& path, std::string& error) override;
    const engine::Node* runningScene() const override;
    SceneState sceneState() const override;
    bool ended() const override;

private:
    explicit GameSession(const Options& options);
    bool start(const std::string& programPath, std::string& error);
    engine::WindowOptions windowOptions(const std::string& assetRoot) const;
    void frame();
    // A frame of a script or of a headless run, not paced by the window.
    void unpacedFrame();

    Options options_;
    // Held from before the store opens to after it closes.
    std::unique_ptr<DataDir> dataDir_;
    std::unique_ptr<engine::SdlBackend> backend_;
    JavaPart javaPart_;
#ifndef __EMSCRIPTEN__
    // Declared before the bridge so that it stops after the bridge's HTTP client has gone.
    std::unique_ptr<EmbeddedService> embedded_;
#endif
    std::unique_ptr<DesktopBridge> desktop_;
    std::unique_ptr<Autoplay> autoplay_;
};

}  // namespace host
