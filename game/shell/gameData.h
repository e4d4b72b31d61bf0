// gameData: the player record and settings kept between runs (heights, theme, sound switches
// and volumes, account and profile texts), one per process, loaded from the settings store
// on first use. It also drives the audio engine's switches. Depends on engine Ref,
// SettingsStore, Audio and Director, PwdSeal for the stored credential, and GraphicsBase
// for the one word on screen when nothing can be saved.
#pragma once

#include <string>
#include <utility>

#include "engine/base/Ref.h"

class GraphicsBase;

class gameData : public engine::Ref {
public:
    // The record, made and loaded on the first call; it lives to the end of the process.
    static gameData* getData();

    void load();
    void save();
    // When nothing the player does can be kept (the store is in memory only, or its writes
    // fail), says so once a run on screen, or on the topmost screen when screen is null.
    void tellIfUnsaved(GraphicsBase* screen);
    void setSound(bool on);
    void setMusic(bool on);

    int nGamesPlayed = 0;  // finished runs, kept under "gamesplayed"
    int nTheme = 1;
    float nBestScore = 0;
    float nTotalScore = 0;
    bool bSoundEffect = true;
    bool bMusicOn = true;
    bool bSoundOn = true;
    float fMusicVolume = 0.5f;
    float fEffectVolume = 0.5f;
    std::string pid;
    std::string uid;
    std::string pwd;
    std::string pname;
    std::string devid;
    std::string name;
    std::string city;
    std::string country;
    int nSelectedCard = 0;

    static gameData* mydata;
    static const bool bAdSupported;
    static const int DownloadMarket;
    static const std::string gameName;
    static const std::string packageID;

protected:
    ~gameData() override;

private:
    gameData() = default;
    // The effects switch: no operation of its own, run only at the end of load().
    void setSoundEffect(bool on);
    // What save() writes under "pwd".
    std::string pwdToStore() const;
    // The stored "pwd" when it did not open at load, and the uid and pid loaded with it.
    std::string unopenedPwd;
    std::pair<std::string, std::string> loadedLogin;
    bool bToldUnsaved = false;
};
