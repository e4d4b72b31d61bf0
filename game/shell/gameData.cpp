// The player record: its store keys, load and save orders, and the audio switches.
#include "game/shell/gameData.h"

#include <optional>

#include "engine/platform/Audio.h"
#include "engine/platform/SettingsStore.h"
#include "game/shell/PwdSeal.h"
#include "game/shell/gameSound.h"

gameData* gameData::mydata = nullptr;
const bool gameData::bAdSupported = true;
const int gameData::DownloadMarket = 1;
const std::string gameData::gameName = "zorbo";
const std::string gameData::packageID = "com.kelto.zorbo";

namespace {

engine::SettingsStore& store() { return engine::SettingsStore::instance(); }

void playBackgroundMusic() {
    engine::Audio::instance().playBackgroundMusic(gameSound::pref + "bgmusic.mp3", true);
}

}  // namespace

gameData::~gameData() = default;

gameData* gameData::getData() {
    if (mydata == nullptr) {
        // The creator's reference is never given up: the record lives as long as the process.
        mydata = new gameData();
        mydata->load();
    }
    return mydata;
}

void gameData::load() {
    nBestScore = store().getFloat("nBestScore", 0);
    nTotalScore = store().getFloat("ntotalScore", 0);
    // Kept so that a backup sends the real count and a restored one outlives the process.
    nGamesPlayed = store().getInt("gamesplayed", 0);
    nTheme = store().getInt("avatar", 1);
    bSoundEffect = store().getBool("soundeffect", true);
    bMusicOn = store().getBool("music", true);
    bSoundOn = store().getBool("sound", true);
    fMusicVolume = store().getFloat("musicvol", 0.5f);
    fEffectVolume = store().getFloat("effectvol", 0.5f);
    pid = store().getString("pid", "");
    uid = store().getString("uid", "");
    const std::string storedPwd = store().getString("pwd", "");
    const std::optional<std::string> opened = PwdSeal::open(storedPwd);
    pwd = opened.value_or("");
    unopenedPwd = opened ? "" : storedPwd;
    loadedLogin = {uid, pid};
    nSelectedCard = store().getInt("selectedcard", 0);
    pname = store().getString("pname", "");
    devid = store().getString("devid", "");
    name = store().getString("name", "");
    city = store().getString("city", "");
    country = store().getString("country", "");

    setSound(bSoundOn);
    // setSound has just set bMusicOn, so music always comes back on after a load.
    setMusic(bMusicOn);
    // The effects follow the master switch, not the stored "soundeffect".
    setSoundEffect(bSoundOn);
}

void gameData::save() {
    store().setFloat("nBestScore", nBestScore);
    store().setFloat("ntotalScore", nTotalScore);
    store().setInt("avatar", nTheme);
    store().setString("pid", pid);
    store().setString("uid", uid);
    store().setString("pwd", pwdToStore());
    store().setString("devid", devid);
    store().setString("name", name);
    store().setString("city", city);
    store().setString("country", country);
    store().setString("pname", pname);
    store().setInt("selectedcard", nSelectedCard);
    store().setFloat("musicvol", fMusicVolume);
    store().setFloat("effectvol", fEffectVolume);
    store().setBool("music", bMusicOn);
    store().setBool("sound", bSoundOn);
    store().setBool("soundeffect", bSoundEffect);
    store().setInt("gamesplayed", nGamesPlayed);
}

std::string gameData::pwdToStore() const {
    // A value that did not open (its key unreadable for now, say) stays as it was stored while
    // the record still holds the login it came with and no credential replaced it.
    const bool sameLogin = pwd.empty() && uid == loadedLogin.first && pid == loadedLogin.second;
    if (!unopenedPwd.empty() && sameLogin) return unopenedPwd;
    // A credential that cannot be sealed is not stored at all rather than stored in the clear.
    return PwdSeal::seal(pwd).value_or(std::string());
}

void gameData::setSound(bool on) {
    store().setBool("sound", on);
    bSoundOn = on;
    gameSound::bSound = on;
    bMusicOn = true;
    engine::Audio& audio = engine::Audio::instance();
    if (!on) {
        audio.end();
        return;
    }
    audio.setEffectsVolume(1.0f);
    audio.setBackgroundMusicVolume(0.1f);
    if (bMusicOn && gameSound::bMusic && gameSound::bSound) playBackgroundMusic();
}

void gameData::setMusic(bool on) {
    store().setBool("music", on);
    bMusicOn = on;
    gameSound::bMusic = on;
    if (!on) {
        engine::Audio::instance().stopBackgroundMusic(false);
        return;
    }
    if (gameSound::bMusic && gameSound::bSound) playBackgroundMusic();
}

void gameData::setSoundEffect(bool on) {
    bSoundEffect = on;
    gameSound::bSound = on;
    store().setBool("soundeffect", on);
    if (on) engine::Audio::instance().resumeAllEffects();
    else engine::Audio::instance().pauseAllEffects();
}
