// The audio front end: journals each call as it was asked, keeps the volumes and the music
// state, resolves the music file and hands the call to the backend.
#include "engine/platform/Audio.h"

#include <initializer_list>

#include "engine/platform/Files.h"
#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

// Headless runs and tests: every call is accepted and nothing sounds.
class SilentBackend final : public AudioBackend {
public:
    void playMusic(const std::string&, bool) override {}
    void stopMusic(bool) override {}
    void pauseMusic() override {}
    void resumeMusic() override {}
    void setMusicVolume(float) override {}
    void setEffectsVolume(float) override {}
    void pauseEffects() override {}
    void resumeEffects() override {}
    void end() override {}
};

// args holds already serialised JSON values.
void journal(std::string_view op, std::initializer_list<std::string> args = {}) {
    std::string list = "[";
    for (const auto& arg : args) {
        if (list.size() > 1) list += ',';
        list += arg;
    }
    list += ']';
    JournalEntry("audio").set("op", op).setRaw("args", list).commit();
}

std::string flag(bool value) { return value ? "true" : "false"; }

// Volumes outside 0..1 (or NaN) are taken as the nearest sensible one.
float clampVolume(float volume) {
    if (!(volume > 0.0f)) return 0.0f;
    return volume > 1.0f ? 1.0f : volume;
}

}  // namespace

Audio& Audio::instance() {
    static Audio audio;
    return audio;
}

// The journal is touched first so that it outlives the audio engine, whose backend may log on its way out.
Audio::Audio() : backend_((static_cast<void>(Journal::instance()), std::make_unique<SilentBackend>())) {}

void Audio::setBackend(std::unique_ptr<AudioBackend> backend) {
    backend_ = backend ? std::move(backend) : std::make_unique<SilentBackend>();
    // A new device starts at the volumes the game has set, and with no music.
    backend_->setMusicVolume(musicVolume_);
    backend_->setEffectsVolume(effectsVolume_);
    playing_ = false;
    paused_ = false;
}

void Audio::playBackgroundMusic(const std::string& file, bool loop) {
    journal("playMusic", {Journal::quote(file), flag(loop)});
    const std::string path = Files::instance().fullPathFor(file);
    if (path.empty()) {
        log(LogPriority::Warn, "Audio", "music file not found: " + file);
        return;
    }
    backend_->playMusic(path, loop);
    playing_ = true;
    paused_ = false;
}

void Audio::stopBackgroundMusic(bool releaseData) {
    journal("stopMusic", {flag(releaseData)});
    backend_->stopMusic(releaseData);
    playing_ = false;
    paused_ = false;
}

void Audio::pauseBackgroundMusic() {
    journal("pauseMusic");
    backend_->pauseMusic();
    paused_ = playing_;
}

void Audio::resumeBackgroundMusic() {
    journal("resumeMusic");
    backend_->resumeMusic();
    paused_ = false;
}

void Audio::setBackgroundMusicVolume(float volume) {
    journal("musicVolume", {Journal::number(volume)});
    musicVolume_ = clampVolume(volume);
    backend_->setMusicVolume(musicVolume_);
}

void Audio::setEffectsVolume(float volume) {
    journal("effectsVolume", {Journal::number(volume)});
    effectsVolume_ = clampVolume(volume);
    backend_->setEffectsVolume(effectsVolume_);
}

void Audio::pauseAllEffects() {
    journal("pauseEffects");
    backend_->pauseEffects();
}

void Audio::resumeAllEffects() {
    journal("resumeEffects");
    backend_->resumeEffects();
}

void Audio::end() {
    journal("end");
    backend_->end();
    playing_ = false;
    paused_ = false;
}

}  // namespace engine
