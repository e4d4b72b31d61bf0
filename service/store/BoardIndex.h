// The boards in memory, for both stores: every device's profile and each board's entries in
// rank order, so that a rank, a top list or the players just ahead cost microseconds rather than
// a count over the board's rows. Kept in step with the database by the store: SQLite's
// writer after each commit (one process per file), PostgreSQL's from the changes every process
// announces. Readers share it; changes take it exclusively. A board's order is of 4-byte
// members in chunks; each member's score, time and device slot are the board's Members'.
// Depends on DeviceTable and FlatTable.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "service/store/DeviceTable.h"
#include "service/store/FlatTable.h"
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
struct KeyOrder {
    bool operator()(const RankKey& a, const RankKey& b) const { return isAhead(a, b); }
};

// Entries in rank order, in chunks of at most kChunkLimit, so that an insert moves a few hundred
// entries; a tree of the chunk sizes (Fenwick) makes a rank or a position cost a logarithm of the
// chunks, not a walk over them. A chunk never holds more room than kChunkLimit entries, few
// enough that a scan of one for an entry costs less than a search reading keys held elsewhere.
template <typename Entry = RankKey, typename Ahead = KeyOrder>
class RankedList {
public:
    static constexpr std::size_t kChunkLimit = 512;
    static constexpr std::size_t kLoadedFill = kChunkLimit * 3 / 4;

    explicit RankedList(Ahead ahead = {}) : ahead_(ahead) {}

    void insert(const Entry& entry) {
        ++size_;
        if (chunks_.empty()) {
            chunks_.push_back(chunk());
            chunks_.back().push_back(entry);
            return rebuildSizes();
        }
        std::size_t index = chunkFor(entry);
        if (chunks_[index].size() == kChunkLimit) {
            // Split first, so that no chunk grows past its room.
            std::vector<Entry>& full = chunks_[index];
            std::vector<Entry> upper = chunk();
            upper.assign(full.begin() + kChunkLimit / 2, full.end());
            full.resize(kChunkLimit / 2);
            chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(upper));
            if (ahead_(chunks_[index].back(), entry)) ++index;
            std::vector<Entry>& into = chunks_[index];
            into.insert(std::lower_bound(into.begin(), into.end(), entry, ahead_), entry);
            return rebuildSizes();
        }
        std::vector<Entry>& into = chunks_[index];
        into.insert(std::lower_bound(into.begin(), into.end(), entry, ahead_), entry);
        grow(index, 1);
    }

    void erase(const Entry& entry) {
        if (chunks_.empty()) return;
        const std::size_t index = chunkFor(entry);
        std::vector<Entry>& chunk = chunks_[index];
        const auto found = std::lower_bound(chunk.begin(), chunk.end(), entry, ahead_);
        if (found == chunk.end() || ahead_(*found, entry) || ahead_(entry, *found)) return;
        chunk.erase(found);
        --size_;
        if (!chunk.empty()) return grow(index, -1);
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(index));
        rebuildSizes();
    }

    // Replaces the entries by these, already in rank order, in chunks filled to kLoadedFill.
    // Full ones would each split at the first insert after a load, adding a chunk for every
    // kChunkLimit entries at once; the room left is about what splits leave later anyway.
    void assign(std::span<const Entry> sorted) {
        chunks_.clear();
        for (std::size_t first = 0; first < sorted.size(); first += kLoadedFill) {
            chunks_.push_back(chunk());
            chunks_.back().assign(sorted.begin() + static_cast<std::ptrdiff_t>(first),
                                  sorted.begin() + static_cast<std::ptrdiff_t>(std::min(sorted.size(), first + kLoadedFill)));
        }
        size_ = sorted.size();
        rebuildSizes();
    }

    // How many entries are ahead of entry (entry itself need not be in the list).
    std::size_t countAhead(const Entry& entry) const {
        if (chunks_.empty()) return 0;
        const std::size_t index = chunkFor(entry);
        const std::vector<Entry>& chunk = chunks_[index];
        return entriesBefore(index) +
               static_cast<std::size_t>(std::lower_bound(chunk.begin(), chunk.end(), entry, ahead_) - chunk.begin());
    }
    // The same for an entry in the list, found by equality within its chunk: a scan through a
    // chunk of small entries (members) is faster than a search that reads each probe's key
    // elsewhere. An entry not in the list counts as behind every one.
    std::size_t countAheadOf(const Entry& entry) const {
        if (chunks_.empty()) return 0;
        const std::size_t index = chunkFor(entry);
        const std::vector<Entry>& chunk = chunks_[index];
        const auto found = std::find(chunk.begin(), chunk.end(), entry);
        return found == chunk.end() ? size_ : entriesBefore(index) + static_cast<std::size_t>(found - chunk.begin());
    }
    std::size_t size() const { return size_; }

    // Calls visit for up to count entries from position from (0 the best), in rank order.
    template <typename Visit>
    void visit(std::size_t from, std::size_t count, Visit visit) const {
        if (from >= size_) return;
        auto [index, offset] = chunkAt(from);
        for (; index < chunks_.size() && count > 0; ++index, offset = 0) {
            const std::vector<Entry>& chunk = chunks_[index];
            for (std::size_t i = offset; i < chunk.size() && count > 0; ++i, --count) visit(chunk[i]);
        }
    }

private:
    static std::vector<Entry> chunk() {
        std::vector<Entry> room;
        room.reserve(kChunkLimit);
        return room;
    }

    std::size_t chunkFor(const Entry& entry) const {
        // The first chunk whose last entry is not ahead of entry; the last chunk when all are.
        const auto found = std::partition_point(chunks_.begin(), chunks_.end(),
                                                [&](const std::vector<Entry>& chunk) { return ahead_(chunk.back(), entry); });
        return found == chunks_.end() ? chunks_.size() - 1 : static_cast<std::size_t>(found - chunks_.begin());
    }

    void grow(std::size_t index, std::ptrdiff_t by) {
        for (std::size_t i = index + 1; i < sizes_.size(); i += i & (~i + 1)) sizes_[i] += static_cast<std::size_t>(by);
    }

    void rebuildSizes() {
        sizes_.assign(chunks_.size() + 1, 0);
        for (std::size_t i = 1; i < sizes_.size(); ++i) {
            sizes_[i] += chunks_[i - 1].size();
            if (const std::size_t parent = i + (i & (~i + 1)); parent < sizes_.size()) sizes_[parent] += sizes_[i];
        }
    }

    // The entries in the chunks before index.
    std::size_t entriesBefore(std::size_t index) const {
        std::size_t sum = 0;
        for (std::size_t i = index; i > 0; i -= i & (~i + 1)) sum += sizes_[i];
        return sum;
    }

    // The chunk holding position (less than size()), and position's offset in it.
    std::pair<std::size_t, std::size_t> chunkAt(std::size_t position) const {
        // Down the tree: the most chunks whose entries together do not pass position.
        std::size_t index = 0;
        std::size_t step = 1;
        while (step * 2 < sizes_.size()) step *= 2;
        for (; step > 0; step /= 2) {
            if (index + step < sizes_.size() && sizes_[index + step] <= position) {
                index += step;
                position -= sizes_[index];
            }
        }
        return {index, position};
    }

    Ahead ahead_;
    std::vector<std::vector<Entry>> chunks_;
    std::vector<std::size_t> sizes_;  // Fenwick tree over the chunk sizes, 1-based
    std::size_t size_ = 0;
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
    using Slot = DeviceTable::Slot;

    using Member = std::uint32_t;
    // A board's entries, each a member with its score, time and device slot; the order's chunks
    // hold 4-byte members, not the keys. On the all-time board (nearly every device has an entry)
    // a member is its device's slot. A day or a week (a fraction of the devices play in one)
    // numbers its members in rank order as it loads, so that a search through a chunk reads
    // neighbouring keys, and finds them by slot through a flat table.
    class Members {
    public:
        explicit Members(bool bySlot) : bySlot_(bySlot) {}
        std::optional<Member> find(Slot slot) const;
        // The slot must have no member yet.
        Member add(Slot slot, double score, std::int64_t reachedAt);
        void rescore(Member member, double score, std::int64_t reachedAt) { keys_[member] = Key{score, reachedAt}; }
        void erase(Member member);
        void reserve(std::size_t count);
        double score(Member member) const { return keys_[member].score; }
        std::int64_t reachedAt(Member member) const { return keys_[member].reachedAt; }
        Slot slot(Member member) const { return bySlot_ ? member : slots_[member]; }

    private:
        struct Key {
            double score;
            std::int64_t reachedAt;
        };
        struct SlotMember {
            Slot slot = DeviceTable::kNone;
            Member member = 0;
            bool empty() const { return slot == DeviceTable::kNone; }
        };
        // Where the table files an entry: by its device's slot.
        struct SlotMemberHash {
            std::uint64_t operator()(const SlotMember& entry) const;
        };
        bool bySlot_;
        // By member; on the all-time board a score of NaN for a slot without an entry.
        BigArray<Key> keys_;
        // A day's or week's.
        BigArray<Slot> slots_;
        FlatTable<SlotMember> table_;
        std::vector<Member> free_;
    };
    // A higher score first, then the one that reached it earlier, then the older device.
    struct MemberOrder {
        const Members* members = nullptr;
        const DeviceTable* devices = nullptr;
        bool operator()(Member a, Member b) const {
            if (members->score(a) != members->score(b)) return members->score(a) > members->score(b);
            if (members->reachedAt(a) != members->reachedAt(b)) return members->reachedAt(a) < members->reachedAt(b);
            return devices->id(members->slot(a)) < devices->id(members->slot(b));
        }
    };
    // A board's entries, built from a load with the lock shared (sorting is most of a load), to
    // install; only while no device was forgotten in between.
    struct Entries {
        Entries(const DeviceTable* devices, BoardKind kind)
            : members(std::make_unique<Members>(kind == BoardKind::all)), order(MemberOrder{members.get(), devices}) {}
        std::unique_ptr<Members> members;  // on the heap: the order points at it, and Entries move
        RankedList<Member, MemberOrder> order;
        std::uint64_t removalsSeen = 0;
    };

    // What file() will change for a post, worked out by prepare() with the index only read, so
    // that the thread which alone changes the index (it needs no lock to read it) holds the lock
    // only for the changes. Worked out against the index as it was: what an earlier change of the
    // same batch did is caught when the post is filed (entries or devices gone meanwhile: worked
    // out again; a score or a profile set meanwhile: compared again).
    struct Filing {
        std::uint64_t reshapes = 0;  // reshapes_ when prepared; 0: not prepared
        std::uint64_t profiles = 0;  // profiles_ when prepared
        Slot slot = DeviceTable::kNone;
        bool shown = false;  // the profile showed the post's already
        // The all-time board, the post's day and its week, where in memory, and the device's
        // member on each.
        std::array<const Entries*, 3> boards{};  // file() changes them: they are this index's
        std::array<std::optional<Member>, 3> members{};
    };

    BoardIndex() : devices_(std::make_unique<DeviceTable>()) {}

    // With lock() shared (or exclusively); the keys of devices not known are left out. Sorts
    // keys in place.
    Entries prepare(BoardKind kind, std::span<RankKey> keys) const;

    // All of these expect the caller to hold lock() exclusively.
    void putDevice(std::int64_t id, const std::string& key, const DeviceProfile& profile);
    void reserveDevices(std::size_t count) { devices_->reserve(count); }
    bool knows(std::int64_t id) const { return devices_->slotOfId(id) != DeviceTable::kNone; }
    void setPublicId(std::int64_t id, const std::string& publicId);
    // The entry only moves when the score beats the one it has, as in the file.
    void offer(const BoardId& board, const RankKey& key);
    // A committed post of a known device: its shown profile, and its score (above 0: a 0 is a
    // registration) offered to the all-time board and the post's day and week.
    void file(std::int64_t device, const ScorePost& post) { file(device, post, prepare(device, post)); }
    // The same, as worked out by prepare() since the last change to the index not made by file().
    void file(std::int64_t device, const ScorePost& post, const Filing& filing);
    // Whether the board's entries are in memory (else offer() ignores it: the file has them).
    bool loaded(const BoardId& board) const { return boards_.count(board) != 0; }
    // Takes the device off every board in memory; with its profile too when forgetDevice.
    void removeEntries(std::int64_t id, bool forgetDevice);
    // Replaces the boards of this game and kind by this one (older periods are not asked for);
    // false, leaving all as it was, when a device was forgotten since entries were prepared.
    bool install(const BoardId& board, Entries entries);
    // Forgets every board's entries (they are loaded again when next asked for).
    void unloadAll() {
        boards_.clear();
        ++reshapes_;
    }
    // Takes what loaded holds in place of this one's devices and boards.
    void replaceWith(BoardIndex& loaded);

    // With lock() shared, or by the one thread that changes the index.
    Filing prepare(std::int64_t device, const ScorePost& post) const;

    // With lock() shared.
    std::optional<Board> query(const BoardQuery& query) const;
    // The device with this key, when it plays game.
    std::optional<std::int64_t> deviceOf(const std::string& key, const std::string& game) const;
    std::optional<DeviceProfile> device(std::int64_t id) const;
    // Each board in memory with its number of entries.
    std::vector<std::pair<BoardId, std::size_t>> sizes() const;

    Lock& lock() const { return lock_; }

private:
    // Offers key to a board; current is the device's member there, when known.
    void place(Entries& entries, std::optional<Member> current, Slot slot, const RankKey& key);

    // The devices stay where they are when replaceWith() swaps them: the boards' orders point at them.
    std::unique_ptr<DeviceTable> devices_;
    std::map<BoardId, Entries> boards_;
    // Counts the changes that may leave a Filing's slot, boards or members stale (entries or
    // devices removed, boards installed or dropped), and those that set a profile.
    std::uint64_t reshapes_ = 1;
    std::uint64_t profiles_ = 0;
    mutable Lock lock_;
};

}  // namespace service
