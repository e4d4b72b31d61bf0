/*
 * Keeps each board as two structures that must agree: its Members hold the keys, and its ranked
 * order holds only member numbers, which it compares by reading Members. So an entry leaves the
 * order before its key changes, and a key is written before its member enters. A post goes through
 * prepare(), which only reads, then file(), which applies the result through place(); reshapes_
 * and profiles_ tell file() whether that result still holds. A load goes through the other
 * prepare(), then install(). Nothing here takes the lock: that is the caller's part.
 */
#include "service/store/BoardIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace service {
namespace {

using Member = BoardIndex::Member;
constexpr double kNoEntry = std::numeric_limits<double>::quiet_NaN();

std::uint64_t slotHash(DeviceTable::Slot slot) { return mixBits(slot); }

}  // namespace

std::uint64_t BoardIndex::Members::SlotMemberHash::operator()(const SlotMember& entry) const { return slotHash(entry.slot); }

std::optional<Member> BoardIndex::Members::find(Slot slot) const {
    if (bySlot_) {
        if (slot >= keys_.size() || std::isnan(keys_[slot].score)) return std::nullopt;
        return slot;
    }
    const SlotMember* found = table_.find(slotHash(slot), [slot](const SlotMember& e) { return e.slot == slot; });
    return found ? std::optional<Member>(found->member) : std::nullopt;
}

Member BoardIndex::Members::add(Slot slot, double score, std::int64_t reachedAt) {
    if (bySlot_) {
        // Slots passed over get the NaN score: adding slot 5 to an empty board makes six keys,
        // with 0 to 4 marked as having no entry.
        if (slot >= keys_.size()) keys_.resize(slot + 1, Key{kNoEntry, 0});
        keys_[slot] = Key{score, reachedAt};
        return slot;
    }
    // A new number is the next index of keys_ and slots_, which grow together; a freed number is
    // used first.
    Member member = static_cast<Member>(keys_.size());
    if (free_.empty()) {
        keys_.push_back(Key{score, reachedAt});
        slots_.push_back(slot);
    } else {
        member = free_.back();
        free_.pop_back();
        keys_[member] = Key{score, reachedAt};
        slots_[member] = slot;
    }
    table_.insert(slotHash(slot), SlotMember{slot, member}, SlotMemberHash{});
    return member;
}

// Call this after the order has dropped the member: the order finds it by its key, which is
// blanked here on an all-time board and may be overwritten by the next add() on the others.
void BoardIndex::Members::erase(Member member) {
    if (bySlot_) {
        keys_[member].score = kNoEntry;
        return;
    }
    const Slot slot = slots_[member];
    table_.erase(slotHash(slot), [slot](const SlotMember& e) { return e.slot == slot; }, SlotMemberHash{});
    free_.push_back(member);
}

void BoardIndex::Members::reserve(std::size_t count) {
    keys_.reserve(count);  // by slot: about the devices' count, since nearly all have an entry
    if (bySlot_) return;
    slots_.reserve(count);
    table_.reserve(count, SlotMemberHash{});
}

bool isAhead(const RankKey& a, const RankKey& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.reachedAt != b.reachedAt) return a.reachedAt < b.reachedAt;
    return a.deviceId < b.deviceId;
}

BoardIndex::Entries BoardIndex::prepare(BoardKind kind, std::span<RankKey> keys) const {
    // Sorted by id, not by slot: the same order, with no device looked up while sorting.
    std::sort(keys.begin(), keys.end(), isAhead);
    Entries entries(devices_.get(), kind);
    // The slots found below go stale if a device is forgotten before install(), which compares
    // this count to notice.
    entries.removalsSeen = devices_->removals();
    entries.members->reserve(keys.size());
    BigArray<Member> sorted;
    sorted.reserve(keys.size());
    for (const RankKey& key : keys) {
        const Slot slot = devices_->slotOfId(key.deviceId);
        // A device listed twice keeps its first entry, its best.
        if (slot != DeviceTable::kNone && !entries.members->find(slot))
            sorted.push_back(entries.members->add(slot, key.score, key.reachedAt));
    }
    entries.order.assign(sorted);
    return entries;
}

void BoardIndex::putDevice(std::int64_t id, const std::string& key, const DeviceProfile& profile) {
    // Keys are unique: a device still holding this one went from the database.
    if (const Slot stale = devices_->slotOfKey(key); stale != DeviceTable::kNone && devices_->id(stale) != id)
        removeEntries(devices_->id(stale), true);
    devices_->put(id, key, profile);
    // A Filing prepared earlier may hold an outdated shown, so file() will write the profile
    // again.
    ++profiles_;
}

void BoardIndex::setPublicId(std::int64_t id, const std::string& publicId) {
    if (const Slot slot = devices_->slotOfId(id); slot != DeviceTable::kNone) devices_->setPublicId(slot, publicId);
}

void BoardIndex::offer(const BoardId& board, const RankKey& key) {
    const auto found = boards_.find(board);
    if (found == boards_.end()) return;
    if (const Slot slot = devices_->slotOfId(key.deviceId); slot != DeviceTable::kNone) place(found->second, std::nullopt, slot, key);
}

void BoardIndex::place(Entries& entries, std::optional<Member> current, Slot slot, const RankKey& key) {
    Members& members = *entries.members;
    if (!current) current = members.find(slot);  // perhaps added since it was looked for
    if (current) {
        // An equal score leaves the first reachedAt standing, so repeating one's best costs no
        // place.
        if (!(key.score > members.score(*current))) return;
        // Out of the order under its old key, back in under the new one.
        entries.order.erase(*current);
        // The key must change between the two steps: any earlier, erase() would search by the new
        // score, could miss the member and leave it listed twice.
        members.rescore(*current, key.score, key.reachedAt);
        entries.order.insert(*current);
        return;
    }
    entries.order.insert(members.add(slot, key.score, key.reachedAt));
}

BoardIndex::Filing BoardIndex::prepare(std::int64_t device, const ScorePost& post) const {
    Filing filing;
    filing.reshapes = reshapes_;
    filing.profiles = profiles_;
    filing.slot = devices_->slotOfId(device);
    if (filing.slot == DeviceTable::kNone) return filing;
    filing.shown = devices_->shows(filing.slot, post.name, post.city, post.country);
    if (!(post.score > 0)) return filing;
    const std::array<BoardId, 3> boards{BoardId{post.game, BoardKind::all, 0}, BoardId{post.game, BoardKind::daily, post.dayStart},
                                        BoardId{post.game, BoardKind::weekly, post.weekStart}};
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const auto found = boards_.find(boards[i]);
        if (found == boards_.end()) continue;
        const Entries& entries = found->second;
        // A map node keeps its address while other boards come and go; when this one is dropped,
        // reshapes_ moves on and file() prepares again.
        filing.boards[i] = &entries;
        filing.members[i] = entries.members->find(filing.slot);
        // Where the entry leaves and where it goes are searched for again under the lock: a
        // search now brings what they read into the cache.
        if (filing.members[i] && post.score > entries.members->score(*filing.members[i]))
            static_cast<void>(entries.order.countAheadOf(*filing.members[i]));
    }
    return filing;
}

void BoardIndex::file(std::int64_t device, const ScorePost& post, const Filing& filing) {
    if (filing.reshapes != reshapes_ || filing.slot == DeviceTable::kNone) {
        // Prepared before a removal or a load, or not at all, or for a device added since.
        const Filing now = prepare(device, post);
        // The fresh filing matches reshapes_ and has a slot, so this recurses once at most; a post
        // of a device still unknown is dropped.
        if (now.slot != DeviceTable::kNone) file(device, post, now);
        return;
    }
    // Suppose two posts are prepared while the name is A, and the first sets B: the second, with
    // A, was marked as shown already, and only the changed profiles_ gets A written back.
    if (!filing.shown || filing.profiles != profiles_) {
        devices_->setShown(filing.slot, post.name, post.city, post.country);
        ++profiles_;
    }
    if (!(post.score > 0)) return;  // a registration: the device, on no board
    const RankKey key{post.score, post.at, device};
    // A member found by prepare() still stands, since a removal would have changed reshapes_; one
    // not found is looked for again in place().
    for (std::size_t i = 0; i < filing.boards.size(); ++i)
        if (filing.boards[i] != nullptr) place(const_cast<Entries&>(*filing.boards[i]), filing.members[i], filing.slot, key);
}

void BoardIndex::removeEntries(std::int64_t id, bool forgetDevice) {
    const Slot slot = devices_->slotOfId(id);
    if (slot == DeviceTable::kNone) return;
    for (auto& [board, entries] : boards_) {
        const auto found = entries.members->find(slot);
        if (!found) continue;
        entries.order.erase(*found);
        entries.members->erase(*found);
    }
    // Forgotten last, because the orders break ties by reading the device's id through its slot.
    if (forgetDevice) devices_->forget(slot);
    // A freed member number may go to another device, so filings that carry it must not be used.
    ++reshapes_;
}

bool BoardIndex::install(const BoardId& board, Entries entries) {
    if (entries.removalsSeen != devices_->removals()) return false;
    for (auto it = boards_.begin(); it != boards_.end();) {
        // The same period goes too if it was loaded: emplace() would otherwise keep the old
        // entries and ignore these.
        if (it->first.game == board.game && it->first.kind == board.kind) it = boards_.erase(it);
        else ++it;
    }
    boards_.emplace(board, std::move(entries));
    ++reshapes_;
    return true;
}

void BoardIndex::replaceWith(BoardIndex& loaded) {
    // Devices and boards change hands together, since each order points at the table its slots
    // belong to. The locks and counters stay with their index.
    devices_.swap(loaded.devices_);
    boards_.swap(loaded.boards_);
    ++reshapes_;
    ++loaded.reshapes_;
}

std::optional<std::int64_t> BoardIndex::deviceOf(const std::string& key, const std::string& game) const {
    const Slot slot = devices_->slotOfKey(key);
    if (slot == DeviceTable::kNone || devices_->game(slot) != game) return std::nullopt;
    return devices_->id(slot);
}

std::optional<DeviceProfile> BoardIndex::device(std::int64_t id) const {
    const Slot slot = devices_->slotOfId(id);
    if (slot == DeviceTable::kNone) return std::nullopt;
    return devices_->profile(slot);
}

std::vector<std::pair<BoardId, std::size_t>> BoardIndex::sizes() const {
    std::vector<std::pair<BoardId, std::size_t>> sizes;
    for (const auto& [board, entries] : boards_) sizes.emplace_back(board, entries.order.size());
    return sizes;
}

std::optional<Board> BoardIndex::query(const BoardQuery& query) const {
    const auto found = boards_.find(BoardId{query.game, query.kind, query.periodStart});
    // No value means the board is not loaded; a loaded board without entries gives an empty Board
    // instead.
    if (found == boards_.end()) return std::nullopt;
    const Entries& entries = found->second;
    const auto& order = entries.order;

    Board board;
    // Without an entry the device stands behind everyone.
    std::size_t position = order.size();
    if (const Slot own = devices_->slotOfKey(query.deviceKey); own != DeviceTable::kNone) {
        if (const auto member = entries.members->find(own)) {
            position = order.countAheadOf(*member);
            board.rank = static_cast<std::int64_t>(position) + 1;
        }
    }
    const auto count = static_cast<std::size_t>(std::max(0, query.count));
    std::vector<Member> shown;
    const auto take = [&](Member m) { shown.push_back(m); };
    // The players just ahead, best first: at position 7 with a count of 5 this visits 2 to 6, at
    // position 3 only 0 to 2. A device without an entry gets the last ones of the board. This case
    // wins over ascending.
    if (query.ahead) order.visit(position > count ? position - count : 0, std::min(count, position), take);
    else if (!query.ascending) order.visit(0, count, take);
    else {
        // The worst come first: of 10 entries with a count of 3, positions 7, 8 and 9 are visited,
        // then turned round to 9, 8, 7.
        order.visit(order.size() > count ? order.size() - count : 0, count, take);
        std::reverse(shown.begin(), shown.end());
    }
    board.entries.reserve(shown.size());
    for (const Member m : shown) board.entries.push_back(devices_->entry(entries.members->slot(m), entries.members->score(m)));
    return board;
}

}  // namespace service
