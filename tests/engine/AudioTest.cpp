// The audio front end: what it journals, what reaches the backend, and the state it keeps.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/platform/Audio.h"
#include "engine/platform/Files.h"
#include "engine/platform/Journal.h"

namespace engine {
namespace {

// Writes down every call as "op arg…".
class RecordingBackend final : public AudioBackend {
public:
    explicit RecordingBackend(std::vector<std::string>& calls) : calls_(calls) {}
    void playMusic(const std::string& path, bool loop) override { add("play " + path + (loop ? " loop" : " once")); }
    // The flag becomes part of the text, so a stop that releases the data cannot pass for one that
    // does not.
    void stopMusic(bool releaseData) override { add(releaseData ? "stop release" : "stop"); }
    void pauseMusic() override { add("pause"); }
    void resumeMusic() override { add("resume"); }
    void setMusicVolume(float volume) override { add("music " + std::to_string(volume)); }
    // std::to_string writes six decimals, so 1.0 is recorded as "effects 1.000000", unlike the
    // journal's shorter "1".
    void setEffectsVolume(float volume) override { add("effects " + std::to_string(volume)); }
    void pauseEffects() override { add("pauseEffects"); }
    void resumeEffects() override { add("resumeEffects"); }
    void end() override { add("end"); }

private:
    void add(std::string call) { calls_.push_back(std::move(call)); }
    // The list belongs to the test, which can go on reading it after the backend itself has been
    // handed over to Audio. It must outlive the backend.
    std::vector<std::string>& calls_;
};

// Audio, Files and Journal are single instances that outlive each test, so SetUp gives them a
// known state and TearDown puts the paths, the backend and the journal back. The volumes are not
// reset; a test that checks them sets them first.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With this root and the search path "engine", the name "AudioTest.cpp" resolves to a file
        // that exists, as playing needs.
        Files::instance().setAssetRoot(ZORBOLT_TEST_DIR);
        Files::instance().setSearchPaths({"engine"});
        audio.setBackend(std::make_unique<RecordingBackend>(calls));
        // Attaching a backend already sends it the two volumes; they are dropped here so that a
        // test sees only the calls it caused.
        calls.clear();
        Journal::instance().clear();
        Journal::instance().setEnabled(true);
    }
    void TearDown() override {
        // The backend writes into calls, which goes away with the fixture while Audio lives on, so
        // it is detached first.
        audio.setBackend(nullptr);
        Files::instance().setSearchPaths({});
        Files::instance().setAssetRoot(".");
        Journal::instance().setEnabled(false);
        Journal::instance().clear();
    }
    // The journal lines without their "t" and "frame".
    std::vector<std::string> journaled() const {
        std::vector<std::string> out;
        // The time differs from run to run, so everything before "kind" is cut and the opening
        // brace put back. Each line must have that key: without it find gives npos and substr
        // throws.
        for (const auto& line : Journal::instance().lines()) out.push_back("{" + line.substr(line.find("\"kind\"")));
        return out;
    }

    // A reference to the one instance, so the music state a test leaves behind is what the next
    // one starts with.
    Audio& audio = Audio::instance();
    std::vector<std::string> calls;
};

// Compares both records in full and in order. The journal has the file name as the game asked for
// it, the backend the full path it resolved to; stopping without an argument counts as not
// releasing the data.
TEST_F(AudioTest, EveryCallIsJournaledAndForwarded) {
    // This very file stands in for a music file: any existing file resolves.
    audio.playBackgroundMusic("AudioTest.cpp", true);
    audio.setBackgroundMusicVolume(0.1f);
    audio.setEffectsVolume(1.0f);
    audio.pauseBackgroundMusic();
    audio.resumeBackgroundMusic();
    audio.pauseAllEffects();
    audio.resumeAllEffects();
    audio.stopBackgroundMusic();
    audio.end();
    EXPECT_EQ(journaled(), (std::vector<std::string>{
                               R"({"kind":"audio","op":"playMusic","args":["AudioTest.cpp",true]})",
                               R"({"kind":"audio","op":"musicVolume","args":[0.1]})",
                               R"({"kind":"audio","op":"effectsVolume","args":[1]})",
                               R"({"kind":"audio","op":"pauseMusic","args":[]})",
                               R"({"kind":"audio","op":"resumeMusic","args":[]})",
                               R"({"kind":"audio","op":"pauseEffects","args":[]})",
                               R"({"kind":"audio","op":"resumeEffects","args":[]})",
                               R"({"kind":"audio","op":"stopMusic","args":[false]})",
                               R"({"kind":"audio","op":"end","args":[]})",
                           }));
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "play " + Files::instance().fullPathFor("AudioTest.cpp") + " loop", "music 0.100000",
                         "effects 1.000000", "pause", "resume", "pauseEffects", "resumeEffects", "stop", "end"}));
}

// The recording backend plays nothing, so musicPlaying can only come from what the front end
// itself remembers of the calls.
TEST_F(AudioTest, KeepsTheMusicStateAndVolumes) {
    audio.playBackgroundMusic("AudioTest.cpp", false);
    EXPECT_TRUE(audio.musicPlaying());
    audio.pauseBackgroundMusic();
    EXPECT_FALSE(audio.musicPlaying());
    audio.resumeBackgroundMusic();
    EXPECT_TRUE(audio.musicPlaying());
    audio.end();
    EXPECT_FALSE(audio.musicPlaying());
    audio.resumeBackgroundMusic();  // nothing to resume after the device was shut
    EXPECT_FALSE(audio.musicPlaying());

    // Volumes are held to 0..1: 1.5 becomes 1 and -1 becomes 0. NaN compares false with every
    // number, so it can slip through a plain range check and needs its own case; it becomes 0.
    const struct {
        float asked, kept;
    } volumes[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& v : volumes) {
        audio.setBackgroundMusicVolume(v.asked);
        audio.setEffectsVolume(v.asked);
        EXPECT_EQ(audio.musicVolume(), v.kept);
        EXPECT_EQ(audio.effectsVolume(), v.kept);
    }
    // A new backend starts at the volumes the game set.
    audio.setBackgroundMusicVolume(0.5f);
    audio.setEffectsVolume(0.75f);
    // Clears what the old backend was told, so the list compared below holds only what setBackend
    // sends to the new one: music first, then effects.
    calls.clear();
    audio.setBackend(std::make_unique<RecordingBackend>(calls));
    EXPECT_EQ(calls, (std::vector<std::string>{"music 0.500000", "effects 0.750000"}));
}

TEST_F(AudioTest, AMissingMusicFileIsJournaledAndLoggedButNotPlayed) {
    audio.playBackgroundMusic("sfx/none.mp3", true);
    EXPECT_FALSE(audio.musicPlaying());
    // The backend is not called at all, not even with an unresolved path.
    EXPECT_TRUE(calls.empty());
    const auto lines = journaled();
    // The request is journaled before the file is found missing, and the log message follows as a
    // second line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"kind":"audio","op":"playMusic","args":["sfx/none.mp3",true]})");
    // Only the start of the log entry is looked for, so the wording of the message may change
    // without breaking this test.
    EXPECT_NE(lines[1].find(R"("kind":"log","prio":5,"tag":"Audio")"), std::string::npos);
}

}  // namespace
}  // namespace engine
