// The SQLite store's loads: the devices and boards read from the file into memory while the
// store serves, with the commits made meanwhile applied again. Depends on SqliteBoards.
//
// How the boards load. The store serves from the moment it opens: a loader thread reads the
// devices (with every game's all-time board), then each game's day and week of now, then any
// other board asked for, while reads of a board not in memory yet are answered from the file
// (a day's or week's scans the period's posts: seconds at a million players, but only until
// it is in, which for a new day or week is at once). A load reads through a
// connection of its own, outside commitLock, from a snapshot taken after it began recording:
// the staged changes of the commits that follow are kept and applied again once what was read
// is in. Applying them twice is harmless (a profile is set, an entry only rises, a removal
// removes), so a commit just before the snapshot may be recorded too. Until the devices are in,
// a post finds its device in the file.
#include <malloc.h>

#include "service/store/BoardPeriods.h"
#include "service/store/SqliteBoards.h"
#include "service/store/SqliteStoreImpl.h"

namespace service {

using sqlite::Connection;

template <typename Value, typename Read, typename Install>
void SqliteStore::Impl::loadBehind(Read read, Install install) {
    {
        const std::lock_guard lock(commitLock);
        recording = true;
    }
    {
        Result<Value> loaded = read(*loading);
        const std::lock_guard lock(commitLock);
        if (loaded.ok()) {
            const std::unique_lock indexLock(index.lock());
            install(loaded.value);
            for (const auto& change : replay) sqlite::apply(index, change);
        }
        replay.clear();
        recording = false;
    }
    // What the load read and sorted is freed, and the pages its scan cached are of no use to the
    // next load: give both back rather than keep them resident.
    sqlite3_db_release_memory(loading->db);
    malloc_trim(0);
}

void SqliteStore::Impl::loadDevices() {
    loadBehind<std::unique_ptr<BoardIndex>>(
        [](Connection& c) {
            auto loaded = std::make_unique<BoardIndex>();
            const Result<Done> read = sqlite::readDevices(c, *loaded);
            if (!read.ok()) return Result<std::unique_ptr<BoardIndex>>::fail(read.code, read.detail);
            return Result<std::unique_ptr<BoardIndex>>{StoreCode::ok, std::move(loaded), {}};
        },
        [this](std::unique_ptr<BoardIndex>& loaded) {
            index.replaceWith(*loaded);
            devicesLoaded = true;
        });
}

void SqliteStore::Impl::loadCurrent(UnixTime now) {
    loadDevices();
    std::vector<std::string> games;
    {
        const std::shared_lock indexLock(index.lock());
        for (const auto& [board, entries] : index.sizes()) games.push_back(board.game);
    }
    for (const std::string& game : games) {
        loadBoard(BoardId{game, BoardKind::daily, dayStart(now)});
        loadBoard(BoardId{game, BoardKind::weekly, weekStart(now)});
    }
}

void SqliteStore::Impl::loadBoard(const BoardId& board) {
    if (!devicesLoaded) loadDevices();
    if (!devicesLoaded) return;
    {
        const std::shared_lock indexLock(index.lock());
        if (index.loaded(board)) return;
    }
    bool installed = false;
    loadBehind<std::optional<BoardIndex::Entries>>(
        [this, &board](Connection& c) -> Result<std::optional<BoardIndex::Entries>> {
            auto keys = sqlite::readBoard(c, board);
            if (!keys.ok()) return Result<std::optional<BoardIndex::Entries>>::fail(keys.code, keys.detail);
            const std::shared_lock indexLock(index.lock());
            return Result<std::optional<BoardIndex::Entries>>{StoreCode::ok, index.prepare(board.kind, keys.value), {}};
        },
        [this, &board, &installed](std::optional<BoardIndex::Entries>& entries) {
            installed = index.install(board, std::move(*entries));
        });
    // A device went meanwhile (rare): the board is read again at the next ask.
    if (!installed) return;
}

}  // namespace service
