// The desktop audio backend: background music and effect controls on SDL2_mixer.
// The device opens on the first play and closes on end(); a missing device is logged once
// (until end()) and a missing file each time, and the call does nothing. Depends on Audio (the interface), Files, Log, SDL2_mixer.
#pragma once

#include <string>

#include "engine/platform/Audio.h"

typedef struct _Mix_Music Mix_Music;

namespace engine {

class MixerAudio final : public AudioBackend {
public:
    MixerAudio() = default;
    ~MixerAudio() override;
    MixerAudio(const MixerAudio&) = delete;
    MixerAudio& operator=(const MixerAudio&) = delete;

    void playMusic(const std::string& path, bool loop) override;
    void stopMusic(bool releaseData) override;
    void pauseMusic() override;
    void resumeMusic() override;
    void setMusicVolume(float volume) override;
    void setEffectsVolume(float volume) override;
    void pauseEffects() override;
    void resumeEffects() override;
    void end() override;

    bool deviceOpen() const { return open_; }
    bool musicLoaded() const { return music_ != nullptr; }

private:
    bool openDevice();
    void freeMusic();
    void applyVolumes() const;

    bool open_ = false;
    bool unavailable_ = false;  // the last open failed; cleared by end()
    Mix_Music* music_ = nullptr;
    std::string musicPath_;   // the resolved file music_ was loaded from
    float musicVolume_ = 1.0f;
    float effectsVolume_ = 1.0f;
};

}  // namespace engine
