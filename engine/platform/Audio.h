// The audio engine: background music and sound-effect controls. Every call is journaled,
// then handed to a backend (SDL_mixer on the desktop, a silent one headless or in tests).
// Depends on Journal.
#pragma once

#include <memory>
#include <string>

namespace engine {

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void playMusic(const std::string& path, bool loop) = 0;
    virtual void stopMusic(bool releaseData) = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual void setMusicVolume(float volume) = 0;
    virtual void setEffectsVolume(float volume) = 0;
    virtual void pauseEffects() = 0;
    virtual void resumeEffects() = 0;
    // Shuts the device down; a later playMusic opens it again.
    virtual void end() = 0;
};

class Audio {
public:
    static Audio& instance();

    // Installs the backend; null restores the silent one.
    void setBackend(std::unique_ptr<AudioBackend> backend);

    // file is a resource name, looked up through the search paths.
    void playBackgroundMusic(const std::string& file, bool loop);
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void setBackgroundMusicVolume(float volume);
    void setEffectsVolume(float volume);
    void pauseAllEffects();
    void resumeAllEffects();
    void end();

    float musicVolume() const { return musicVolume_; }
    float effectsVolume() const { return effectsVolume_; }
    bool musicPlaying() const { return playing_ && !paused_; }

private:
    Audio();
    std::unique_ptr<AudioBackend> backend_;
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
    bool playing_ = false;
    bool paused_ = false;
};

}  // namespace engine
