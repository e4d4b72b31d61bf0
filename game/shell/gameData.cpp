// The player record: its store keys, load and save orders, and the audio switches.
#include "game/shell/gameData.h"

#include <optional>

#include "engine/app/Director.h"
#include "engine/platform/Audio.h"
#include "engine/platform/SettingsStore.h"
#include "game/screenkit/GraphicsBase.h"
#include "game/shell/PwdSeal.h"
#include "game/shell/gameSound.h"

gameData* gameData::mydata = nullptr;
const bool gameData::bAdSupported = true;
const int gameData::DownloadMarket = 1;
const std::string gameData::gameName = "zorbo";
const std::string gameData::packageID = "com.kelto.zorbo";

namespace {

engine::SettingsStore& store() { return engine::SettingsStore::instance(); }

// A dialog open over screen: a child whose parent screen it is (other screens inside it, such
// as the scroller, are scenery).
GraphicsBase* dialogOver(const GraphicsBase* screen) {
    for (engine::Node* child : screen->children())
        if (auto* dialog = dynamic_cast<GraphicsBase*>(child); dialog != nullptr && dialog->parentScreen == screen)
            return dialog;
    return nullptr;
}

// The screen the player looks at: the running scene's last screen, or the dialog open over it.
GraphicsBase* topmostScreen() {
    const engine::Node* scene = engine::Director::instance().runningScene();
    if (scene == nullptr) return nullptr;
    GraphicsBase* screen = nullptr;
    for (engine::Node* child : scene->children())
        if (auto* found = dynamic_cast<GraphicsBase*>(child)) screen = found;
    while (screen != nullptr) {
        GraphicsBase* dialog = dialogOver(screen);
        if (dialog == nullptr) break;
        screen = dialog;
    }
    return screen;
}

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
    tellIfUnsaved(nullptr);
}

void gameData::tellIfUnsaved(GraphicsBase* screen) {
    if (bToldUnsaved || store().persists()) return;
    if (screen == nullptr) screen = topmostScreen();
    if (screen == nullptr) return;
    bToldUnsaved = true;
    // S, the standard text size: the design width / 480 * 21.
    const int size = static_cast<int>(engine::Director::instance().designSize().width / 480.0f * 21.0f);
    screen->showMessageBubble(static_cast<float>(screen->nWidth / 2), static_cast<float>(screen->nHeight / 2),
                              "Your progress cannot be saved!", size, 0);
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
    // The music plays at the volume the options slider shows, also after the switch was off.
    audio.setBackgroundMusicVolume(fMusicVolume);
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
