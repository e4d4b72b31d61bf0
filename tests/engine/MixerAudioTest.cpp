// The SDL_mixer audio backend on the dummy audio driver: music plays, pauses, resumes,
// stops; end closes the device and the next play opens it again; missing files and
// calls before any play are harmless.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/backend/sdl/MixerAudio.h"

namespace {

const std::string kTone = std::string(ZORBOLT_TEST_DIR) + "/engine/fixtures/audio_tone.mp3";

class MixerAudioTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    engine::MixerAudio audio;
};

TEST_F(MixerAudioTest, PlaysPausesResumesAndStopsMusic) {
    audio.setMusicVolume(0.5f);
    audio.playMusic(kTone, true);
    ASSERT_TRUE(audio.deviceOpen());
    ASSERT_TRUE(audio.musicLoaded());
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2);

    audio.pauseMusic();
    EXPECT_EQ(Mix_PausedMusic(), 1);
    audio.resumeMusic();
    EXPECT_EQ(Mix_PausedMusic(), 0);

    audio.setMusicVolume(0.1f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 13);
    audio.setEffectsVolume(2.0f);  // clamped
    EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME);
    audio.pauseEffects();
    audio.resumeEffects();

    audio.stopMusic(false);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_TRUE(audio.musicLoaded());
    audio.stopMusic(true);
    EXPECT_FALSE(audio.musicLoaded());
}

TEST_F(MixerAudioTest, EndClosesTheDeviceAndTheNextPlayReopensIt) {
    audio.playMusic(kTone, true);
    ASSERT_TRUE(audio.deviceOpen());
    audio.end();
    EXPECT_FALSE(audio.deviceOpen());
    EXPECT_FALSE(audio.musicLoaded());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // Controls between end and the next play do nothing and do not open the device.
    audio.pauseMusic();
    audio.resumeMusic();
    audio.stopMusic(true);
    audio.setMusicVolume(0.25f);
    EXPECT_FALSE(audio.deviceOpen());

    audio.playMusic(kTone, true);
    EXPECT_TRUE(audio.deviceOpen());
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    // The volume set while closed is the one the reopened device plays at.
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 4);
}

TEST_F(MixerAudioTest, MissingOrBrokenMusicIsLoggedNotFatal) {
    audio.playMusic("no/such/music.mp3", true);
    EXPECT_FALSE(audio.musicLoaded());
    audio.playMusic(std::string(ZORBOLT_TEST_DIR) + "/engine/MixerAudioTest.cpp", true);
    EXPECT_FALSE(audio.musicLoaded());
    audio.resumeMusic();
    audio.stopMusic(false);
    audio.end();
    audio.end();
}

TEST_F(MixerAudioTest, NoDeviceIsLoggedNotFatal) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    audio.playMusic(kTone, true);
    EXPECT_FALSE(audio.deviceOpen());
    audio.pauseMusic();
    audio.end();
}

// What the calls in between write to standard error, as lines.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
        std::fflush(stderr);
        dup2(fileno(file_), 2);
    }
    ~StderrCapture() {
        if (saved_ >= 0) restore();
        std::fclose(file_);
    }
    std::vector<std::string> lines() {
        restore();
        std::rewind(file_);
        std::vector<std::string> out;
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, file_)) out.emplace_back(buffer);
        return out;
    }

private:
    void restore() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_;
};

// An ALSA device that does not exist makes libasound write its own lines wherever SDL tries it;
// the player should see one line of ours, once, however often the game asks for music.
TEST_F(MixerAudioTest, NoSoundDeviceIsOneLineOfOursUntilSoundComesBackOn) {
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "no-such-pcm", 1);
    std::vector<std::string> lines;
    {
        StderrCapture capture;
        audio.playMusic(kTone, true);
        audio.playMusic(kTone, true);
        audio.setMusicVolume(0.5f);
        lines = capture.lines();
    }
    ASSERT_EQ(lines.size(), 1u) << lines.front();
    EXPECT_TRUE(lines[0].starts_with("W/Audio: no sound device, playing silently")) << lines[0];
    EXPECT_FALSE(audio.deviceOpen());

    // Sound switched off and on again tries the device once more.
    {
        StderrCapture capture;
        audio.end();
        audio.playMusic(kTone, true);
        lines = capture.lines();
    }
    EXPECT_EQ(lines.size(), 1u);
    unsetenv("AUDIODEV");
}

}  // namespace
