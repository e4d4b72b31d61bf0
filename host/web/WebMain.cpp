// The browser edition's program: the desktop program's session in a page, driven by the
// browser's animation frames at real time. The page (page/zorbolt-page.js) mounts the data
// folder from IndexedDB and writes the service's settings before this starts.
#include <SDL2/SDL.h>
#include <emscripten.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/app/Director.h"
#include "engine/platform/Log.h"
#include "engine/platform/SettingsStore.h"
#include "engine/widgets/EditBox.h"
#include "host/app/GameSession.h"
#include "host/cli/Options.h"
#include "host/script/Dump.h"
#include "host/web/BrowserPage.h"

namespace host {
namespace {

// Where the page keeps things: the data folder is mounted from IndexedDB, and the page writes
// the service's address, credential and key texts to the settings file.
constexpr const char* kDataDir = "/data";
constexpr const char* kPageSettings = "/run/zorbolt-web.conf";
// After a long pause (a hidden tab, a slow frame) the game goes on from where it was rather
// than racing through the missed time.
constexpr int kMostFramesPerTurn = 4;

class WebApp {
public:
    static WebApp& instance() {
        static WebApp app;
        return app;
    }

    bool start() {
        std::vector<std::string> args{"--data-dir", kDataDir, "--config", kPageSettings};
        for (std::string& word : page::queryOptions()) args.push_back(std::move(word));
        ParsedOptions parsed = parseOptions(args);
        if (!parsed.error.empty()) {
            engine::logf(engine::LogPriority::Warn, "web", "page options ignored: %s", parsed.error.c_str());
            parsed = parseOptions({"--data-dir", kDataDir, "--config", kPageSettings});
        }
        std::string error;
        session_ = GameSession::open(parsed.options, "/zorbolt", error);
        if (!session_) {
            page::showMessage("Zorbolt could not start: " + error);
            return false;
        }
        last_ = emscripten_get_now();
        return true;
    }

    void turn() {
        fitCanvas();
        const double now = emscripten_get_now();
        const double interval = session_->frameInterval();
        owed_ += (now - last_) / 1000.0;
        last_ = now;
        // Animation frames come at the display's rate with some jitter: a frame three quarters
        // due is run now rather than skipped and doubled up on the next.
        long long frames = static_cast<long long>(std::floor(owed_ / interval));
        if (frames == 0 && owed_ > 0.75 * interval) frames = 1;
        owed_ = frames > kMostFramesPerTurn ? 0.0 : std::max(owed_ - static_cast<double>(frames) * interval, -interval);
        frames = std::min<long long>(frames, kMostFramesPerTurn);
        if (frames > 0) {
            const double began = emscripten_get_now();
            if (session_->turn(frames) == GameSession::Turn::stop) {
                stop();
                return;
            }
            turnMs_ = 0.95 * turnMs_ + 0.05 * (emscripten_get_now() - began) / static_cast<double>(frames);
        }
        afterTurn();
    }

    void keyBack() {
        if (session_) session_->keyBack();
    }
    void typeText(const char* text) {
        if (session_ && text) session_->typeText(text);
    }
    // The work of one frame, averaged over the last hundred or so (the page's benchmark).
    double frameMs() const { return turnMs_; }
    std::string dump() const {
        return session_ ? dumpScene(session_->runningScene(), session_->sceneState()) : std::string("null");
    }

private:
    // The page lays the canvas out; SDL's window follows it, at the device's pixel ratio.
    void fitCanvas() {
        int width = 0, height = 0;
        page::canvasSize(width, height);
        SDL_Window* window = session_->window();
        if (!window || width <= 0 || height <= 0) return;
        int shownWidth = 0, shownHeight = 0;
        SDL_GetWindowSize(window, &shownWidth, &shownHeight);
        if (shownWidth != width || shownHeight != height) SDL_SetWindowSize(window, width, height);
    }

    void afterTurn() {
        const auto commits = engine::SettingsStore::instance().commits();
        if (commits != commitsSaved_) {
            commitsSaved_ = commits;
            page::saveDataFolder();
        }
        const bool editing = engine::EditBox::focused() != nullptr;
        if (editing != editing_) {
            editing_ = editing;
            page::showKeyboard(editing);
        }
    }

    void stop() {
        emscripten_cancel_main_loop();
        session_.reset();
        page::saveDataFolder();
        page::showMessage("Zorbolt has ended. Reload the page to play again.");
    }

    std::unique_ptr<GameSession> session_;
    double last_ = 0;
    double owed_ = 0;
    double turnMs_ = 0;
    std::uint64_t commitsSaved_ = 0;
    bool editing_ = false;
};

}  // namespace
}  // namespace host

// The page's inputs that SDL does not carry: the browser's Back, and the phone keyboard's text.
extern "C" {
EMSCRIPTEN_KEEPALIVE void zorbolt_web_back() { host::WebApp::instance().keyBack(); }
EMSCRIPTEN_KEEPALIVE void zorbolt_web_text(const char* utf8) { host::WebApp::instance().typeText(utf8); }
// What the page's tests look at, in the desktop scripts' formats: the running scene's node
// tree and the settings store, as JSON texts the caller frees.
EMSCRIPTEN_KEEPALIVE char* zorbolt_web_dump() { return strdup(host::WebApp::instance().dump().c_str()); }
EMSCRIPTEN_KEEPALIVE char* zorbolt_web_store() { return strdup(host::dumpStore().c_str()); }
// The page got the canvas's WebGL context back after losing it (a reset graphics driver, a
// phone that took it back): empty, so the backend makes its window and renderer again.
EMSCRIPTEN_KEEPALIVE void zorbolt_web_graphics_restored() {
    SDL_Event event{};
    event.type = SDL_RENDER_DEVICE_RESET;
    SDL_PushEvent(&event);
}
EMSCRIPTEN_KEEPALIVE double zorbolt_web_frame_ms() { return host::WebApp::instance().frameMs(); }
// 1: the phone keyboard's backspace, 2: its return key.
EMSCRIPTEN_KEEPALIVE void zorbolt_web_key(int key) {
    engine::EditBox* box = engine::EditBox::focused();
    if (!box) return;
    if (key == 1) box->deleteBackward();
    else if (key == 2) box->pressReturn();
}
}

int main() {
    if (!host::WebApp::instance().start()) return 1;
    // 0: at the browser's animation frames, the display's own rate.
    emscripten_set_main_loop([] { host::WebApp::instance().turn(); }, 0, 0);
    return 0;
}
