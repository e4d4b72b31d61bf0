// SDL2_mixer behind the audio engine's backend interface.
#include "engine/backend/sdl/MixerAudio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

#include "engine/platform/Files.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

constexpr const char* kTag = "Audio";

int mixerVolume(float volume) {
    return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

#ifndef __EMSCRIPTEN__
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes every failed lookup of a card straight to standard error, eight lines and more
// on a machine without sound; the failure SDL reports afterwards is the one line we log.
// libasound is reached at run time, as SDL reaches it, so a build needs no ALSA headers.
void quietenAlsa() {
    static const bool done = [] {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
        if (alsa == nullptr) return true;
        if (auto* setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
            setHandler(&ignoreAlsaError);
        return true;  // the library stays loaded: the handler must outlive every SDL call
    }();
    (void)done;
}

#endif

}  // namespace

MixerAudio::~MixerAudio() { end(); }

bool MixerAudio::openDevice() {
    if (open_) return true;
    // One failure is reported; the device is tried again only after end(), when sound comes back on.
    if (unavailable_) return false;
#ifndef __EMSCRIPTEN__  // the browser's sound is Web Audio, with no ALSA to quieten
    quietenAlsa();
#endif
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        logf(LogPriority::Warn, kTag, "no sound device, playing silently: %s", SDL_GetError());
        unavailable_ = true;
        return false;
    }
    // Without the mp3 decoder the music cannot load, but effects and the device still work.
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0)
        logf(LogPriority::Warn, kTag, "mp3 support missing: %s", Mix_GetError());
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        logf(LogPriority::Warn, kTag, "no sound device, playing silently: %s", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        unavailable_ = true;
        return false;
    }
    open_ = true;
    applyVolumes();
    return true;
}

void MixerAudio::applyVolumes() const {
    if (!open_) return;
    Mix_VolumeMusic(mixerVolume(musicVolume_));
    Mix_Volume(-1, mixerVolume(effectsVolume_));
}

void MixerAudio::freeMusic() {
    if (!music_) return;
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
    musicPath_.clear();
}

void MixerAudio::playMusic(const std::string& path, bool loop) {
    if (!openDevice()) return;
    const std::string full = Files::instance().fullPathFor(path);
    if (full.empty()) {
        logf(LogPriority::Warn, kTag, "music file not found: %s", path.c_str());
        return;
    }
    if (!music_ || musicPath_ != full) {
        freeMusic();
        music_ = Mix_LoadMUS(full.c_str());
        if (!music_) {
            logf(LogPriority::Warn, kTag, "cannot load music %s: %s", full.c_str(), Mix_GetError());
            return;
        }
        musicPath_ = full;
    }
    if (Mix_PlayMusic(music_, loop ? -1 : 0) != 0)
        logf(LogPriority::Warn, kTag, "cannot play music %s: %s", full.c_str(), Mix_GetError());
}

void MixerAudio::stopMusic(bool releaseData) {
    if (!open_) return;
    if (releaseData) {
        freeMusic();
    } else {
        Mix_HaltMusic();
    }
}

void MixerAudio::pauseMusic() {
    if (open_) Mix_PauseMusic();
}

void MixerAudio::resumeMusic() {
    if (open_) Mix_ResumeMusic();
}

void MixerAudio::setMusicVolume(float volume) {
    musicVolume_ = std::clamp(volume, 0.0f, 1.0f);
    applyVolumes();
}

void MixerAudio::setEffectsVolume(float volume) {
    effectsVolume_ = std::clamp(volume, 0.0f, 1.0f);
    applyVolumes();
}

void MixerAudio::pauseEffects() {
    if (open_) Mix_Pause(-1);
}

void MixerAudio::resumeEffects() {
    if (open_) Mix_Resume(-1);
}

void MixerAudio::end() {
    unavailable_ = false;
    if (!open_) return;
    freeMusic();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
}

}  // namespace engine
