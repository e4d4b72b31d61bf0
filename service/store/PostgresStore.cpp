// The PostgreSQL store's statements and requests: each runs on a pooled connection, a database
// error becoming a failed Result at that one edge (call); boards are answered from PostgresBoards
// when it holds them. Depends on the libpq layer, the schema, PostgresBoards and the text folding.
#include "service/store/PostgresStore.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include <libpq-fe.h>

#include "service/store/PgConnection.h"
#include "service/store/PgListener.h"
#include "service/store/PostgresBoards.h"
#include "service/store/PostgresSchema.h"
#include "service/store/UniqueClash.h"
#include "service/text/Folding.h"

namespace service {
namespace {

using pg::Param;
using pg::Rows;
using pg::Statement;

std::string number(std::int64_t value) { return std::to_string(value); }

// The shortest text that reads back as the same double.
std::string number(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The unique constraints whose clash the service tells apart, by the names the schema gives
// them; the folded user id clashes as the user id does.
constexpr UniqueClash kUniqueConstraints[] = {
    {"accounts_uid_unique", StoreCode::duplicateUid},
    {"accounts_uid_key_unique", StoreCode::duplicateUid},
    {"accounts_email_unique", StoreCode::duplicateEmail},
};
constexpr std::string_view kUniqueViolation = "23505";

template <typename Value>
Result<Value> failure(const pg::Error& error) {
    if (error.sqlState != kUniqueViolation) return Result<Value>::fail(StoreCode::failed, error.what());
    return Result<Value>::fail(clashCode(kUniqueConstraints, error.constraint));
}

// Every request thread may hold one connection; a few more than the cores the service uses.
unsigned defaultPoolSize() { return std::max(4u, std::thread::hardware_concurrency() + 2); }

const Statement kAddDevice{"add_device",
                           "INSERT INTO devices(game, device_key, public_id, created_at) VALUES ($1, $2, $3, $4)"};
// A post gives the device's id and shown public id, so this process files it in its own boards
// before it answers, and announces the device (see PostgresBoards) once it has committed: a
// NOTIFY in the post's own transaction would hold the server's notification lock until the
// commit reached the disk, one commit at a time, where posts otherwise share their flushes.
// The announcement needs no flush of its own (nothing is lost but the news, if the server
// fails at that moment).
const Statement kPostScore{"post_score",
                           "SELECT post_score($1, $2, $3, $4, $5, $6, $7::float8, $8::bigint, $9::bigint, $10::bigint),"
                           " v.id, v.pid FROM (SELECT d.id, COALESCE(a.public_id, d.public_id) AS pid FROM devices d"
                           " LEFT JOIN accounts a ON a.id = d.account_id WHERE d.device_key = $2 AND d.game = $1) v"};
const Statement kAnnounce{"announce_device",
                          "SELECT set_config('synchronous_commit', 'off', true), pg_notify('zorbolt_boards', $1)"};
// Rare: announced in its own transaction.
const Statement kLinkDevice{"link_device",
                            "WITH linked AS (UPDATE devices d SET account_id = a.id FROM accounts a"
                            " WHERE a.private_id = $1 AND d.device_key = $2 AND d.game = $3 RETURNING d.id)"
                            " SELECT id, pg_notify('zorbolt_boards', id::text) FROM linked"};
const Statement kLatestBackup{"latest_backup",
                              "SELECT d.backup FROM devices d JOIN accounts a ON a.id = d.account_id"
                              " WHERE a.private_id = $1 AND d.game = $2 AND d.backup <> ''"
                              " ORDER BY d.backup_seq DESC LIMIT 1"};

// A board not yet in this process's memory (while PostgresBoards loads it) is read with one
// statement, so the rank and the list come from one snapshot in one round trip. "own" is the device's entry: its id comes from a subquery, so that the entry is
// one primary-key lookup whatever the planner's statistics say (a join was planned as a scan
// of the whole board after a bulk load). "me" holds its rank (see the schema for how it is
// summed; NULL without an entry) and its place in board_order (below the last without one).
// The list is joined to "me" so that a rank comes back also when the list is empty; "place"
// numbers the list rows in their order.
#define BOARD_ME                                                                                                     \
    "WITH own AS (SELECT b.score, b.reached_at, b.device_id FROM board_entries b"                                   \
    "              WHERE b.device_id = (SELECT id FROM devices WHERE device_key = $4 AND game = $1)"                \
    "                AND b.kind = $2::smallint AND b.period_start = $3::bigint AND b.score > 0),"                                  \
    " me AS (SELECT (SELECT 1"                                                                                       \
    "   + COALESCE((SELECT sum(n) FROM board_bands WHERE game = $1 AND kind = $2::smallint"                         \
    "                AND period_start = $3::bigint AND level = 2"                                                      \
    "                AND (parent, band) > (board_band(own.score, 3), board_band(own.score, 2))), 0)"                   \
    "   + COALESCE((SELECT sum(n) FROM board_bands WHERE game = $1 AND kind = $2::smallint"                         \
    "                AND period_start = $3::bigint AND level = 1"                                                      \
    "                AND parent = board_band(own.score, 2) AND band > board_band(own.score, 1)), 0)"                   \
    "   + COALESCE((SELECT sum(n) FROM board_counts WHERE game = $1 AND kind = $2::smallint"                         \
    "                AND period_start = $3::bigint AND parent = board_band(own.score, 1) AND score > own.score), 0)"   \
    "   + (SELECT count(*) FROM board_entries e WHERE e.game = $1 AND e.kind = $2::smallint"                         \
    "       AND e.period_start = $3::bigint AND -e.score = -own.score"                                                 \
    "       AND (-e.score, e.reached_at, e.device_id) < (-own.score, own.reached_at, own.device_id)) FROM own)::bigint" \
    "     AS rank,"                                                                                                  \
    "   COALESCE((SELECT -score FROM own), 'Infinity'::float8) AS key_score,"                                         \
    "   COALESCE((SELECT reached_at FROM own), 0) AS key_at, COALESCE((SELECT device_id FROM own), 0) AS key_id)"    \
    " SELECT me.rank, l.name, l.city, l.country, l.pid, l.score FROM me LEFT JOIN LATERAL ("                        \
    "  SELECT d.name, d.city, d.country, COALESCE(a.public_id, d.public_id) AS pid, b.score, b.place"               \
    "  FROM (SELECT b.*, row_number() OVER (ORDER BY "
#define BOARD_WHERE                                                                                           \
    ") AS place FROM board_entries b WHERE b.game = $1 AND b.kind = $2::smallint AND b.period_start = $3::bigint" \
    " AND (-b.score) < 0"
#define BOARD_END                                                                                  \
    " LIMIT $5::integer) b JOIN devices d ON d.id = b.device_id LEFT JOIN accounts a ON a.id = d.account_id" \
    ") l ON true ORDER BY l.place"
#define BEST_FIRST "-b.score, b.reached_at, b.device_id"
#define BEST_LAST "-b.score DESC, b.reached_at DESC, b.device_id DESC"
const Statement kTopList{"board_top", BOARD_ME BEST_FIRST BOARD_WHERE " ORDER BY " BEST_FIRST BOARD_END};
const Statement kBottomList{"board_bottom", BOARD_ME BEST_LAST BOARD_WHERE " ORDER BY " BEST_LAST BOARD_END};
// The closest ahead first, read backwards from the device's place in board_order.
const Statement kAheadList{"board_ahead", BOARD_ME BEST_LAST BOARD_WHERE
                           " AND (-b.score, b.reached_at, b.device_id) <"
                           " ((SELECT key_score FROM me), (SELECT key_at FROM me), (SELECT key_id FROM me))"
                           " ORDER BY " BEST_LAST BOARD_END};
#undef BEST_FIRST
#undef BEST_LAST
#undef BOARD_WHERE
#undef BOARD_ME
#undef BOARD_END

const Statement kAddAccount{
    "add_account",
    "INSERT INTO accounts(private_id, public_id, uid, uid_key, email, email_key, name, pass_hash, type, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9::integer, $10::bigint)"};
#define ACCOUNT_SELECT "SELECT private_id, name, uid, email, city, country, pass_hash, reset_hash, reset_expires FROM accounts"
const Statement kAccountByUid{"account_by_uid",
                              ACCOUNT_SELECT " WHERE uid = $1 OR uid_key = $2 ORDER BY uid = $1 DESC LIMIT 1"};
const Statement kAccountByPrivateId{"account_by_private_id", ACCOUNT_SELECT " WHERE private_id = $1"};
const Statement kAccountByEmail{"account_by_email", ACCOUNT_SELECT " WHERE email_key = $1"};
#undef ACCOUNT_SELECT
const Statement kUpdateProfile{"update_profile",
                               "UPDATE accounts SET name = $1, email = $2,"
                               // An account kept beside an older look-alike keeps its key while its address folds the same.
                               " email_key = CASE WHEN email_key = $7 || chr(10) || id THEN email_key ELSE $7 END,"
                               " city = $3, country = $4, pass_hash = COALESCE($5, pass_hash),"
                               " reset_hash = CASE WHEN $5 IS NULL THEN reset_hash ELSE '' END,"
                               " reset_expires = CASE WHEN $5 IS NULL THEN reset_expires ELSE 0 END"
                               " WHERE private_id = $6"};
const Statement kSetPasswords{"set_passwords",
                              "UPDATE accounts SET pass_hash = $1, reset_hash = $2, reset_expires = $3::bigint"
                              " WHERE private_id = $4"};

// Held to the end of the transaction: the limits' counts and additions of one subject go one at a
// time across every process. Its first key is any fixed number of this service's own.
const Statement kLockSubject{"lock_subject", "SELECT pg_advisory_xact_lock(7261011, $1::integer)"};
const Statement kCountAttempts{"count_attempts", "SELECT count(*) FROM attempts WHERE subject = $1"};
const Statement kForgetAttempts{"forget_attempts", "DELETE FROM attempts WHERE subject = $1 AND at <= $2::bigint"};
const Statement kReturnAttempt{"return_attempt", "DELETE FROM attempts WHERE ctid ="
                                                 " (SELECT ctid FROM attempts WHERE subject = $1 AND at = $2::bigint LIMIT 1)"};
const Statement kAddAttempt{"add_attempt", "INSERT INTO attempts(subject, at) VALUES ($1, $2::bigint)"};
const Statement kClearAttempts{"clear_attempts", "DELETE FROM attempts WHERE subject = $1"};

// A subject's lock key: FNV-1a, the same in every process, so that locks taken in its order
// cannot deadlock.
std::int32_t lockKey(const std::string& subject) {
    std::uint32_t hash = 2166136261u;
    for (const unsigned char c : subject) hash = (hash ^ c) * 16777619u;
    return static_cast<std::int32_t>(hash);
}

const Statement kLookAlikes{"look_alikes", "SELECT uid FROM accounts WHERE strpos(uid_key, chr(10)) > 0"
                                           " OR strpos(email_key, chr(10)) > 0 ORDER BY id"};

Result<Account> oneAccount(const Rows& rows) {
    if (rows.size() == 0) return Result<Account>::fail(StoreCode::notFound);
    Account account{rows.text(0, 0), rows.text(0, 1), rows.text(0, 2), rows.text(0, 3), rows.text(0, 4),
                    rows.text(0, 5), rows.text(0, 6), rows.text(0, 7), rows.integer(0, 8)};
    return Result<Account>{StoreCode::ok, std::move(account), {}};
}

Result<Done> changedOne(const Rows& rows) {
    return rows.affected() == 0 ? Result<Done>::fail(StoreCode::notFound) : Result<Done>{};
}

}  // namespace

struct PostgresStore::Impl {
    Impl(const std::string& url, unsigned poolSize, int version, std::vector<std::string> notices)
        : url(url), pool(url, poolSize), version(version), notices(std::move(notices)),
          boards(std::make_unique<PostgresBoards>(url, pool)) {}

    // Runs body with a pooled connection; a database error becomes a failed Result.
    template <typename Value, typename Body>
    Result<Value> call(Body&& body) {
        try {
            pg::Pool::Lease connection = pool.acquire();
            return body(*connection);
        } catch (const pg::Error& e) {
            return failure<Value>(e);
        }
    }

    const std::string url;
    pg::Pool pool;
    const int version;
    const std::vector<std::string> notices;
    std::unique_ptr<pg::Listener> listener;  // once changes are watched
    std::unique_ptr<PostgresBoards> boards;
};

PostgresStore::PostgresStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PostgresStore::~PostgresStore() = default;

std::unique_ptr<PostgresStore> PostgresStore::open(const std::string& url, std::string& error) {
    try {
        pg::Connection connection(url);
        const int version = pg::upgradeSchema(connection);
        std::vector<std::string> notices;
        const Rows kept = connection.run(kLookAlikes);
        for (int row = 0; row < kept.size(); ++row) {
            notices.push_back(folding::lookAlikeNotice(kept.text(row, 0)));
        }
        return std::unique_ptr<PostgresStore>(
            new PostgresStore(std::make_unique<Impl>(url, defaultPoolSize(), version, std::move(notices))));
    } catch (const pg::Error& e) {
        error = e.what();
        return nullptr;
    }
}

int PostgresStore::schemaVersion() { return impl_->version; }

Result<Done> PostgresStore::addDevice(const NewDevice& device) {
    return impl_->call<Done>([&](pg::Connection& c) {
        c.run(kAddDevice, {device.game, device.deviceKey, device.publicId, number(device.createdAt)});
        return Result<Done>{};
    });
}

Result<Done> PostgresStore::postScore(const ScorePost& post) {
    return impl_->call<Done>([&](pg::Connection& c) {
        const Rows filed = c.run(kPostScore, {post.game, post.deviceKey, post.name, post.city, post.country, post.data,
                                              number(post.score), number(post.at), number(post.dayStart),
                                              number(post.weekStart)});
        if (filed.size() == 0 || filed.text(0, 0) != "t") return Result<Done>::fail(StoreCode::notFound);
        impl_->boards->filed(post, filed.integer(0, 1), filed.text(0, 2));
        try {
            c.run(kAnnounce, {filed.text(0, 1)});
        } catch (const pg::Error&) {
            // The post is in: only the other processes' news of it is lost (see PostgresBoards).
        }
        return Result<Done>{};
    });
}

Result<Done> PostgresStore::linkDevice(const std::string& game, const std::string& deviceKey,
                                       const std::string& privateId) {
    return impl_->call<Done>([&](pg::Connection& c) {
        const Rows linked = c.run(kLinkDevice, {privateId, deviceKey, game});
        if (linked.size() == 0) return Result<Done>::fail(StoreCode::notFound);
        impl_->boards->refresh(c, {linked.integer(0, 0)});
        return Result<Done>{};
    });
}

Result<std::string> PostgresStore::latestBackup(const std::string& game, const std::string& privateId) {
    return impl_->call<std::string>([&](pg::Connection& c) {
        const Rows backup = c.run(kLatestBackup, {privateId, game});
        if (backup.size() == 0) return Result<std::string>::fail(StoreCode::notFound);
        return Result<std::string>{StoreCode::ok, backup.text(0, 0), {}};
    });
}

Result<Board> PostgresStore::board(const BoardQuery& query) {
    if (auto board = impl_->boards->board(query)) return Result<Board>{StoreCode::ok, std::move(*board), {}};
    return impl_->call<Board>([&](pg::Connection& c) {
        const Statement& statement = query.ahead ? kAheadList : query.ascending ? kBottomList : kTopList;
        const Rows rows = c.run(statement, {query.game, number(static_cast<std::int64_t>(query.kind)),
                                            number(query.periodStart), query.deviceKey,
                                            number(static_cast<std::int64_t>(query.count))});
        Board board;
        if (!rows.null(0, 0)) board.rank = rows.integer(0, 0);
        for (int row = 0; row < rows.size(); ++row) {
            if (rows.null(row, 5)) continue;  // the one row of an empty list
            board.entries.push_back(
                BoardEntry{rows.text(row, 1), rows.text(row, 2), rows.text(row, 3), rows.text(row, 4), rows.number(row, 5)});
        }
        // The closest players ahead came first; the list reads from the best down to them.
        if (query.ahead) std::reverse(board.entries.begin(), board.entries.end());
        return Result<Board>{StoreCode::ok, std::move(board), {}};
    });
}

Result<Done> PostgresStore::addAccount(const NewAccount& account) {
    return impl_->call<Done>([&](pg::Connection& c) {
        c.run(kAddAccount, {account.privateId, account.publicId, account.uid, folding::fold(account.uid), account.email,
                            folding::fold(account.email), account.name, account.passHash, number(static_cast<std::int64_t>(account.type)), number(account.createdAt)});
        return Result<Done>{};
    });
}

Result<Account> PostgresStore::accountByUid(const std::string& uid) {
    return impl_->call<Account>([&](pg::Connection& c) { return oneAccount(c.run(kAccountByUid, {uid, folding::fold(uid)})); });
}

Result<Account> PostgresStore::accountByPrivateId(const std::string& privateId) {
    return impl_->call<Account>([&](pg::Connection& c) { return oneAccount(c.run(kAccountByPrivateId, {privateId})); });
}

Result<Account> PostgresStore::accountByEmail(const std::string& email) {
    return impl_->call<Account>([&](pg::Connection& c) { return oneAccount(c.run(kAccountByEmail, {folding::fold(email)})); });
}

Result<Done> PostgresStore::updateProfile(const std::string& privateId, const ProfileUpdate& update) {
    return impl_->call<Done>([&](pg::Connection& c) {
        return changedOne(
            c.run(kUpdateProfile, {update.name, update.email, update.city, update.country, update.passHash, privateId,
                                   folding::fold(update.email)}));
    });
}

Result<Done> PostgresStore::setPasswords(const std::string& privateId, const std::string& passHash,
                                         const std::string& resetHash, UnixTime resetExpires) {
    return impl_->call<Done>([&](pg::Connection& c) {
        return changedOne(c.run(kSetPasswords, {passHash, resetHash, number(resetExpires), privateId}));
    });
}

Result<bool> PostgresStore::takeAttempts(const std::vector<Limit>& limits, UnixTime at) {
    return impl_->call<bool>([&](pg::Connection& c) {
        std::vector<std::int32_t> keys;
        for (const Limit& limit : limits) keys.push_back(lockKey(limit.subject));
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        pg::Transaction transaction(c);
        for (const std::int32_t key : keys) c.run(kLockSubject, {number(static_cast<std::int64_t>(key))});
        bool under = true;
        for (const Limit& limit : limits) {
            c.run(kForgetAttempts, {limit.subject, number(at - limit.window)});
            under = under && c.run(kCountAttempts, {limit.subject}).integer(0, 0) < limit.limit;
        }
        for (const Limit& limit : limits) {
            if (under) c.run(kAddAttempt, {limit.subject, number(at)});
        }
        transaction.commit();
        return Result<bool>{StoreCode::ok, under, {}};
    });
}

Result<Done> PostgresStore::returnAttempt(const std::string& subject, UnixTime at) {
    return impl_->call<Done>([&](pg::Connection& c) {
        c.run(kReturnAttempt, {subject, number(at)});
        return Result<Done>{};
    });
}

Result<Done> PostgresStore::clearAttempts(const std::string& subject) {
    return impl_->call<Done>([&](pg::Connection& c) {
        c.run(kClearAttempts, {subject});
        return Result<Done>{};
    });
}

std::vector<std::string> PostgresStore::notices() { return impl_->notices; }

}  // namespace service

// The operator's work.
namespace service {
namespace {

#define NOTIFY(what) "SELECT pg_notify('zorbolt_changes', '" what "')"
const Statement kRankedDevices{
    "ranked_devices",
    "SELECT d.public_id, COALESCE(a.uid, ''), d.name, b.score, b.reached_at FROM board_entries b"
    " JOIN devices d ON d.id = b.device_id LEFT JOIN accounts a ON a.id = d.account_id"
    " WHERE b.game = $1 AND b.kind = $2::smallint AND b.period_start = $3::bigint"
    " ORDER BY -b.score, b.reached_at, b.device_id LIMIT $4::integer"};
const Statement kRemoveScores{"remove_scores",
                              "SELECT count(*), COALESCE(sum(remove_board_entries(id)), 0) FROM devices WHERE public_id = $1"};
const Statement kDeviceKey{"device_key", "SELECT device_key FROM devices WHERE public_id = $1"};
const Statement kAddBan{"add_ban",
                        "INSERT INTO bans(subject, shown, until) VALUES ($1, $2, $3::bigint)"
                        " ON CONFLICT (subject) DO UPDATE SET shown = excluded.shown, until = excluded.until"};
const Statement kLiftBan{"lift_ban", "DELETE FROM bans WHERE subject = $1"};
const Statement kBans{"bans", "SELECT subject, shown, until FROM bans ORDER BY subject"};
const Statement kNotifyBans{"notify_bans", NOTIFY("bans")};
const Statement kNotifyScores{"notify_scores", NOTIFY("scores")};
#undef NOTIFY
const Statement kAccountToDelete{"account_to_delete", "SELECT id, email_key FROM accounts WHERE uid = $1 FOR UPDATE"};
const Statement kAccountScores{"account_scores",
                               "SELECT count(*), COALESCE(sum(remove_board_entries(id)), 0) FROM devices"
                               " WHERE account_id = $1::bigint"};
const Statement kAccountBans{"account_bans",
                             "DELETE FROM bans WHERE subject IN"
                             " (SELECT 'device:' || device_key FROM devices WHERE account_id = $1::bigint)"};
const Statement kAccountDevices{"account_devices", "DELETE FROM devices WHERE account_id = $1::bigint"};
const Statement kAccountAttempts{"account_attempts",
                                 "DELETE FROM attempts WHERE subject = 'login-uid:' || $1"
                                 " OR lower(subject COLLATE \"C\") = 'reset-mail:' || $2"};
const Statement kDeleteAccount{"delete_account", "DELETE FROM accounts WHERE id = $1::bigint"};
// The export reads each table in pages by id, all in one snapshot, so a large store never sits
// in memory whole; the id is the last column.
constexpr int kExportPage = 5000;
const Statement kExportAccounts{"export_accounts",
                                "SELECT private_id, public_id, uid, email, name, pass_hash, type, created_at, city, country,"
                                " reset_hash, reset_expires, id FROM accounts WHERE id > $1::bigint ORDER BY id LIMIT $2::integer"};
const Statement kExportDevices{"export_devices",
                               "SELECT d.game, d.device_key, d.public_id, d.created_at, COALESCE(a.private_id, ''), d.name,"
                               " d.city, d.country, d.backup, d.id FROM devices d LEFT JOIN accounts a ON a.id = d.account_id"
                               " WHERE d.id > $1::bigint ORDER BY d.id LIMIT $2::integer"};
const Statement kExportScores{"export_scores",
                              "SELECT d.device_key, s.score, s.posted_at, s.id = d.backup_seq, s.id FROM scores s"
                              " JOIN devices d ON d.id = s.device_id WHERE s.id > $1::bigint ORDER BY s.id LIMIT $2::integer"};

// Calls visit for every row of a paged export statement.
template <typename Visit>
void eachPage(pg::Connection& c, const Statement& statement, int idColumn, Visit&& visit) {
    for (std::string last = "0";;) {
        const Rows rows = c.run(statement, {last, number(static_cast<std::int64_t>(kExportPage))});
        for (int r = 0; r < rows.size(); ++r) visit(rows, r);
        if (rows.size() < kExportPage) return;
        last = rows.text(rows.size() - 1, idColumn);
    }
}
// Every entry is counted once in the level-2 bands, the fewest rows that sum to a board's size.
const Statement kBoardSizes{"board_sizes",
                            "SELECT game, kind, sum(n) FROM board_bands WHERE level = 2 AND ((kind = 0 AND period_start = 0)"
                            " OR (kind = 1 AND period_start = $1::bigint) OR (kind = 2 AND period_start = $2::bigint))"
                            " GROUP BY game, kind ORDER BY game, kind"};
const Statement kEmpty{"empty",
                       "SELECT NOT EXISTS(SELECT 1 FROM accounts) AND NOT EXISTS(SELECT 1 FROM devices)"};

}  // namespace

// A connection of its own: the pool may hold connections the server dropped when it went, which
// would each fail once however well the server answers now.
Result<Done> PostgresStore::ping() {
    PGconn* conn = pg::connectWithin(impl_->url, 2);
    PGresult* answer = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, "SELECT 1") : nullptr;
    const bool answered = answer != nullptr && PQresultStatus(answer) == PGRES_TUPLES_OK;
    const std::string why = answered ? std::string() : PQerrorMessage(conn);
    PQclear(answer);
    PQfinish(conn);
    return answered ? Result<Done>{} : Result<Done>::fail(StoreCode::failed, why);
}

Result<std::vector<RankedDevice>> PostgresStore::rankedDevices(const std::string& game, BoardKind kind,
                                                               UnixTime periodStart, int count) {
    return impl_->call<std::vector<RankedDevice>>([&](pg::Connection& c) {
        const Rows rows = c.run(kRankedDevices, {game, number(static_cast<std::int64_t>(kind)), number(periodStart),
                                                 number(static_cast<std::int64_t>(count))});
        std::vector<RankedDevice> ranked;
        for (int row = 0; row < rows.size(); ++row)
            ranked.push_back(RankedDevice{rows.text(row, 0), rows.text(row, 1), rows.text(row, 2), rows.number(row, 3),
                                          rows.integer(row, 4)});
        return Result<std::vector<RankedDevice>>{StoreCode::ok, std::move(ranked), {}};
    });
}

Result<Removed> PostgresStore::removeScores(const std::string& devicePublicId) {
    return impl_->call<Removed>([&](pg::Connection& c) {
        pg::Transaction transaction(c);
        const Rows removed = c.run(kRemoveScores, {devicePublicId});
        if (removed.integer(0, 0) == 0) return Result<Removed>::fail(StoreCode::notFound);
        c.run(kNotifyScores);
        transaction.commit();
        return Result<Removed>{StoreCode::ok, Removed{removed.integer(0, 0), removed.integer(0, 1)}, {}};
    });
}

Result<std::string> PostgresStore::deviceKeyOf(const std::string& devicePublicId) {
    return impl_->call<std::string>([&](pg::Connection& c) {
        const Rows key = c.run(kDeviceKey, {devicePublicId});
        if (key.size() == 0) return Result<std::string>::fail(StoreCode::notFound);
        return Result<std::string>{StoreCode::ok, key.text(0, 0), {}};
    });
}

Result<Done> PostgresStore::addBan(const Ban& ban) {
    return impl_->call<Done>([&](pg::Connection& c) {
        pg::Transaction transaction(c);
        c.run(kAddBan, {ban.subject, ban.shown, number(ban.until)});
        c.run(kNotifyBans);
        transaction.commit();
        return Result<Done>{};
    });
}

Result<Done> PostgresStore::liftBan(const std::string& subject) {
    return impl_->call<Done>([&](pg::Connection& c) {
        pg::Transaction transaction(c);
        if (c.run(kLiftBan, {subject}).affected() == 0) return Result<Done>::fail(StoreCode::notFound);
        c.run(kNotifyBans);
        transaction.commit();
        return Result<Done>{};
    });
}

Result<std::vector<Ban>> PostgresStore::bans() {
    return impl_->call<std::vector<Ban>>([&](pg::Connection& c) {
        const Rows rows = c.run(kBans);
        std::vector<Ban> bans;
        for (int row = 0; row < rows.size(); ++row)
            bans.push_back(Ban{rows.text(row, 0), rows.text(row, 1), rows.integer(row, 2)});
        return Result<std::vector<Ban>>{StoreCode::ok, std::move(bans), {}};
    });
}

Result<Removed> PostgresStore::deleteAccount(const std::string& uid) {
    auto removed = impl_->call<Removed>([&](pg::Connection& c) {
        pg::Transaction transaction(c);
        const Rows account = c.run(kAccountToDelete, {uid});
        if (account.size() == 0) return Result<Removed>::fail(StoreCode::notFound);
        const std::string id = account.text(0, 0);
        const Rows scores = c.run(kAccountScores, {id});
        c.run(kAccountBans, {id});
        c.run(kAccountDevices, {id});
        // Failed logins are counted under the folded id, whatever case each was typed in.
        c.run(kAccountAttempts, {folding::fold(uid), "reset-mail:" + account.text(0, 1)});
        c.run(kDeleteAccount, {id});
        c.run(kNotifyScores);
        transaction.commit();
        return Result<Removed>{StoreCode::ok, Removed{scores.integer(0, 0), scores.integer(0, 1)}, {}};
    });
    if (!removed.ok()) return removed;
    // The dead rows' space is made free for reuse; only VACUUM FULL (which locks the tables) or
    // the pages' reuse overwrites the bytes: see docs/operations.md.
    const auto vacuumed = impl_->call<Done>([](pg::Connection& c) {
        c.execute("VACUUM accounts, devices, scores, board_entries, attempts, bans");
        return Result<Done>{};
    });
    if (!vacuumed.ok()) removed.detail = "the tables were not vacuumed: " + vacuumed.detail;
    return removed;
}

Result<Done> PostgresStore::exportAll(const StoreSink& sink) {
    return impl_->call<Done>([&](pg::Connection& c) {
        pg::Transaction snapshot(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        eachPage(c, kExportAccounts, 12, [&](const Rows& rows, int r) {
            sink.account(AccountRecord{NewAccount{rows.text(r, 4), rows.text(r, 2), rows.text(r, 3), rows.text(r, 5),
                                                  static_cast<int>(rows.integer(r, 6)), rows.text(r, 0), rows.text(r, 1),
                                                  rows.integer(r, 7)},
                                       rows.text(r, 8), rows.text(r, 9), rows.text(r, 10), rows.integer(r, 11)});
        });
        eachPage(c, kExportDevices, 9, [&](const Rows& rows, int r) {
            sink.device(DeviceRecord{NewDevice{rows.text(r, 0), rows.text(r, 1), rows.text(r, 2), rows.integer(r, 3)},
                                     rows.text(r, 4), rows.text(r, 5), rows.text(r, 6), rows.text(r, 7), rows.text(r, 8)});
        });
        eachPage(c, kExportScores, 4, [&](const Rows& rows, int r) {
            sink.score(ScoreRecord{rows.text(r, 0), rows.number(r, 1), rows.integer(r, 2), rows.text(r, 3) == "t"});
        });
        const Rows bans = c.run(kBans);
        for (int r = 0; r < bans.size(); ++r) sink.ban(Ban{bans.text(r, 0), bans.text(r, 1), bans.integer(r, 2)});
        snapshot.commit();
        return Result<Done>{};
    });
}

Result<bool> PostgresStore::empty() {
    return impl_->call<bool>([](pg::Connection& c) { return Result<bool>{StoreCode::ok, c.run(kEmpty).text(0, 0) == "t", {}}; });
}

Result<std::vector<BoardSize>> PostgresStore::boardSizes(UnixTime dayStart, UnixTime weekStart) {
    return impl_->call<std::vector<BoardSize>>([&](pg::Connection& c) {
        const Rows rows = c.run(kBoardSizes, {number(dayStart), number(weekStart)});
        std::vector<BoardSize> sizes;
        for (int r = 0; r < rows.size(); ++r)
            sizes.push_back(BoardSize{rows.text(r, 0), static_cast<BoardKind>(rows.integer(r, 1)), rows.integer(r, 2)});
        return Result<std::vector<BoardSize>>{StoreCode::ok, std::move(sizes), {}};
    });
}

Result<Done> PostgresStore::backupTo(const std::string& /*path*/) {
    return Result<Done>::fail(StoreCode::failed,
                              "a PostgreSQL store is copied with pg_dump or a base backup (see docs/operations.md)");
}

void PostgresStore::watchChanges(std::function<void(const std::string& what)> changed) {
    impl_->listener = std::make_unique<pg::Listener>(impl_->url, std::move(changed));
}

}  // namespace service
