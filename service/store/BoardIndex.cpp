#include "service/store/BoardIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace service {
namespace {

using Placing = BoardIndex::Placing;

std::uint64_t slotHash(DeviceTable::Slot slot) { return mixBits(slot); }
const auto kHashOf = [](const Placing& p) { return slotHash(p.slot); };
constexpr double kNoEntry = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::optional<Placing> BoardIndex::Standings::find(Slot slot) const {
    if (bySlot_) {
        if (slot >= slots_.size() || std::isnan(slots_[slot].score)) return std::nullopt;
        return Placing{slots_[slot].score, slots_[slot].reachedAt, slot};
    }
    const Placing* found = flat_.find(slotHash(slot), [slot](const Placing& p) { return p.slot == slot; });
    return found ? std::optional<Placing>(*found) : std::nullopt;
}

void BoardIndex::Standings::set(const Placing& placing) {
    if (bySlot_) {
        if (placing.slot >= slots_.size()) slots_.resize(placing.slot + 1, Standing{kNoEntry, 0});
        slots_[placing.slot] = Standing{placing.score, placing.reachedAt};
        return;
    }
    const Slot slot = placing.slot;
    if (Placing* found = flat_.find(slotHash(slot), [slot](const Placing& p) { return p.slot == slot; })) *found = placing;
    else flat_.insert(slotHash(slot), placing, kHashOf);
}

void BoardIndex::Standings::erase(Slot slot) {
    if (bySlot_) {
        if (slot < slots_.size()) slots_[slot].score = kNoEntry;
        return;
    }
    flat_.erase(slotHash(slot), [slot](const Placing& p) { return p.slot == slot; }, kHashOf);
}

void BoardIndex::Standings::reserve(std::size_t count) {
    if (!bySlot_) flat_.reserve(count, kHashOf);
}

bool isAhead(const RankKey& a, const RankKey& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.reachedAt != b.reachedAt) return a.reachedAt < b.reachedAt;
    return a.deviceId < b.deviceId;
}

BoardIndex::Entries BoardIndex::prepare(BoardKind kind, std::vector<RankKey> keys) const {
    // Sorted by id, not by slot: the same order, with no device looked up while sorting.
    std::sort(keys.begin(), keys.end(), isAhead);
    Entries entries(devices_.get(), kind);
    entries.removalsSeen = devices_->removals();
    std::vector<Placing> sorted;
    sorted.reserve(keys.size());
    for (const RankKey& key : keys) {
        const Slot slot = devices_->slotOfId(key.deviceId);
        if (slot != DeviceTable::kNone) sorted.push_back(Placing{key.score, key.reachedAt, slot});
    }
    entries.order.assign(sorted);
    entries.standings.reserve(sorted.size());
    for (const Placing& p : sorted) entries.standings.set(p);
    return entries;
}

void BoardIndex::putDevice(std::int64_t id, const std::string& key, const DeviceProfile& profile) {
    // Keys are unique: a device still holding this one went from the database.
    if (const Slot stale = devices_->slotOfKey(key); stale != DeviceTable::kNone && devices_->id(stale) != id)
        removeEntries(devices_->id(stale), true);
    devices_->put(id, key, profile);
}

void BoardIndex::setPublicId(std::int64_t id, const std::string& publicId) {
    if (const Slot slot = devices_->slotOfId(id); slot != DeviceTable::kNone) devices_->setPublicId(slot, publicId);
}

void BoardIndex::offer(const BoardId& board, const RankKey& key) {
    const auto found = boards_.find(board);
    if (found == boards_.end()) return;
    const Slot slot = devices_->slotOfId(key.deviceId);
    if (slot == DeviceTable::kNone) return;
    Entries& entries = found->second;
    const Placing placing{key.score, key.reachedAt, slot};
    if (const auto current = entries.standings.find(slot)) {
        if (!(key.score > current->score)) return;
        entries.order.erase(*current);
    }
    entries.standings.set(placing);
    entries.order.insert(placing);
}

void BoardIndex::file(std::int64_t device, const ScorePost& post) {
    if (const Slot slot = devices_->slotOfId(device); slot != DeviceTable::kNone)
        devices_->setShown(slot, post.name, post.city, post.country);
    if (!(post.score > 0)) return;  // a registration: the device, on no board
    const RankKey key{post.score, post.at, device};
    offer(BoardId{post.game, BoardKind::all, 0}, key);
    offer(BoardId{post.game, BoardKind::daily, post.dayStart}, key);
    offer(BoardId{post.game, BoardKind::weekly, post.weekStart}, key);
}

void BoardIndex::removeEntries(std::int64_t id, bool forgetDevice) {
    const Slot slot = devices_->slotOfId(id);
    if (slot == DeviceTable::kNone) return;
    for (auto& [board, entries] : boards_) {
        const auto found = entries.standings.find(slot);
        if (!found) continue;
        entries.order.erase(*found);
        entries.standings.erase(slot);
    }
    if (forgetDevice) devices_->forget(slot);
}

bool BoardIndex::install(const BoardId& board, Entries entries) {
    if (entries.removalsSeen != devices_->removals()) return false;
    for (auto it = boards_.begin(); it != boards_.end();) {
        if (it->first.game == board.game && it->first.kind == board.kind) it = boards_.erase(it);
        else ++it;
    }
    boards_.emplace(board, std::move(entries));
    return true;
}

void BoardIndex::replaceWith(BoardIndex& loaded) {
    devices_.swap(loaded.devices_);
    boards_.swap(loaded.boards_);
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
    if (found == boards_.end()) return std::nullopt;
    const Entries& entries = found->second;
    const auto& order = entries.order;

    Board board;
    // Without an entry the device stands behind everyone.
    std::size_t position = order.size();
    if (const Slot own = devices_->slotOfKey(query.deviceKey); own != DeviceTable::kNone) {
        if (const auto placing = entries.standings.find(own)) {
            position = order.countAhead(*placing);
            board.rank = static_cast<std::int64_t>(position) + 1;
        }
    }
    const auto count = static_cast<std::size_t>(std::max(0, query.count));
    std::vector<Placing> shown;
    const auto take = [&](const Placing& p) { shown.push_back(p); };
    if (query.ahead) order.visit(position > count ? position - count : 0, std::min(count, position), take);
    else if (!query.ascending) order.visit(0, count, take);
    else {
        order.visit(order.size() > count ? order.size() - count : 0, count, take);
        std::reverse(shown.begin(), shown.end());
    }
    board.entries.reserve(shown.size());
    for (const Placing& p : shown) board.entries.push_back(devices_->entry(p.slot, p.score));
    return board;
}

}  // namespace service
