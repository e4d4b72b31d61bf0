// The boards in memory, for both stores: every device's profile and each board's entries in
// rank order, so that a rank, a top list or the players just ahead cost microseconds rather than
// a count over the board's rows. Kept in step with the database by the store: SQLite's
// writer after each commit (one process per file), PostgreSQL's from the changes every process
// announces. Readers share it; changes take it exclusively.
// Depends on nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <utility>
#include <unordered_map>
#include <vector>

#include "service/store/Store.h"

namespace service {

// A board entry's place: a higher score first, then the one that reached it earlier, then the
// older device.
struct RankKey {
    double score = 0;
    std::int64_t reachedAt = 0;
    std::int64_t deviceId = 0;
};
bool isAhead(const RankKey& a, const RankKey& b);

// Entries in rank order, in chunks, so that an insert moves a few hundred entries; a tree of
// the chunk sizes (Fenwick) makes a rank or a position cost a logarithm of the chunks, not a
// walk over them.
class RankedList {
public:
    void insert(const RankKey& key);
    void erase(const RankKey& key);
    // How many entries are ahead of key (key itself need not be in the list).
    std::size_t countAhead(const RankKey& key) const;
    std::size_t size() const { return size_; }
    // Calls visit for up to count entries from position from (0 the best), in rank order.
    void visit(std::size_t from, std::size_t count, const std::function<void(const RankKey&)>& visit) const;

private:
    std::size_t chunkFor(const RankKey& key) const;
    // The entries in the chunks before index.
    std::size_t entriesBefore(std::size_t index) const;
    // The chunk holding position (less than size()), and position's offset in it.
    std::pair<std::size_t, std::size_t> chunkAt(std::size_t position) const;
    void grow(std::size_t index, std::ptrdiff_t by);
    void rebuildSizes();

    std::vector<std::vector<RankKey>> chunks_;
    std::vector<std::size_t> sizes_;  // Fenwick tree over the chunk sizes, 1-based
    std::size_t size_ = 0;
};

struct DeviceProfile {
    std::string game;
    std::string name;
    std::string city;
    std::string country;
    std::string publicId;  // the account's public id once tied, else the device's
};

struct BoardId {
    std::string game;
    BoardKind kind = BoardKind::all;
    UnixTime periodStart = 0;
    bool operator<(const BoardId& other) const {
        return std::tie(game, kind, periodStart) < std::tie(other.game, other.kind, other.periodStart);
    }
};

class BoardIndex {
public:
    using Lock = std::shared_mutex;
    // A board's entries built without the lock (the sorting is most of a load), to install.
    struct Entries {
        RankedList order;
        std::unordered_map<std::int64_t, RankKey> byDevice;
    };
    static Entries prepare(std::vector<RankKey> keys);

    // All of these expect the caller to hold lock() exclusively.
    void putDevice(std::int64_t id, const std::string& key, DeviceProfile profile);
    DeviceProfile* device(std::int64_t id);
    const DeviceProfile* device(std::int64_t id) const;
    // The entry only moves when the score beats the one it has, as in the file.
    void offer(const BoardId& board, const RankKey& key);
    // A committed post of a known device: its shown profile, and its score (above 0: a 0 is a
    // registration) offered to the all-time board and the post's day and week.
    void file(std::int64_t device, const ScorePost& post);
    // Whether the board's entries are in memory (else offer() ignores it: the file has them).
    bool loaded(const BoardId& board) const { return boards_.count(board) != 0; }
    // Takes the device off every board in memory; with its profile too when forgetDevice.
    void removeEntries(std::int64_t id, bool forgetDevice);
    // Replaces the boards of this game and kind by this one (older periods are not asked for).
    void install(const BoardId& board, Entries entries);
    // Takes what loaded holds in place of this one's devices and boards.
    void replaceWith(BoardIndex& loaded);
    // Forgets every board's entries (they are loaded again when next asked for).
    void unloadAll() { boards_.clear(); }

    // With lock() shared.
    std::optional<Board> query(const BoardQuery& query) const;
    std::optional<std::int64_t> deviceId(const std::string& key) const;
    // Each board in memory with its number of entries.
    std::vector<std::pair<BoardId, std::size_t>> sizes() const;

    Lock& lock() const { return lock_; }

private:
    std::unordered_map<std::int64_t, DeviceProfile> devices_;
    std::unordered_map<std::string, std::int64_t> deviceIds_;
    std::map<BoardId, Entries> boards_;
    mutable Lock lock_;
};

}  // namespace service
