#include "service/store/PostgresBoards.h"

#include <malloc.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <shared_mutex>

#include "service/store/BoardPeriods.h"

namespace service {
namespace {

using pg::Rows;
using pg::Statement;

// A board's entries with their devices, read through the cursor a page at a time (see load).
const Statement kLoadBoard{
    "boards_load",
    "DECLARE boards_load NO SCROLL CURSOR FOR"
    " SELECT b.device_id, b.score, b.reached_at, d.device_key, d.game, d.name, d.city, d.country,"
    " COALESCE(a.public_id, d.public_id) FROM board_entries b JOIN devices d ON d.id = b.device_id"
    " LEFT JOIN accounts a ON a.id = d.account_id"
    " WHERE b.game = $1 AND b.kind = $2::smallint AND b.period_start = $3::bigint AND b.score > 0"};
const Statement kRefresh{
    "boards_refresh",
    "SELECT d.id, d.device_key, d.game, d.name, d.city, d.country, COALESCE(a.public_id, d.public_id),"
    " b.kind, b.period_start, b.score, b.reached_at FROM devices d LEFT JOIN accounts a ON a.id = d.account_id"
    " LEFT JOIN board_entries b ON b.device_id = d.id WHERE d.id = ANY($1::bigint[])"};

// Every game with an entry on its all-time board, and how many: a few rows of band counts a
// game, where the devices or the entries are a million.
const Statement kGames{"boards_games",
                       "SELECT game, sum(n) FROM board_bands WHERE level = 2 AND kind = 0 AND period_start = 0"
                       " GROUP BY game HAVING sum(n) > 0"};

constexpr auto kListenWait = std::chrono::milliseconds(250);

// Named, so that an operator (or a test) can tell the listening connection from the pool's.
// Also on the operator's channel: scores taken off a board are the one change that lowers it.
void startListening(pg::Connection& connection) {
    connection.execute("SET application_name = 'zorbolt-boards-listener'");
    connection.execute("LISTEN zorbolt_boards");
    connection.execute("LISTEN zorbolt_changes");
}

DeviceProfile profileAt(const Rows& rows, int row, int first) {
    return DeviceProfile{rows.text(row, first), rows.text(row, first + 1), rows.text(row, first + 2),
                         rows.text(row, first + 3), rows.text(row, first + 4)};
}

}  // namespace

PostgresBoards::PostgresBoards(std::string url, pg::Pool& pool, int loadPage)
    : url_(std::move(url)), pool_(pool), loadPage_(std::max(1, loadPage)),
      fetchName_("boards_fetch_" + std::to_string(loadPage_)),
      fetchSql_("FETCH " + std::to_string(loadPage_) + " FROM boards_load"),
      listening_(std::make_unique<pg::Connection>(url_)) {
    startListening(*listening_);
    loader_ = std::make_unique<LoadQueue>(nullptr, [this](const BoardId& board) {
        try {
            load(board);
        } catch (const pg::Error&) {
            // Read from the database meanwhile; a later read asks again.
        }
    });
    askCurrent(*listening_);
    listener_ = std::thread([this] { listen(); });
}

PostgresBoards::~PostgresBoards() {
    closing_ = true;
    listener_.join();
    loader_.reset();
}

std::optional<Board> PostgresBoards::held(const BoardQuery& query) {
    const std::shared_lock lock(index_.lock());
    return index_.query(query);
}

std::optional<Board> PostgresBoards::board(const BoardQuery& query) {
    if (auto board = held(query)) return board;
    loader_->ask(BoardId{query.game, query.kind, query.periodStart});
    return std::nullopt;
}

void PostgresBoards::askCurrent(pg::Connection& connection) {
    const Rows games = connection.run(kGames);
    // Nearly every device with a score is on its game's all-time board. Room for them all at once,
    // while the tables are empty: grown as the loads file devices, a table of a million is copied
    // under the lock that every read takes, a stall of 100 ms and more.
    std::size_t devices = 0;
    for (int row = 0; row < games.size(); ++row) devices += static_cast<std::size_t>(games.integer(row, 1));
    {
        const std::unique_lock indexLock(index_.lock());
        index_.reserveDevices(devices);
    }
    const UnixTime now = std::time(nullptr);
    // The smallest first: more boards are in sooner, and the all-time boards take longest.
    for (const BoardKind kind : {BoardKind::daily, BoardKind::weekly, BoardKind::all}) {
        for (int row = 0; row < games.size(); ++row) loader_->ask(BoardId{games.text(row, 0), kind, periodStart(kind, now)});
    }
}

void PostgresBoards::loadAfresh(pg::Connection& connection) {
    {
        const std::lock_guard lock(loadLock_);
        const std::unique_lock indexLock(index_.lock());
        index_.unloadAll();
    }
    askCurrent(connection);
}

void PostgresBoards::load(const BoardId& board) {
    const std::lock_guard lock(loadLock_);
    {
        const std::shared_lock indexLock(index_.lock());
        if (index_.loaded(board)) return;
    }
    // One statement, one snapshot, read through a cursor a page at a time: a million-row result
    // held whole cost more resident memory than the board it fills, and freed it only in part.
    // The devices are filed in short turns of the lock (a few hundred each: 4,096 held every
    // read back for 5-25 ms on a busy machine), the entries built with it shared: reads
    // of the boards already in memory go on meanwhile, and this one is answered from the database
    // until it is in. Devices are never forgotten here, so the entries always install.
    BigArray<RankKey> keys;  // in pages of their own, given back once the board is built
    {
        pg::Pool::Lease connection = pool_.acquire();
        pg::Transaction snapshot(*connection, "BEGIN READ ONLY");
        // A cursor is planned for its first rows (a nested loop over the devices: about 20 s for a
        // million); this one is read whole (a hash join: a few seconds).
        connection->execute("SET LOCAL cursor_tuple_fraction = 1");
        connection->run(kLoadBoard,
                        {board.game, std::to_string(static_cast<int>(board.kind)), std::to_string(board.periodStart)});
        const Statement fetch{fetchName_.c_str(), fetchSql_.c_str()};
        for (bool more = true; more;) {
            const Rows rows = connection->run(fetch);
            for (int row = 0; row < rows.size(); ++row)
                keys.push_back(RankKey{rows.number(row, 1), rows.integer(row, 2), rows.integer(row, 0)});
            constexpr int kDevicesPerTurn = 256;
            for (int first = 0; first < rows.size(); first += kDevicesPerTurn) {
                const std::unique_lock indexLock(index_.lock());
                for (int row = first; row < std::min(rows.size(), first + kDevicesPerTurn); ++row)
                    index_.putDevice(rows.integer(row, 0), rows.text(row, 3), profileAt(rows, row, 4));
            }
            more = rows.size() == loadPage_;
        }
        snapshot.commit();
    }
    std::optional<BoardIndex::Entries> entries;
    {
        const std::shared_lock indexLock(index_.lock());
        entries.emplace(index_.prepare(board.kind, keys));
    }
    {
        const std::unique_lock indexLock(index_.lock());
        index_.install(board, std::move(*entries));
    }
    // The rows and what was sorted are freed: give them back rather than keep them resident.
    malloc_trim(0);
}

void PostgresBoards::filed(const ScorePost& post, std::int64_t device, const std::string& publicId) {
    // Without loadLock_: a board loading meanwhile may miss it, and the announcement mends that.
    const std::unique_lock indexLock(index_.lock());
    if (!index_.knows(device))
        index_.putDevice(device, post.deviceKey, DeviceProfile{post.game, {}, {}, {}, publicId});
    index_.file(device, post);
}

void PostgresBoards::refresh(pg::Connection& connection, const std::vector<std::int64_t>& devices) {
    if (devices.empty()) return;
    std::string ids = "{";
    for (const std::int64_t id : devices) ids += std::to_string(id) + ",";
    ids.back() = '}';
    const Rows rows = connection.run(kRefresh, {ids});
    const std::lock_guard lock(loadLock_);
    const std::unique_lock indexLock(index_.lock());
    std::int64_t previous = -1;
    for (int row = 0; row < rows.size(); ++row) {
        const std::int64_t id = rows.integer(row, 0);
        if (id != previous) index_.putDevice(id, rows.text(row, 1), profileAt(rows, row, 2));
        previous = id;
        if (rows.null(row, 7) || !(rows.number(row, 9) > 0)) continue;  // on no board (yet)
        // An entry only rises, so entries read in any order end at the database's.
        index_.offer(BoardId{rows.text(row, 2), static_cast<BoardKind>(rows.integer(row, 7)), rows.integer(row, 8)},
                     RankKey{rows.number(row, 9), rows.integer(row, 10), id});
    }
}

void PostgresBoards::listen() {
    while (!closing_) {
        try {
            if (!listening_) {
                listening_ = std::make_unique<pg::Connection>(url_);
                startListening(*listening_);
                // Announcements may have gone by while nothing listened.
                loadAfresh(*listening_);
            }
            std::vector<std::int64_t> devices;
            bool lowered = false;
            for (const std::string& payload : listening_->notifications(kListenWait)) {
                std::int64_t id = 0;
                if (std::from_chars(payload.data(), payload.data() + payload.size(), id).ec == std::errc()) devices.push_back(id);
                lowered = lowered || payload == "scores";
            }
            if (lowered) {
                // Rare: every board loads afresh rather than finding what went.
                loadAfresh(*listening_);
            }
            std::sort(devices.begin(), devices.end());
            devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
            refresh(*listening_, devices);
        } catch (const pg::Error&) {
            listening_.reset();
            std::this_thread::sleep_for(kListenWait);
        }
    }
}

}  // namespace service
