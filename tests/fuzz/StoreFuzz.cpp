// Fuzzes the stored settings as the next start finds them: the settings store opening any file
// (an input starting with 0 is the file's bytes as they are), or a store file whose rows are the
// input's lines ("key<TAB>type<TAB>value", the value an integer after 'i', a real after 'r', NULL
// for 'n', a blob after 'b', a text otherwise), then the player record loading from it, saving
// and loading again. Nothing may crash, and the record reads back as it was saved.
#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>

#include "engine/platform/SettingsStore.h"
#include "game/shell/GameConfig.h"
#include "game/shell/gameData.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

void bindValue(sqlite3_stmt* statement, std::string_view value) {
    const std::string rest(value.empty() ? value : value.substr(1));
    switch (value.empty() ? 't' : value.front()) {
    case 'i': sqlite3_bind_int64(statement, 3, std::strtoll(rest.c_str(), nullptr, 10)); break;
    case 'r': sqlite3_bind_double(statement, 3, std::strtod(rest.c_str(), nullptr)); break;
    case 'n': sqlite3_bind_null(statement, 3); break;
    case 'b': sqlite3_bind_blob64(statement, 3, rest.data(), rest.size(), SQLITE_TRANSIENT); break;
    default: sqlite3_bind_text64(statement, 3, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8); break;
    }
}

// A store file in the store's own layout holding the rows of text.
void writeRows(const std::string& path, std::string_view text) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO settings(key, type, value) VALUES(?, ?, ?)", -1, &insert, nullptr);
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        text.remove_prefix(std::min(text.size(), line.size() + 1));
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) continue;
        sqlite3_bind_text64(insert, 1, line.data(), tab1, SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_text64(insert, 2, line.data() + tab1 + 1, tab2 - tab1 - 1, SQLITE_TRANSIENT, SQLITE_UTF8);
        bindValue(insert, line.substr(tab2 + 1));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// The record's fields; floats by their bits, so that a NaN equals itself.
auto fields(const gameData& r) {
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    return std::make_tuple(r.nGamesPlayed, r.nTheme, bits(r.nBestScore), bits(r.nTotalScore), r.bSoundEffect, r.bMusicOn,
                           r.bSoundOn, bits(r.fMusicVolume), bits(r.fEffectVolume), r.pid, r.uid, r.pwd, r.pname,
                           r.devid, r.name, r.city, r.country, r.nSelectedCard);
}

gameData* reloadedRecord() {
    if (gameData::mydata != nullptr) gameData::mydata->release();
    gameData::mydata = nullptr;
    return gameData::getData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = fuzz::asText(data, size);
    const fs::path dir = fuzz::tempDir() / "data";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string path = (dir / "zorbolt.db").string();
    configureGame({.sealKeyFile = (dir / "pwd.key").string()});
    if (!input.empty() && input.front() == 0) fuzz::writeFile("data/zorbolt.db", input.substr(1));
    else writeRows(path, input);

    engine::SettingsStore& store = engine::SettingsStore::instance();
    if (!store.open(path)) return 0;
    gameData* record = reloadedRecord();
    record->save();
    store.endFrame();
    const auto saved = fields(*record);
    store.close();

    if (!store.open(path)) std::abort();
    if (fields(*reloadedRecord()) != saved) std::abort();
    store.close();
    return 0;
}
