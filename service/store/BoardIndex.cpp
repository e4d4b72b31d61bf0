#include "service/store/BoardIndex.h"

#include <algorithm>
#include <cmath>

namespace service {
namespace {

// A chunk splits in two past this size; a few hundred entries move on an insert at most.
constexpr std::size_t kChunkLimit = 1024;

}  // namespace

bool isAhead(const RankKey& a, const RankKey& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.reachedAt != b.reachedAt) return a.reachedAt < b.reachedAt;
    return a.deviceId < b.deviceId;
}

std::size_t RankedList::chunkFor(const RankKey& key) const {
    // The first chunk whose last entry is not ahead of key; the last chunk when all are.
    const auto found = std::partition_point(chunks_.begin(), chunks_.end(),
                                            [&](const std::vector<RankKey>& chunk) { return isAhead(chunk.back(), key); });
    return found == chunks_.end() ? chunks_.size() - 1 : static_cast<std::size_t>(found - chunks_.begin());
}

void RankedList::insert(const RankKey& key) {
    ++size_;
    if (chunks_.empty()) {
        chunks_.push_back({key});
        rebuildSizes();
        return;
    }
    const std::size_t index = chunkFor(key);
    std::vector<RankKey>& chunk = chunks_[index];
    chunk.insert(std::lower_bound(chunk.begin(), chunk.end(), key, isAhead), key);
    if (chunk.size() <= kChunkLimit) return grow(index, 1);
    // A split every few hundred inserts: rebuilding the tree costs a pass over the chunks.
    std::vector<RankKey> upper(chunk.begin() + static_cast<std::ptrdiff_t>(chunk.size() / 2), chunk.end());
    chunk.resize(chunk.size() / 2);
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(upper));
    rebuildSizes();
}

void RankedList::erase(const RankKey& key) {
    if (chunks_.empty()) return;
    const std::size_t index = chunkFor(key);
    std::vector<RankKey>& chunk = chunks_[index];
    const auto found = std::lower_bound(chunk.begin(), chunk.end(), key, isAhead);
    if (found == chunk.end() || isAhead(*found, key) || isAhead(key, *found)) return;
    chunk.erase(found);
    --size_;
    if (!chunk.empty()) return grow(index, -1);
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(index));
    rebuildSizes();
}

void RankedList::grow(std::size_t index, std::ptrdiff_t by) {
    for (std::size_t i = index + 1; i < sizes_.size(); i += i & (~i + 1)) sizes_[i] += static_cast<std::size_t>(by);
}

void RankedList::rebuildSizes() {
    sizes_.assign(chunks_.size() + 1, 0);
    for (std::size_t i = 1; i < sizes_.size(); ++i) {
        sizes_[i] += chunks_[i - 1].size();
        if (const std::size_t parent = i + (i & (~i + 1)); parent < sizes_.size()) sizes_[parent] += sizes_[i];
    }
}

std::size_t RankedList::entriesBefore(std::size_t index) const {
    std::size_t sum = 0;
    for (std::size_t i = index; i > 0; i -= i & (~i + 1)) sum += sizes_[i];
    return sum;
}

std::pair<std::size_t, std::size_t> RankedList::chunkAt(std::size_t position) const {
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

std::size_t RankedList::countAhead(const RankKey& key) const {
    if (chunks_.empty()) return 0;
    const std::size_t index = chunkFor(key);
    const std::vector<RankKey>& chunk = chunks_[index];
    return entriesBefore(index) +
           static_cast<std::size_t>(std::lower_bound(chunk.begin(), chunk.end(), key, isAhead) - chunk.begin());
}

void RankedList::visit(std::size_t from, std::size_t count, const std::function<void(const RankKey&)>& visit) const {
    if (from >= size_) return;
    auto [index, offset] = chunkAt(from);
    for (; index < chunks_.size() && count > 0; ++index, offset = 0) {
        const std::vector<RankKey>& chunk = chunks_[index];
        for (std::size_t i = offset; i < chunk.size() && count > 0; ++i, --count) visit(chunk[i]);
    }
}

void BoardIndex::putDevice(std::int64_t id, const std::string& key, DeviceProfile profile) {
    deviceIds_[key] = id;
    devices_[id] = std::move(profile);
}

DeviceProfile* BoardIndex::device(std::int64_t id) {
    return const_cast<DeviceProfile*>(std::as_const(*this).device(id));
}

const DeviceProfile* BoardIndex::device(std::int64_t id) const {
    const auto found = devices_.find(id);
    return found == devices_.end() ? nullptr : &found->second;
}

void BoardIndex::offer(const BoardId& board, const RankKey& key) {
    const auto found = boards_.find(board);
    if (found == boards_.end()) return;
    Entries& entries = found->second;
    const auto [current, added] = entries.byDevice.try_emplace(key.deviceId, key);
    if (!added) {
        if (!(key.score > current->second.score)) return;
        entries.order.erase(current->second);
        current->second = key;
    }
    entries.order.insert(key);
}

void BoardIndex::file(std::int64_t device, const ScorePost& post) {
    if (DeviceProfile* profile = this->device(device)) {
        profile->name = post.name;
        profile->city = post.city;
        profile->country = post.country;
    }
    if (!(post.score > 0)) return;  // a registration: the device, on no board
    const RankKey key{post.score, post.at, device};
    offer(BoardId{post.game, BoardKind::all, 0}, key);
    offer(BoardId{post.game, BoardKind::daily, post.dayStart}, key);
    offer(BoardId{post.game, BoardKind::weekly, post.weekStart}, key);
}

void BoardIndex::removeEntries(std::int64_t id, bool forgetDevice) {
    for (auto& [board, entries] : boards_) {
        const auto found = entries.byDevice.find(id);
        if (found == entries.byDevice.end()) continue;
        entries.order.erase(found->second);
        entries.byDevice.erase(found);
    }
    if (!forgetDevice) return;
    devices_.erase(id);
    std::erase_if(deviceIds_, [id](const auto& known) { return known.second == id; });
}

BoardIndex::Entries BoardIndex::prepare(std::vector<RankKey> keys) {
    Entries entries;
    std::sort(keys.begin(), keys.end(), isAhead);
    for (const RankKey& key : keys) {
        entries.byDevice.emplace(key.deviceId, key);
        entries.order.insert(key);
    }
    return entries;
}

void BoardIndex::install(const BoardId& board, Entries entries) {
    for (auto it = boards_.begin(); it != boards_.end();) {
        if (it->first.game == board.game && it->first.kind == board.kind) it = boards_.erase(it);
        else ++it;
    }
    boards_[board] = std::move(entries);
}

void BoardIndex::replaceWith(BoardIndex& loaded) {
    devices_.swap(loaded.devices_);
    deviceIds_.swap(loaded.deviceIds_);
    boards_.swap(loaded.boards_);
}

std::optional<std::int64_t> BoardIndex::deviceId(const std::string& key) const {
    const auto found = deviceIds_.find(key);
    if (found == deviceIds_.end()) return std::nullopt;
    return found->second;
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
    const RankedList& order = entries.order;

    Board board;
    // Without an entry the device stands behind everyone.
    std::size_t position = order.size();
    if (const auto id = deviceId(query.deviceKey)) {
        if (const auto own = entries.byDevice.find(*id); own != entries.byDevice.end()) {
            position = order.countAhead(own->second);
            board.rank = static_cast<std::int64_t>(position) + 1;
        }
    }
    const auto count = static_cast<std::size_t>(std::max(0, query.count));
    std::vector<RankKey> keys;
    const auto take = [&](const RankKey& key) { keys.push_back(key); };
    if (query.ahead) order.visit(position > count ? position - count : 0, std::min(count, position), take);
    else if (!query.ascending) order.visit(0, count, take);
    else {
        order.visit(order.size() > count ? order.size() - count : 0, count, take);
        std::reverse(keys.begin(), keys.end());
    }
    for (const RankKey& key : keys) {
        const auto profile = devices_.find(key.deviceId);
        if (profile == devices_.end()) continue;
        const DeviceProfile& p = profile->second;
        board.entries.push_back(BoardEntry{p.name, p.city, p.country, p.publicId, key.score});
    }
    return board;
}

}  // namespace service
