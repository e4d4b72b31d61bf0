// The desktop program's session: set-up, the frame, drawing and the script's inputs.
#include "host/app/GameSession.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/app/Application.h"
#include "engine/app/Director.h"
#include "engine/app/Driver.h"
#include "engine/app/View.h"
#include "engine/backend/sdl/SdlBackend.h"
#include "engine/backend/sdl/WindowState.h"
#include "engine/input/EventDispatcher.h"
#include "engine/platform/Files.h"
#include "engine/platform/Jni.h"
#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "engine/widgets/EditBox.h"
#include "game/shell/AppInit.h"
#include "game/shell/GameConfig.h"
#include "host/app/AssetRoot.h"
#include "host/app/Autoplay.h"
#include "host/app/DataDir.h"
#include "host/app/DesktopBridge.h"
#include "host/app/Interrupts.h"
#ifndef __EMSCRIPTEN__
#include "host/desktop/EmbeddedService.h"
#endif

namespace host {
namespace {

std::string windowStatePath(const std::string& dataDir) { return (std::filesystem::path(dataDir) / "window.txt").string(); }

using engine::Director;

// The more-games list says it on the desktop, where the games' pages open in the browser (in
// the browser's edition they open in a new tab of its own).
#ifdef __EMSCRIPTEN__
constexpr const char* kLinkNote = "";
#else
constexpr const char* kLinkNote = "On this computer, a game's page opens in your web browser";
#endif

// The desktop entry's name (com.kelto.Zorbolt.desktop) and the icon's in the theme.
constexpr const char* kDesktopId = "com.kelto.Zorbolt";

// "https://scores.example.org:8443/api" -> "scores.example.org:8443"
std::string hostOf(const std::string& url) {
    std::size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    return url.substr(start, url.find('/', start) - start);
}

}  // namespace

// The window as the last launch left it, named and pictured as the desktop entry is, so that
// docks tie it to its launcher.
engine::WindowOptions GameSession::windowOptions(const std::string& assetRoot) const {
    engine::WindowOptions defaults;
    defaults.windowClass = kDesktopId;
    defaults.iconPath = (std::filesystem::path(assetRoot) / "icons" / "zorbolt-128.png").string();
    return engine::loadWindowState(windowStatePath(options_.dataDir), defaults);
}

GameSession::GameSession(const Options& options) : options_(options) {}

GameSession::~GameSession() {
    if (autoplay_) autoplay_->tellRunningHeight();
    // The game's scenes go before the platforms they draw and play through.
    autoplay_.reset();
    Director::instance().reset();
    zorbolt_app_shutdown();
    // The next launch opens the window where, as large and as full-screen as this one ended.
    if (backend_ && backend_->isWindow())
        engine::saveWindowState(windowStatePath(options_.dataDir), backend_->display().windowState());
    backend_.reset();
    engine::SettingsStore::instance().close();
}

std::unique_ptr<GameSession> GameSession::open(const Options& options, const std::string& programPath,
                                               std::string& error) {
    std::unique_ptr<GameSession> session(new GameSession(options));
    if (!session->start(programPath, error)) return nullptr;
    return session;
}

bool GameSession::start(const std::string& programPath, std::string& error) {
    namespace fs = std::filesystem;
    const std::string root = findAssetRoot(programPath);
    if (root.empty()) {
        error = "cannot find the game's assets (set ZORBOLT_ASSETS to the assets folder)";
        return false;
    }
    engine::Files::instance().setAssetRoot(root);

    dataDir_ = DataDir::claim(options_.dataDir, error);
    if (!dataDir_) return false;
    engine::SettingsStore::instance().open((fs::path(options_.dataDir) / "zorbolt.db").string());

    engine::Journal::instance().setEnabled(!options_.scriptPath.empty());
    engine::logf(engine::LogPriority::Info, "main", "assets from %s", root.c_str());
    const auto seed = options_.seed.value_or(static_cast<std::uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    engine::Random::instance().seed(seed);

    // The platform has its view before the game launches, as a phone's glue does; a window
    // sets its frame size to the window's.
    Director::instance().setView(engine::View::create("Zorbolt", engine::Display::kDesignSize));
    backend_ = options_.headless ? engine::SdlBackend::openHeadless() : engine::SdlBackend::openWindow(windowOptions(root));
    if (!backend_) {
        error = options_.headless ? "cannot make the offscreen canvas"
                                  : "no usable display: cannot open a window (start it in a desktop session, "
                                    "or run it with --headless)";
        return false;
    }

    auto layers = DesktopConfig::standardLayers(root, options_.dataDir);
    if (!options_.configPath.empty()) layers.emplace_back(options_.configPath);
    DesktopConfig config = DesktopConfig::load(layers);
    // With no service configured, the desktop Java part brings its own; scripts that answer the
    // requests themselves (record) and runs without a Java part (none) never start one.
#ifndef __EMSCRIPTEN__  // the browser's page always names the service that served it
    if (options_.bridge == BridgeMode::Desktop && config.service.baseUrl.empty()) {
        std::string why;
        embedded_ = EmbeddedService::start(fs::path(options_.dataDir) / "service", why);
        if (embedded_) embedded_->configure(config);
        else
            engine::logf(engine::LogPriority::Warn, "desktop", "the embedded online service did not start: %s",
                         why.c_str());
    }
#endif
    // The key that seals the stored account credential lives apart from the store; only the
    // desktop Java part frames requests for a service, and it opens the social page in the
    // browser only when one is configured (a recording or absent Java part takes the call as a
    // phone's would).
    const bool desktop = options_.bridge == BridgeMode::Desktop;
    configureGame({.sealKeyFile = (fs::path(options_.dataDir) / "pwd.key").string(),
                   .modulus = config.keyModulus,
                   .delement = config.keyDelement,
                   .serviceHost = desktop ? hostOf(config.service.baseUrl) : std::string(),
                   .serviceCredential = desktop ? config.service.credential : std::string(),
                   .socialPage = !desktop || !config.links.socialUrl.empty(),
                   .linkNote = kLinkNote});
    if (desktop && (config.keyModulus.empty() || config.keyDelement.empty()))
        engine::log(engine::LogPriority::Warn, "desktop",
                    "account login and sign-up will fail: key.modulus and key.delement are not configured");

    switch (options_.bridge) {
    case BridgeMode::Record: javaPart_.installRecord({options_.consent, options_.dataDir}); break;
    case BridgeMode::None: javaPart_.installNone(); break;
    case BridgeMode::Desktop:
        desktop_ = std::make_unique<DesktopBridge>(javaPart_, std::move(config), options_.dataDir);
        break;
    }

    JNIEnv* env = nullptr;
    if (JavaVM* vm = engine::Jni::vm()) vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    zorbolt_app_init(env);
    engine::Application* app = engine::Application::instance();
    if (!app || !app->launch()) {
        error = "the game did not launch";
        return false;
    }
    if (options_.autoplay) autoplay_ = std::make_unique<Autoplay>();
    return true;
}

void GameSession::frame() {
    if (desktop_) desktop_->poll();
#ifndef __EMSCRIPTEN__
    if (embedded_) embedded_->deliverLog();
#endif
    if (autoplay_) autoplay_->step();
    engine::driver::advance(1);
}

GameSession::Turn GameSession::turn(long long frames) {
    engine::PumpResult events = backend_->pumpEvents();
    for (engine::AppEvent e : events.appEvents) {
        if (e == engine::AppEvent::Background) background(); else foreground();
    }
    if (events.quitRequested || ended()) return Turn::stop;
    // In the background nothing advances and nothing is drawn.
    if (!Director::instance().isAnimating()) return Turn::idle;
    for (long long i = 0; i < frames && !ended(); ++i) frame();
    if (ended()) return Turn::stop;
    backend_->presentFrame();
    return Turn::drawn;
}

int GameSession::runWindow() {
    for (Turn last = Turn::drawn; last != Turn::stop; last = turn(1)) {
        if (last == Turn::idle) SDL_WaitEventTimeout(nullptr, 100);
    }
    return 0;
}

int GameSession::runHeadless() {
    // Nothing else ends such a run, so Ctrl+C (or a SIGTERM) ends it as the game's own end does:
    // the loop stops, the session closes and the store is saved. SDL catches neither signal here,
    // having no video running. (The program catches them already while the session opens.)
    const Interrupts interrupts;
    while (!ended() && !Interrupts::caught()) unpacedFrame();
    if (Interrupts::caught()) engine::log(engine::LogPriority::Info, "main", "interrupted: closing");
    return 0;
}

void GameSession::advanceFrames(long long count) {
    for (long long i = 0; i < count && !ended(); ++i) unpacedFrame();
}

void GameSession::unpacedFrame() {
    // Frames that run as fast as they can outrun any network: while an exchange is out, each
    // takes at least its real interval, so that a script's waits give the service that time.
    if (desktop_ && desktop_->pendingRequests() > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(frameInterval()));
    frame();
}

double GameSession::frameInterval() const { return Director::instance().animationInterval(); }

void GameSession::touch(TouchPhase phase, float x, float y) {
    const engine::Vec2 point(x, y);
    switch (phase) {
    case TouchPhase::Began: engine::driver::touchBegin(point); break;
    case TouchPhase::Moved: engine::driver::touchMove(point); break;
    case TouchPhase::Ended: engine::driver::touchEnd(point); break;
    }
}

void GameSession::keyBack() {
    engine::driver::keyDown(engine::kKeyBack);
    engine::driver::keyUp(engine::kKeyBack);
}

void GameSession::typeText(const std::string& text) {
    if (engine::EditBox* box = engine::EditBox::focused()) {
        box->typeText(text);
    } else {
        engine::log(engine::LogPriority::Warn, "script", "text typed with no edit box focused");
    }
}

void GameSession::background() {
    if (auto* app = engine::Application::instance()) app->enterBackground();
}

void GameSession::foreground() {
    if (auto* app = engine::Application::instance()) app->enterForeground();
}

bool GameSession::reply(const std::string& tag, const std::string& body, std::string& error) {
    if (options_.bridge != BridgeMode::Record) {
        error = "reply needs --bridge record";
        return false;
    }
    return javaPart_.reply(tag, body, error);
}

bool GameSession::call(const std::string& name, const std::string& jsonArgs, std::string& error) {
    if (options_.bridge != BridgeMode::Record) {
        error = "call needs --bridge record";
        return false;
    }
    return javaPart_.callNative(name, jsonArgs, error);
}

bool GameSession::screenshot(const std::string& path, std::string& error) {
    return backend_->screenshot(path, error);
}

SDL_Window* GameSession::window() const { return backend_->display().window(); }

const engine::Node* GameSession::runningScene() const { return Director::instance().runningScene(); }

SceneState GameSession::sceneState() const {
    const Director& d = Director::instance();
    return {d.frameCount(), d.time(), static_cast<int>(d.stackDepth()), d.transition() != nullptr};
}

bool GameSession::ended() const { return Director::instance().hasEnded(); }

}  // namespace host
