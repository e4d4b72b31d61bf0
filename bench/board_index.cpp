// A board read in memory at 10,000 and at 1,000,000 players: the rank of a random player and
// the top 10, as "topscores" asks, on the all-time board. Reports ns per read at each size and,
// on the larger, vs_10k (time ÷ the 10,000-player read measured in the same run; goal <= 1.2 in
// instructions, see bench/README.md for the callgrind count). Wall time at a million also pays
// for cache misses the instruction count does not see. Also reports the resident bytes the
// board and its devices take per player (hex keys and public ids as the service issues them),
// and the time a backup's new best takes to move its entry on the board of a million.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <random>

#include "bench/support/LoadTools.h"
#include "service/store/BoardIndex.h"

namespace {

using service::BoardIndex;

struct Board {
    BoardIndex index;
    int players = 0;
    double bytesPerPlayer = 0;
};

// 32 hex digits, as the service's device keys and public ids are.
std::string hexId(int i, unsigned salt) {
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", static_cast<unsigned>(i), salt, static_cast<unsigned>(i) * 2654435761u,
                  salt ^ 0x5bd1e995u);
    return text;
}

Board& boardOf(int players) {
    static std::map<int, std::unique_ptr<Board>> boards;
    auto& board = boards[players];
    if (board) return *board;
    board = std::make_unique<Board>();
    board->players = players;
    const double before = benchtools::residentMegabytes(getpid());
    std::mt19937 random(5);
    std::vector<service::RankKey> keys;
    const std::unique_lock lock(board->index.lock());
    for (int i = 1; i <= players; ++i) {
        board->index.putDevice(i, hexId(i, 1),
                               service::DeviceProfile{"zorbo", "Player " + std::to_string(i), "City " + std::to_string(i % 500),
                                                      "Country", hexId(i, 2)});
        keys.push_back(service::RankKey{static_cast<double>(random() % 1'000'000), 1, i});
    }
    board->index.install(service::BoardId{"zorbo", service::BoardKind::all, 0}, board->index.prepare(service::BoardKind::all, keys));
    std::vector<service::RankKey>().swap(keys);  // freed, as a load frees what it read
    malloc_trim(0);  // as the stores do after a load
    board->bytesPerPlayer = (benchtools::residentMegabytes(getpid()) - before) * 1024 * 1024 / players;
    return *board;
}

std::map<int, double>& timeAt() {
    static std::map<int, double> times;
    return times;
}

void BM_BoardRead(benchmark::State& state) {
    Board& board = boardOf(static_cast<int>(state.range(0)));
    std::mt19937 random(9);
    std::vector<std::string> keys;
    for (int i = 0; i < 4096; ++i) keys.push_back(hexId(static_cast<int>(random() % board.players + 1), 1));
    service::BoardQuery query{"zorbo", service::BoardKind::all, 0, "", 10, false, false};
    constexpr int kBatch = 1000;
    std::size_t next = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            query.deviceKey = keys[next++ % keys.size()];
            const std::shared_lock lock(board.index.lock());
            benchmark::DoNotOptimize(board.index.query(query));
        }
        const double batch = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(batch);
        seconds += batch;
    }
    const double ns = seconds * 1e9 / static_cast<double>(state.iterations() * kBatch);
    timeAt()[board.players] = ns;
    state.counters["ns_per_read"] = ns;
    state.counters["bytes_per_player"] = board.bytesPerPlayer;
    if (const auto small = timeAt().find(10'000); small != timeAt().end() && board.players != 10'000)
        state.counters["vs_10k"] = ns / small->second;
}

// What a backup does to the board: a new best for a random player, its entry moved up. The
// scores only rise, so a long run moves entries towards the top as real boards do.
void BM_BoardOffer(benchmark::State& state) {
    Board& board = boardOf(static_cast<int>(state.range(0)));
    std::mt19937 random(13);
    const service::BoardId all{"zorbo", service::BoardKind::all, 0};
    constexpr int kBatch = 1000;
    double seconds = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            const int device = static_cast<int>(random() % board.players) + 1;
            const std::unique_lock lock(board.index.lock());
            board.index.offer(all, service::RankKey{static_cast<double>(random() % 1'100'000), 2, device});
        }
        const double batch = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.SetIterationTime(batch);
        seconds += batch;
    }
    state.counters["ns_per_offer"] = seconds * 1e9 / static_cast<double>(state.iterations() * kBatch);
}

// What the store's writer holds the boards' lock for, per post of a batch of 64 backups (new
// bests or not, profiles unchanged, on the all-time board, a day and a week of 100,000 players):
// held_ns with each post's filing worked out before the lock, as the writer does, and whole_ns
// with all of it under the lock, in alternate batches of one run; held_vs_whole is their ratio.
void BM_BoardFileHeld(benchmark::State& state) {
    constexpr int kPlayers = 100'000;
    constexpr int kBatch = 64;
    static BoardIndex index;
    static std::once_flag filled;
    std::call_once(filled, [] {
        std::mt19937 random(17);
        std::vector<service::RankKey> all, day, week;
        const std::unique_lock lock(index.lock());
        for (int i = 1; i <= kPlayers; ++i) {
            index.putDevice(i, hexId(i, 1), service::DeviceProfile{"zorbo", "Player " + std::to_string(i), "City", "Country", hexId(i, 2)});
            const double score = static_cast<double>(random() % 1'000'000);
            all.push_back(service::RankKey{score, 1, i});
            if (i % 2 == 0) week.push_back(service::RankKey{score / 2, 1, i});
            if (i % 8 == 0) day.push_back(service::RankKey{score / 4, 1, i});
        }
        index.install(service::BoardId{"zorbo", service::BoardKind::all, 0}, index.prepare(service::BoardKind::all, all));
        index.install(service::BoardId{"zorbo", service::BoardKind::daily, 86'400}, index.prepare(service::BoardKind::daily, day));
        index.install(service::BoardId{"zorbo", service::BoardKind::weekly, 0}, index.prepare(service::BoardKind::weekly, week));
    });
    std::mt19937 random(19);
    std::vector<std::pair<std::int64_t, service::ScorePost>> posts(kBatch);
    std::vector<BoardIndex::Filing> filings(kBatch);
    double held[2] = {0, 0};
    std::int64_t batches[2] = {0, 0};
    for (auto _ : state) {
        const int whole = static_cast<int>(batches[0] + batches[1]) % 2;
        for (auto& [device, post] : posts) {
            device = static_cast<int>(random() % kPlayers) + 1;
            post = service::ScorePost{"zorbo", {}, "Player " + std::to_string(device), "City", "Country", {},
                                      static_cast<double>(random() % 1'000'000), 2, 86'400, 0};
        }
        if (!whole)
            for (int i = 0; i < kBatch; ++i) filings[i] = index.prepare(posts[i].first, posts[i].second);
        const auto started = std::chrono::steady_clock::now();
        {
            const std::unique_lock lock(index.lock());
            for (int i = 0; i < kBatch; ++i) {
                if (whole) index.file(posts[i].first, posts[i].second);
                else index.file(posts[i].first, posts[i].second, filings[i]);
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        held[whole] += seconds;
        ++batches[whole];
        state.SetIterationTime(seconds);
    }
    const auto perPost = [&](int whole) { return held[whole] * 1e9 / static_cast<double>(std::max<std::int64_t>(1, batches[whole]) * kBatch); };
    state.counters["held_ns"] = perPost(0);
    state.counters["whole_ns"] = perPost(1);
    state.counters["held_vs_whole"] = perPost(0) / perPost(1);
    state.counters["load"] = benchtools::loadAverage();
}

}  // namespace

BENCHMARK(BM_BoardRead)->Arg(10'000)->Arg(1'000'000)->UseManualTime();
BENCHMARK(BM_BoardOffer)->Arg(1'000'000)->UseManualTime();
BENCHMARK(BM_BoardFileHeld)->UseManualTime();
BENCHMARK_MAIN();
