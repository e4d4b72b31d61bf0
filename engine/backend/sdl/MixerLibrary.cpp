// SDL2_mixer, opened when the audio engine first opens its device: a headless run plays no
// sound, and the library with its decoders and sound servers takes milliseconds to load. The
// functions below stand in for the ones MixerAudio calls; a new call there needs its line here
// (the link fails until it has one).
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include "engine/platform/LazyLibrary.h"

namespace {

engine::LazyLibrary& mixer() {
    static engine::LazyLibrary library("libSDL2_mixer-2.0.so.0");
    return library;
}

int noDevice() { return SDL_SetError("SDL2_mixer cannot be loaded"); }

}  // namespace

ZORBOLT_LAZY_FUNCTION(mixer(), int, Mix_Init, (int flags), (flags), 0)
ZORBOLT_LAZY_FUNCTION(mixer(), void, Mix_Quit, (), (), void())
ZORBOLT_LAZY_FUNCTION(mixer(), int, Mix_OpenAudio, (int frequency, Uint16 format, int channels, int chunkSize),
                      (frequency, format, channels, chunkSize), noDevice())
ZORBOLT_LAZY_FUNCTION(mixer(), void, Mix_CloseAudio, (), (), void())
ZORBOLT_LAZY_FUNCTION(mixer(), Mix_Music*, Mix_LoadMUS, (const char* file), (file), nullptr)
ZORBOLT_LAZY_FUNCTION(mixer(), void, Mix_FreeMusic, (Mix_Music * music), (music), void())
ZORBOLT_LAZY_FUNCTION(mixer(), int, Mix_PlayMusic, (Mix_Music * music, int loops), (music, loops), -1)
ZORBOLT_LAZY_FUNCTION(mixer(), int, Mix_HaltMusic, (), (), 0)
ZORBOLT_LAZY_FUNCTION(mixer(), void, Mix_PauseMusic, (), (), void())
ZORBOLT_LAZY_FUNCTION(mixer(), void, Mix_ResumeMusic, (), (), void())
ZORBOLT_LAZY_FUNCTION(mixer(), int, Mix_PausedMusic, (), (), 0)
ZORBOLT_LAZY_FUNCTION(mixer(), int, Mix_PlayingMusic, (), (), 0)
ZORBOLT_LAZY_FUNCTION(mixer(), int, Mix_VolumeMusic, (int volume), (volume), 0)
ZORBOLT_LAZY_FUNCTION(mixer(), int, Mix_Volume, (int channel, int volume), (channel, volume), 0)
ZORBOLT_LAZY_FUNCTION(mixer(), void, Mix_Pause, (int channel), (channel), void())
ZORBOLT_LAZY_FUNCTION(mixer(), void, Mix_Resume, (int channel), (channel), void())
