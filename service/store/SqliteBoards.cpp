#include "service/store/SqliteBoards.h"

#include <algorithm>
#include <map>

#include "service/store/BoardPeriods.h"

namespace service::sqlite {
namespace {

// A board's entries as (device_id, score, at) from ?1 game, ?2 period start, ?3 period end.
#define ALL_ENTRIES "SELECT id, best, best_at FROM devices WHERE game = ?1 AND best > 0"
// Each device's best of the period, reached when first posted: of its best posts, the first kept.
#define PERIOD_ENTRIES                                                                                           \
    "SELECT device_id, score, posted_at FROM (SELECT s.device_id, s.score, s.posted_at, row_number() OVER"      \
    " (PARTITION BY s.device_id ORDER BY s.score DESC, s.id) AS n FROM scores s JOIN devices d ON d.id = s.device_id" \
    " WHERE d.game = ?1 AND s.posted_at >= ?2 AND s.posted_at < ?3 AND s.score > 0) WHERE n = 1"
// Not materialized: the all-time entries are the devices' rows, read through their index (the
// period's are computed once per statement either way).
#define WITH_ENTRIES(ENTRIES) "WITH entries(device_id, score, at) AS NOT MATERIALIZED (" ENTRIES ") "
// The device's entry (?4 its key) and how many are ahead of it.
#define RANK(ENTRIES)                                                                                              \
    WITH_ENTRIES(ENTRIES)                                                                                          \
    ", own AS (SELECT score, at, device_id FROM entries"                                                           \
    "          WHERE device_id = (SELECT id FROM devices WHERE device_key = ?4 AND game = ?1))"                     \
    " SELECT own.score, own.at, own.device_id, (SELECT count(*) FROM entries e WHERE e.score > own.score)"         \
    " + (SELECT count(*) FROM entries e WHERE e.score = own.score AND (e.at, e.device_id) < (own.at, own.device_id))" \
    " FROM own"
// Up to ?8 entries with their profiles, in an order, after a condition on ?5 score, ?6 at, ?7 id.
#define LIST(ENTRIES, WHERE, ORDER)                                                                                \
    WITH_ENTRIES(ENTRIES)                                                                                          \
    "SELECT d.name, d.city, d.country, COALESCE(a.public_id, d.public_id), e.score FROM entries e"                 \
    " JOIN devices d ON d.id = e.device_id LEFT JOIN accounts a ON a.id = d.account_id WHERE " WHERE              \
    " ORDER BY " ORDER " LIMIT ?8"
#define EVERYONE "1"
#define AHEAD "e.score > ?5 OR (e.score = ?5 AND (e.at, e.device_id) < (?6, ?7))"
#define BEST_FIRST "e.score DESC, e.at, e.device_id"
#define BEST_LAST "e.score, e.at DESC, e.device_id DESC"

struct Statements {
    const char* entries;
    const char* rank;
    const char* top;
    const char* bottom;  // the worst first
    const char* ahead;   // the closest ahead first
};

#define STATEMENTS(ENTRIES)                                                                                         \
    Statements {                                                                                                    \
        WITH_ENTRIES(ENTRIES) "SELECT device_id, score, at FROM entries", RANK(ENTRIES),                          \
            LIST(ENTRIES, EVERYONE, BEST_FIRST), LIST(ENTRIES, EVERYONE, BEST_LAST), LIST(ENTRIES, AHEAD, BEST_LAST) \
    }
const Statements kAllTime = STATEMENTS(ALL_ENTRIES);
const Statements kPeriod = STATEMENTS(PERIOD_ENTRIES);
#undef STATEMENTS
#undef BEST_LAST
#undef BEST_FIRST
#undef AHEAD
#undef EVERYONE
#undef LIST
#undef RANK
#undef WITH_ENTRIES
#undef PERIOD_ENTRIES
#undef ALL_ENTRIES

const Statements& statementsFor(BoardKind kind) { return kind == BoardKind::all ? kAllTime : kPeriod; }

UnixTime periodEnd(const BoardId& board) {
    return board.kind == BoardKind::all ? 0 : board.periodStart + (board.kind == BoardKind::daily ? 1 : 7) * kDaySeconds;
}

// Every statement takes the same numbered values; one that uses fewer ignores the rest.
Query& bindBoard(Query& query, const BoardId& board) {
    return query.bind(board.game).bind(board.periodStart).bind(periodEnd(board));
}

}  // namespace

Result<Done> readDevices(Connection& c, BoardIndex& into) {
    {
        Query count(c, "SELECT count(*) FROM devices");
        if (count.next()) into.reserveDevices(static_cast<std::size_t>(count.integer(0)));
    }
    Query devices(c,
                  "SELECT d.id, d.device_key, d.game, d.name, d.city, d.country, COALESCE(a.public_id, d.public_id),"
                  " d.best, d.best_at FROM devices d LEFT JOIN accounts a ON a.id = d.account_id");
    std::map<std::string, BigArray<RankKey>> allTime;
    while (devices.next()) {
        const std::int64_t id = devices.integer(0);
        std::string game = devices.text(2);
        if (const double best = devices.real(7); best > 0) allTime[game].push_back(RankKey{best, devices.integer(8), id});
        into.putDevice(id, devices.text(1),
                       DeviceProfile{std::move(game), devices.text(3), devices.text(4), devices.text(5), devices.text(6)});
    }
    if (devices.failed()) return Result<Done>::fail(StoreCode::failed, "cannot read the devices: " + devices.error());
    for (auto& [game, keys] : allTime) into.install(BoardId{game, BoardKind::all, 0}, into.prepare(BoardKind::all, keys));
    return Result<Done>{};
}

Result<BigArray<RankKey>> readBoard(Connection& c, const BoardId& board) {
    Query rows(c, statementsFor(board.kind).entries);
    bindBoard(rows, board);
    BigArray<RankKey> keys;
    while (rows.next()) keys.push_back(RankKey{rows.real(1), rows.integer(2), rows.integer(0)});
    if (rows.failed()) return failure<BigArray<RankKey>>(rows);
    return Result<BigArray<RankKey>>{StoreCode::ok, std::move(keys), {}};
}

Result<Board> boardFromFile(Connection& c, const BoardQuery& query) {
    const BoardId id{query.game, query.kind, query.periodStart};
    const Statements& statements = statementsFor(query.kind);
    // The rank and the list from one snapshot.
    if (!c.exec("BEGIN")) return Result<Board>::fail(StoreCode::failed, c.error());
    const auto read = [&]() -> Result<Board> {
        Board board;
        Query own(c, statements.rank);
        bindBoard(own, id).bind(query.deviceKey);
        const bool placed = own.next();
        if (own.failed()) return failure<Board>(own);
        if (placed) board.rank = own.integer(3) + 1;
        const bool ahead = query.ahead && placed;
        // Without an entry, the players just ahead are the last ones.
        Query list(c, ahead ? statements.ahead : query.ahead || query.ascending ? statements.bottom : statements.top);
        bindBoard(list, id).bind(query.deviceKey);
        if (ahead) list.bind(own.real(0)).bind(own.integer(1)).bind(own.integer(2));
        else list.bindNull().bindNull().bindNull();
        list.bind(static_cast<std::int64_t>(std::max(0, query.count)));
        while (list.next())
            board.entries.push_back(BoardEntry{list.text(0), list.text(1), list.text(2), list.text(3), list.real(4)});
        if (list.failed()) return failure<Board>(list);
        // Read from the closest up: the list runs from the best down to them.
        if (query.ahead) std::reverse(board.entries.begin(), board.entries.end());
        return Result<Board>{StoreCode::ok, std::move(board), {}};
    };
    Result<Board> board = read();
    c.exec("COMMIT");
    return board;
}

}  // namespace service::sqlite
