// A data directory of its own for a test of the player record: the settings store and the
// credential key in a fresh temporary folder, and "restarts" that drop the record and reopen
// the store as a new process would find it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/platform/SettingsStore.h"
#include "game/shell/GameConfig.h"
#include "game/shell/gameData.h"
#include "game/shell/gameSound.h"

class RecordDir {
public:
    RecordDir() {
        char pattern[] = "/tmp/zorbolt-record-XXXXXX";
        if (::mkdtemp(pattern) != nullptr) dir = pattern;
        storePath = dir / "settings.db";
        keyPath = dir / "pwd.key";
        forgetRecord();
        engine::SettingsStore::instance().open(storePath.string());
        configureGame({.sealKeyFile = keyPath.string()});
    }
    ~RecordDir() {
        forgetRecord();
        engine::SettingsStore::instance().close();
        configureGame({});
        std::filesystem::remove_all(dir);
    }
    RecordDir(const RecordDir&) = delete;
    RecordDir& operator=(const RecordDir&) = delete;

    // The process ends: the record and the audio switches go, the store reaches its file.
    static void forgetRecord() {
        if (gameData::mydata != nullptr) gameData::mydata->release();
        gameData::mydata = nullptr;
        gameSound::bMusic = true;
        gameSound::bSound = true;
    }

    // A new process on the same data directory.
    gameData* restart() const {
        engine::SettingsStore::instance().endFrame();
        engine::SettingsStore::instance().close();
        forgetRecord();
        engine::SettingsStore::instance().open(storePath.string());
        return gameData::getData();
    }

    std::filesystem::path dir, storePath, keyPath;
};
