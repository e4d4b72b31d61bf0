// The player record: defaults, store keys and types, load and switch orders as the audio
// engine sees them, restarts, and the credential kept out of the clear.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "engine/platform/Audio.h"
#include "engine/platform/Journal.h"
#include "engine/platform/SettingsStore.h"
#include "game/shell/GameConfig.h"
#include "game/shell/PwdSeal.h"
#include "game/shell/gameData.h"
#include "game/shell/gameSound.h"
#include "game/RecordDir.h"

namespace fs = std::filesystem;

namespace {

// Tests the player record together with the settings store, the key file and the audio engine. A
// test typically changes the record or seeds the store, restarts, then compares the loaded fields,
// the stored values and the audio operations found in the journal. Store, audio engine, journal
// and the gameSound switches are shared by the process, so the fixture clears the journal around
// each test and again before each restart. The record pointer is taken anew from every restart
// instead of being kept across it.
engine::SettingsStore& store() { return engine::SettingsStore::instance(); }

class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no test goes on without a directory for
        // its files.
        ASSERT_FALSE(record_.dir.empty());
        engine::Journal::instance().clear();
        engine::Journal::instance().setEnabled(true);
    }

    void TearDown() override {
        engine::Journal::instance().setEnabled(false);
        engine::Journal::instance().clear();
    }

    // The journal is emptied first, so the audio operations read afterwards are those of this load
    // and not of earlier steps.
    gameData* restart() {
        engine::Journal::instance().clear();
        return record_.restart();
    }

    // Seeds the store as an earlier run left it.
    void seed(const std::function<void()>& writes) {
        writes();
        store().endFrame();
    }

    // Returns the operation names in the order they were journalled, which lets a test compare
    // whole sequences, for example that volumes are set before the music starts.
    static std::vector<std::string> audioOps() {
        std::vector<std::string> ops;
        for (const std::string& line : engine::Journal::instance().lines()) {
            rapidjson::Document entry;
            entry.Parse(line.c_str());
            // The order of the checks matters: RapidJSON asserts when a missing member is indexed,
            // so object and member are tested before the value is read.
            if (entry.IsObject() && entry.HasMember("kind") && entry["kind"] == "audio") ops.emplace_back(entry["op"].GetString());
        }
        return ops;
    }

    // Describes the first playMusic entry only, as the path followed by "loop" or "once", and
    // gives an empty text when no music was started.
    static std::string playMusicArgs() {
        for (const std::string& line : engine::Journal::instance().lines()) {
            rapidjson::Document entry;
            entry.Parse(line.c_str());
            if (entry.IsObject() && entry.HasMember("op") && entry["op"] == "playMusic") {
                const auto& args = entry["args"];
                return std::string(args[0].GetString()) + (args[1].GetBool() ? " loop" : " once");
            }
        }
        return "";
    }

    std::string fileBytes() const {
        std::string all;
        for (const auto& entry : fs::directory_iterator(record_.dir)) {
            // The key file is random bytes and not part of what the store wrote, so it stays out
            // of the search for clear text.
            if (entry.path() == record_.keyPath) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }

    RecordDir record_;
    // A shorthand for the path inside record_. It has to be declared after record_, since members
    // are initialised in order of declaration.
    const fs::path& keyPath_ = record_.keyPath;
};

TEST_F(GameDataTest, FreshInstallLoadsTheDefaults) {
    gameData* data = gameData::getData();
    // Two calls give the same object: there is one record, and a change made through one pointer
    // is seen through the other.
    EXPECT_EQ(data, gameData::getData());
    EXPECT_EQ(data->nGamesPlayed, 0);
    EXPECT_EQ(data->nTheme, 1);
    EXPECT_EQ(data->nBestScore, 0.0f);
    EXPECT_EQ(data->nTotalScore, 0.0f);
    EXPECT_TRUE(data->bSoundEffect && data->bMusicOn && data->bSoundOn);
    EXPECT_EQ(data->fMusicVolume, 0.5f);
    EXPECT_EQ(data->fEffectVolume, 0.5f);
    for (const std::string* text : {&data->pid, &data->uid, &data->pwd, &data->pname, &data->devid, &data->name,
                                    &data->city, &data->country}) {
        EXPECT_EQ(*text, "");
    }
    EXPECT_EQ(data->nSelectedCard, 0);
    // setSound(true), then the music switch on, then the effects switch on.
    EXPECT_EQ(audioOps(), (std::vector<std::string>{"effectsVolume", "musicVolume", "playMusic", "playMusic", "resumeEffects"}));
    EXPECT_EQ(playMusicArgs(), "sfx/bgmusic.mp3 loop");
    EXPECT_FLOAT_EQ(engine::Audio::instance().musicVolume(), 0.5f);
    EXPECT_FLOAT_EQ(engine::Audio::instance().effectsVolume(), 1.0f);
}

// The slider shows the stored volume after a restart, so the music must play at it too.
TEST_F(GameDataTest, StoredMusicVolumeIsPlayedAtRestart) {
    // 0.8 differs from the default of 0.5, so a load that ignored the store would show. 0.0 shows
    // that a stored silence is not mistaken for a missing value.
    for (const float stored : {0.8f, 0.0f}) {
        // The master switch is stored as on, because with it off no music would be started at the
        // stored volume.
        seed([stored] { store().setFloat("musicvol", stored); store().setBool("sound", true); });
        restart();
        EXPECT_FLOAT_EQ(engine::Audio::instance().musicVolume(), stored) << stored;
    }
}

TEST_F(GameDataTest, ClassConstants) {
    EXPECT_TRUE(gameData::bAdSupported);
    EXPECT_EQ(gameData::DownloadMarket, 1);
    EXPECT_EQ(gameData::gameName, "zorbo");
    EXPECT_EQ(gameData::packageID, "com.kelto.zorbo");
    EXPECT_EQ(gameSound::pref, "sfx/");
}

TEST_F(GameDataTest, StoredMusicOffComesBackOnAtRestart) {
    // The stored "off" does not survive a load: music is switched on in the record, in gameSound
    // and in the store itself.
    seed([] { store().setBool("music", false); store().setBool("sound", true); });
    gameData* data = restart();
    EXPECT_TRUE(data->bMusicOn);
    EXPECT_TRUE(gameSound::bMusic);
    // The default passed is the opposite of the expected value, so a missing key fails the check
    // instead of satisfying it. The other switch checks work the same way.
    EXPECT_TRUE(store().getBool("music", false));
    EXPECT_EQ(playMusicArgs(), "sfx/bgmusic.mp3 loop");
}

TEST_F(GameDataTest, EffectsFollowTheMasterSwitchAtRestart) {
    // The stored effects switch is contradicted by the master switch in both halves of this test,
    // and the master wins each time: off becomes on here, on becomes off below.
    seed([] { store().setBool("soundeffect", false); store().setBool("sound", true); });
    gameData* data = restart();
    EXPECT_TRUE(data->bSoundEffect);
    EXPECT_TRUE(store().getBool("soundeffect", false));
    EXPECT_EQ(audioOps().back(), "resumeEffects");

    seed([] { store().setBool("soundeffect", true); store().setBool("sound", false); });
    data = restart();
    EXPECT_FALSE(data->bSoundOn);
    EXPECT_FALSE(data->bSoundEffect);
    // The music switch stays on in the record although nothing is playing, so it alone does not
    // tell whether music can be heard.
    EXPECT_TRUE(data->bMusicOn);
    EXPECT_FALSE(store().getBool("soundeffect", true));
    EXPECT_FALSE(gameSound::bSound);
    // The engine is shut down, no music starts with the master switch off, effects pause.
    EXPECT_EQ(audioOps(), (std::vector<std::string>{"end", "pauseEffects"}));
}

TEST_F(GameDataTest, MasterSwitchOffShutsAudioDownAndOnPlaysAtTheSliderVolume) {
    gameData* data = gameData::getData();
    data->fMusicVolume = 0.8f;  // the options slider
    // Assigning the field changes only the record; the engine has to be told separately, as is
    // done here before the journal is cleared.
    engine::Audio::instance().setBackgroundMusicVolume(0.8f);
    engine::Journal::instance().clear();

    data->setSound(false);
    EXPECT_EQ(audioOps(), std::vector<std::string>{"end"});
    EXPECT_FALSE(store().getBool("sound", true));
    EXPECT_FALSE(gameSound::bSound);

    engine::Journal::instance().clear();
    data->setSound(true);
    // Both volumes are set before the music starts, so the track does not begin at another level.
    // The music volume is the slider's 0.8, not the default 0.5.
    EXPECT_EQ(audioOps(), (std::vector<std::string>{"effectsVolume", "musicVolume", "playMusic"}));
    EXPECT_EQ(playMusicArgs(), "sfx/bgmusic.mp3 loop");
    EXPECT_FLOAT_EQ(engine::Audio::instance().musicVolume(), 0.8f);
    EXPECT_TRUE(store().getBool("sound", false));
}

TEST_F(GameDataTest, MusicSwitch) {
    gameData* data = gameData::getData();
    engine::Journal::instance().clear();
    data->setMusic(false);
    EXPECT_EQ(audioOps(), std::vector<std::string>{"stopMusic"});
    EXPECT_FALSE(store().getBool("music", true));
    EXPECT_FALSE(gameSound::bMusic);

    engine::Journal::instance().clear();
    data->setMusic(true);
    EXPECT_EQ(audioOps(), std::vector<std::string>{"playMusic"});

    // With the master switch off the music stays silent; setSound puts bMusicOn back in memory only.
    data->setSound(false);
    // setSound(false) has just put bMusicOn back to true, so it is switched off again to make the
    // setMusic(true) below a real change.
    data->setMusic(false);
    engine::Journal::instance().clear();
    data->setMusic(true);
    EXPECT_TRUE(audioOps().empty());
    data->setMusic(false);
    data->setSound(false);
    EXPECT_TRUE(data->bMusicOn);
    // The setMusic(false) above stored false, and setSound(false) then raised the flag in memory
    // without writing it. Record and store therefore disagree here until something saves.
    EXPECT_FALSE(store().getBool("music", true));
}

TEST_F(GameDataTest, SaveAndRestartKeepEveryPersistedField) {
    gameData* data = gameData::getData();
    data->nGamesPlayed = 12;
    data->nTheme = 9;  // out of range is the menu's business
    // The fractions used here, such as .5 and .25, are exact in binary, so the values can be
    // compared for equality after the trip through the store. They also differ from the defaults,
    // so a field that was not saved would show.
    data->nBestScore = 1234.5f;
    data->nTotalScore = 98765.25f;
    data->fMusicVolume = 0.25f;
    data->fEffectVolume = 0.75f;
    data->pid = "42";
    data->uid = "runner@example.org";
    data->pwd = "pässword 1";
    data->pname = "P";
    data->devid = "dev-1";
    data->name = "Ann";
    data->city = "New York";
    data->country = "US";
    data->nSelectedCard = 3;
    data->save();

    data = restart();
    EXPECT_EQ(data->nGamesPlayed, 12);
    EXPECT_EQ(store().getInt("gamesplayed", 0), 12);
    EXPECT_EQ(data->nTheme, 9);
    EXPECT_EQ(data->nBestScore, 1234.5f);
    EXPECT_EQ(data->nTotalScore, 98765.25f);
    EXPECT_EQ(data->fMusicVolume, 0.25f);
    EXPECT_EQ(data->fEffectVolume, 0.75f);
    EXPECT_EQ(data->pid, "42");
    EXPECT_EQ(data->uid, "runner@example.org");
    EXPECT_EQ(data->pwd, "pässword 1");
    EXPECT_EQ(data->pname, "P");
    EXPECT_EQ(data->devid, "dev-1");
    EXPECT_EQ(data->name, "Ann");
    EXPECT_EQ(data->city, "New York");
    EXPECT_EQ(data->country, "US");
    EXPECT_EQ(data->nSelectedCard, 3);
}

TEST_F(GameDataTest, EveryKeyHasItsStoreType) {
    gameData::getData()->save();
    // variant index: bool 0, int 1, float 2, double 3, string 4
    const std::map<std::string, std::size_t> expected = {
        {"nBestScore", 2}, {"ntotalScore", 2}, {"gamesplayed", 1}, {"avatar", 1}, {"pid", 4}, {"uid", 4}, {"pwd", 4}, {"devid", 4},
        {"name", 4}, {"city", 4}, {"country", 4}, {"pname", 4}, {"selectedcard", 1}, {"musicvol", 2},
        {"effectvol", 2}, {"music", 0}, {"sound", 0}, {"soundeffect", 0}};
    std::map<std::string, std::size_t> stored;
    // The index tells which alternative the variant holds, and so the type the value was stored
    // as.
    for (const auto& [key, value] : store().entries()) stored[key] = value.index();
    EXPECT_EQ(stored, expected);
}

TEST_F(GameDataTest, CredentialIsNeverOnDiskInTheClear) {
    gameData* data = gameData::getData();
    data->pwd = "hunter2-Secret";
    data->save();
    store().endFrame();
    const std::string sealed = store().getString("pwd", "");
    EXPECT_TRUE(PwdSeal::isSealed(sealed)) << sealed;
    data->save();  // a fresh nonce each time
    EXPECT_NE(store().getString("pwd", ""), sealed);
    // The store is closed before its files are searched; with writes still pending, the search
    // could succeed only because nothing had reached the disk.
    store().close();
    EXPECT_EQ(fileBytes().find("hunter2-Secret"), std::string::npos);

    struct stat info {};
    // Fatal on failure, because the fields read below mean nothing if stat did not fill them.
    ASSERT_EQ(::stat(keyPath_.c_str(), &info), 0);
    // st_mode also holds the file type; the mask keeps only the permission bits, so 0100600
    // becomes 0600: read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    EXPECT_EQ(restart()->pwd, "hunter2-Secret");
}

TEST_F(GameDataTest, ClearValueOfAnEarlierInstallIsReadAndSealedAtTheNextSave) {
    // A value without the seal's prefix is taken as clear text and loaded as it stands. Loading
    // leaves it so; sealing waits for a save.
    seed([] { store().setString("pwd", "legacy-clear"); });
    gameData* data = restart();
    EXPECT_EQ(data->pwd, "legacy-clear");
    EXPECT_FALSE(fs::exists(keyPath_));  // reading makes no key
    data->save();
    EXPECT_TRUE(PwdSeal::isSealed(store().getString("pwd", "")));
    EXPECT_EQ(restart()->pwd, "legacy-clear");
    // Replacing an entry does not by itself remove the old bytes from a file, so the files are
    // searched as a whole, not only the current value.
    store().close();
    EXPECT_EQ(fileBytes().find("legacy-clear"), std::string::npos) << "the clear value left a copy in the store's file";
}

TEST_F(GameDataTest, SealedValueThatDoesNotOpenReadsEmpty) {
    gameData* data = gameData::getData();
    data->pwd = "secret";
    data->save();
    const std::string sealed = store().getString("pwd", "");

    std::string tampered = sealed;
    // Changes one character behind the prefix. The choice between 'A' and 'B' makes sure it really
    // changes: the sealed text differs from run to run, and writing a fixed 'A' would sometimes
    // alter nothing.
    tampered[PwdSeal::kPrefix.size() + 20] = tampered[PwdSeal::kPrefix.size() + 20] == 'A' ? 'B' : 'A';
    // The stored texts in turn: one character altered, a body that cannot be decoded, the prefix
    // with nothing behind it, and the end cut off. Each has to load as an empty credential, not as
    // the raw stored text.
    for (const std::string& stored : {tampered, std::string(PwdSeal::kPrefix) + "!!!", std::string(PwdSeal::kPrefix),
                                      sealed.substr(0, sealed.size() - 4)}) {
        seed([&] { store().setString("pwd", stored); });
        EXPECT_EQ(restart()->pwd, "") << stored;
    }

    // Without its key (the key file lost) the value cannot open either.
    seed([&] { store().setString("pwd", sealed); });
    fs::remove(keyPath_);
    EXPECT_EQ(restart()->pwd, "");
    bool logged = false;
    // restart() cleared the journal before loading, so an entry found here comes from the attempt
    // without the key.
    for (const std::string& line : engine::Journal::instance().lines()) logged |= line.find("\"PwdSeal\"") != std::string::npos;
    EXPECT_TRUE(logged);
}

// A key that cannot be read for a while must not cost the stored login for good.
TEST_F(GameDataTest, ASealedValueThatDoesNotOpenIsKeptAsStoredUntilTheLoginChanges) {
    gameData* data = gameData::getData();
    data->uid = "ann";
    data->pwd = "secret";
    data->save();
    const std::string sealed = store().getString("pwd", "");
    // The key is moved aside, not deleted, since the second half of the test needs the very same
    // bytes again.
    const fs::path away = keyPath_.string() + ".away";
    fs::rename(keyPath_, away);
    // A directory at this path can neither be read as a key nor be overwritten by a new key file,
    // so the save below cannot seal anything.
    fs::create_directory(keyPath_);  // in the key's place, something that is no key

    data = restart();
    EXPECT_EQ(data->pwd, "");
    data->nTheme = 2;
    // The record now holds an empty pwd. Writing that out would erase the login, so the save has
    // to keep the sealed text as long as the uid is unchanged.
    data->save();  // an unrelated save
    store().endFrame();
    EXPECT_EQ(store().getString("pwd", ""), sealed);

    // Removes the empty directory, which would otherwise block the rename that brings the key
    // back.
    fs::remove(keyPath_);
    fs::rename(away, keyPath_);
    data = restart();
    EXPECT_EQ(data->pwd, "secret");

    // Another login replaces it, even with no credential of its own.
    seed([&] { store().setString("pwd", std::string(PwdSeal::kPrefix) + "!!!"); });
    data = restart();
    // The uid changes from "ann" to "bo", so the kept text belongs to another login and must not
    // be carried over to this one.
    data->uid = "bo";
    data->save();
    store().endFrame();
    // With "?" as the default, an empty answer means the key exists and holds an empty text; a
    // missing key would give "?".
    EXPECT_EQ(store().getString("pwd", "?"), "");
}

TEST_F(GameDataTest, BrokenKeyFileIsReplacedAndNoKeyMeansNothingStored) {
    { std::ofstream(keyPath_) << "short"; }
    gameData* data = gameData::getData();
    data->pwd = "secret";
    data->save();
    // The file held 5 bytes, which is no usable key, so the save made a new one of full length,
    // and the restart below opens the value with it.
    EXPECT_EQ(fs::file_size(keyPath_), 32u);
    EXPECT_EQ(restart()->pwd, "secret");

    // With an empty configuration there is no key to seal with. The save then stores an empty text
    // and does not fall back to writing the credential in the clear.
    configureGame({});
    data = gameData::getData();
    data->pwd = "secret";
    data->save();
    EXPECT_EQ(store().getString("pwd", "?"), "");
    EXPECT_EQ(data->pwd, "secret");  // kept for this run
}

TEST_F(GameDataTest, KeyFileOpenToOthersIsTightened) {
    gameData* data = gameData::getData();
    data->pwd = "secret";
    data->save();
    ::chmod(keyPath_.c_str(), 0644);
    // Nothing is saved between the chmod and the stat below, so the restart alone has to bring the
    // mode back from 0644, readable by everyone, to 0600, while still using the same key.
    EXPECT_EQ(restart()->pwd, "secret");
    struct stat info {};
    ASSERT_EQ(::stat(keyPath_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
