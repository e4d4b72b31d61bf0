/*
 * Carries out checks, bans, rankings, deletions, exports and file copies on a connection the
 * caller passes in, and reports each outcome as a Result. A lookup that yields no row is split
 * into two outcomes, a database failure or notFound. Both deletions first gather device row ids
 * and keys, then pass them through dropScores, and hand the same rows back with the number of
 * posts removed. The deletions begin no transaction, so making their steps one unit is up to the
 * caller; exportAll begins and ends its own.
 */
#include "service/store/SqliteAdmin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "service/text/Folding.h"

namespace service::sqlite {

Result<Done> ping(Connection& c) {
    // Counting sqlite_master makes SQLite read the database itself, which a bare SELECT 1 would
    // not. The count always gives one row, even for an empty schema, so no row means failure.
    Query schema(c, "SELECT count(*) FROM sqlite_master");
    return schema.next() ? Result<Done>{} : failure<Done>(schema);
}

Result<std::string> deviceKeyOf(Connection& c, const std::string& devicePublicId) {
    Query device(c, "SELECT device_key FROM devices WHERE public_id = ?");
    if (!device.bind(devicePublicId).next())
        return device.failed() ? failure<std::string>(device) : Result<std::string>::fail(StoreCode::notFound);
    return Result<std::string>{StoreCode::ok, device.text(0), {}};
}

// A row that collides with the new one on a unique key is replaced instead of making the insert
// fail.
Result<Done> addBan(Connection& c, const Ban& ban) {
    Query add(c, "INSERT OR REPLACE INTO bans(subject, shown, until) VALUES(?, ?, ?)");
    return add.bind(ban.subject).bind(ban.shown).bind(ban.until).run() ? Result<Done>{} : failure<Done>(add);
}

Result<Done> liftBan(Connection& c, const std::string& subject) {
    Query lift(c, "DELETE FROM bans WHERE subject = ?");
    if (!lift.bind(subject).run()) return failure<Done>(lift);
    // sqlite3_changes reports the latest completed write on this connection, so it has to be read
    // before another one runs. Zero means that no ban had this subject.
    return sqlite3_changes(c.db) == 0 ? Result<Done>::fail(StoreCode::notFound) : Result<Done>{};
}

Result<std::vector<Ban>> bans(Connection& c) {
    Query rows(c, "SELECT subject, shown, until FROM bans ORDER BY subject");
    std::vector<Ban> bans;
    while (rows.next()) bans.push_back(Ban{rows.text(0), rows.text(1), rows.integer(2)});
    // The loop ends the same way on the last row and on an error, so a list cut short is dropped
    // here rather than returned as complete.
    return rows.failed() ? failure<std::vector<Ban>>(rows) : Result<std::vector<Ban>>{StoreCode::ok, std::move(bans), {}};
}

Result<bool> empty(Connection& c) {
    // Only accounts and devices count: a database holding nothing but bans is still empty by this
    // test.
    Query any(c, "SELECT NOT EXISTS(SELECT 1 FROM accounts) AND NOT EXISTS(SELECT 1 FROM devices)");
    if (!any.next()) return failure<bool>(any);
    return Result<bool>{StoreCode::ok, any.integer(0) != 0, {}};
}

Result<Done> backup(Connection& source, const std::string& path) {
    // The partial file lies in the same directory as the target, so the rename stays on one file
    // system and replaces the old copy in one step.
    const std::string partial = path + ".partial";
    ::unlink(partial.c_str());
    // O_EXCL fails if the name exists, which is why a leftover is unlinked first. Creating the
    // file here fixes its mode at 0600 before any data goes in.
    const int created = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created < 0) return Result<Done>::fail(StoreCode::failed, "cannot create " + partial + ": " + std::strerror(errno));
    ::close(created);
    sqlite3* copy = nullptr;
    std::string error;
    // Without SQLITE_OPEN_CREATE, SQLite has to use the file just made, with its mode. A failed
    // open can still leave a handle that holds the message, so copy is closed below on every path.
    if (sqlite3_open_v2(partial.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(copy);
    } else if (sqlite3_backup* pages = sqlite3_backup_init(copy, "main", source.db, "main"); pages == nullptr) {
        error = sqlite3_errmsg(copy);
    } else {
        // All pages in one step: one read snapshot, so the copy is consistent.
        if (const int stepped = sqlite3_backup_step(pages, -1); stepped != SQLITE_DONE) error = sqlite3_errstr(stepped);
        // The backup has to be finished before its target connection is used again or closed.
        sqlite3_backup_finish(pages);
        // The copy is a plain file of its own: no write-ahead log beside it.
        if (error.empty() && sqlite3_exec(copy, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
            error = sqlite3_errmsg(copy);
    }
    sqlite3_close(copy);
    // Renamed only once the copy is complete and closed; after any earlier error the file already
    // at path stays as it was.
    if (error.empty() && std::rename(partial.c_str(), path.c_str()) != 0) error = std::strerror(errno);
    if (error.empty()) return Result<Done>{};
    ::unlink(partial.c_str());
    return Result<Done>::fail(StoreCode::failed, "backup to " + path + " failed: " + error);
}

Result<std::vector<RankedDevice>> rankedDevices(Connection& c, const std::string& game, BoardKind kind,
                                                UnixTime periodStart, int count) {
    // The same order as the boards: the higher score, then the one reached earlier (for a period,
    // its first post of that score), then the older device.
    std::vector<RankedDevice> ranked;
    // Moves ranked out, so it serves one query per call; each branch below uses it once.
    const auto take = [&](Query& rows) {
        while (rows.next()) ranked.push_back(RankedDevice{rows.text(0), rows.text(1), rows.text(2), rows.real(3), rows.integer(4)});
        return rows.failed() ? failure<std::vector<RankedDevice>>(rows)
                             : Result<std::vector<RankedDevice>>{StoreCode::ok, std::move(ranked), {}};
    };
    // The all-time best is kept on the device's row, so no posts are read. A device whose best was
    // set to NULL by dropScores drops out of the list.
    if (kind == BoardKind::all) {
        Query rows(c,
                   "SELECT d.public_id, COALESCE(a.uid, ''), d.name, d.best, d.best_at FROM devices d"
                   " LEFT JOIN accounts a ON a.id = d.account_id WHERE d.game = ? AND d.best IS NOT NULL"
                   " ORDER BY d.best DESC, d.best_at, d.id LIMIT ?");
        rows.bind(game).bind(static_cast<std::int64_t>(count));
        return take(rows);
    }
    // The end is exclusive: a daily period starting at 1000000 ends at 1086400, and a post at
    // exactly 1086400 belongs to the next day.
    const UnixTime end = periodStart + (kind == BoardKind::daily ? 1 : 7) * 24 * 60 * 60;
    // A device that posts 50 at time 10, 80 at 20 and 80 at 30 has best 80, and reached takes the
    // lowest post id with that score, so its time is 20. It then ranks ahead of another device
    // that got to 80 at 25.
    Query rows(c,
               "WITH period AS (SELECT s.id, s.device_id, s.score, s.posted_at FROM scores s"
               "                JOIN devices d ON d.id = s.device_id"
               "                WHERE d.game = ?1 AND s.posted_at >= ?2 AND s.posted_at < ?3),"
               " best AS (SELECT device_id, max(score) AS score FROM period GROUP BY device_id),"
               " reached AS (SELECT b.device_id, b.score, (SELECT p.posted_at FROM period p WHERE p.device_id = b.device_id"
               "             AND p.score = b.score ORDER BY p.id LIMIT 1) AS at FROM best b)"
               " SELECT d.public_id, COALESCE(a.uid, ''), d.name, r.score, r.at FROM reached r"
               " JOIN devices d ON d.id = r.device_id LEFT JOIN accounts a ON a.id = d.account_id"
               " ORDER BY r.score DESC, r.at, d.id LIMIT ?4");
    rows.bind(game).bind(periodStart).bind(end).bind(static_cast<std::int64_t>(count));
    return take(rows);
}

namespace {

// Deletes what the devices in rows.ids hold on the boards.
Result<DeviceRows> dropScores(Connection& c, DeviceRows rows) {
    for (const std::int64_t id : rows.ids) {
        Query scores(c, "DELETE FROM scores WHERE device_id = ?");
        if (!scores.bind(id).run()) return failure<DeviceRows>(scores);
        // Read before the UPDATE below, which would overwrite the count. Two devices with 3 and 2
        // posts add up to 5.
        rows.scores += sqlite3_changes(c.db);
        // The best is stored apart from the posts, so deleting those alone would leave the device
        // on the all-time board.
        Query best(c, "UPDATE devices SET best = NULL, best_at = NULL WHERE id = ?");
        if (!best.bind(id).run()) return failure<DeviceRows>(best);
    }
    return Result<DeviceRows>{StoreCode::ok, std::move(rows), {}};
}

}  // namespace

// The device's row, its account link and its bans stay; only what it holds on the boards goes.
Result<DeviceRows> removeScores(Connection& c, const std::string& devicePublicId) {
    Query device(c, "SELECT id, device_key FROM devices WHERE public_id = ?");
    if (!device.bind(devicePublicId).next())
        return device.failed() ? failure<DeviceRows>(device) : Result<DeviceRows>::fail(StoreCode::notFound);
    DeviceRows rows;
    rows.ids.push_back(device.integer(0));
    rows.keys.push_back(device.text(1));
    return dropScores(c, std::move(rows));
}

Result<DeviceRows> deleteAccount(Connection& c, const std::string& uid) {
    Query account(c, "SELECT id, email_key FROM accounts WHERE uid = ?");
    if (!account.bind(uid).next())
        return account.failed() ? failure<DeviceRows>(account) : Result<DeviceRows>::fail(StoreCode::notFound);
    const std::int64_t accountId = account.integer(0);
    // Read while the account's row still exists, since the attempts deleted further down are found
    // by this key.
    const std::string emailKey = account.text(1);
    DeviceRows rows;
    Query devices(c, "SELECT id, device_key FROM devices WHERE account_id = ?");
    devices.bind(accountId);
    // The whole list is gathered before anything is deleted, so the query never steps over rows
    // that are vanishing.
    while (devices.next()) {
        rows.ids.push_back(devices.integer(0));
        rows.keys.push_back(devices.text(1));
    }
    if (devices.failed()) return failure<DeviceRows>(devices);
    // Scores go before the devices, because they are found through the device's row id.
    auto dropped = dropScores(c, std::move(rows));
    if (!dropped.ok()) return dropped;
    for (std::size_t i = 0; i < dropped.value.ids.size(); ++i) {
        Query ban(c, "DELETE FROM bans WHERE subject = ?");
        // A device's ban is stored under "device:" and its key, not its row id or public id.
        if (!ban.bind("device:" + dropped.value.keys[i]).run()) return failure<DeviceRows>(ban);
        Query device(c, "DELETE FROM devices WHERE id = ?");
        if (!device.bind(dropped.value.ids[i]).run()) return failure<DeviceRows>(device);
    }
    // Failed logins are counted under the folded id, whatever case each was typed in.
    Query attempts(c, "DELETE FROM attempts WHERE subject = ? OR lower(subject) = ?");
    // The second value is compared with the lowercased subject; SQLite's built-in lower() changes
    // ASCII letters only.
    if (!attempts.bind("login-uid:" + folding::fold(uid)).bind("reset-mail:" + emailKey).run()) return failure<DeviceRows>(attempts);
    // The account goes last, after the device rows that point to it through account_id.
    Query gone(c, "DELETE FROM accounts WHERE id = ?");
    if (!gone.bind(accountId).run()) return failure<DeviceRows>(gone);
    return dropped;
}

Result<Done> exportAll(Connection& c, const StoreSink& sink) {
    // The first SELECT fixes the snapshot and the transaction holds it, so the four queries agree
    // even if another connection writes in between. SQLite refuses a BEGIN inside a transaction,
    // so c must not be in one.
    if (!c.exec("BEGIN")) return Result<Done>::fail(StoreCode::failed, c.error());
    // Every exit after BEGIN goes through here, or the connection would be left inside the
    // transaction. COMMIT serves after a failure too, as nothing was written.
    const auto finish = [&](Query* failed) {
        c.exec("COMMIT");
        return failed != nullptr ? failure<Done>(*failed) : Result<Done>{};
    };
    Query accounts(c,
                   "SELECT private_id, public_id, uid, email, name, pass_hash, type, created_at, city, country,"
                   " reset_hash, reset_expires FROM accounts ORDER BY id");
    while (accounts.next()) {
        sink.account(AccountRecord{NewAccount{accounts.text(4), accounts.text(2), accounts.text(3), accounts.text(5),
                                              static_cast<int>(accounts.integer(6)), accounts.text(0), accounts.text(1),
                                              accounts.integer(7)},
                                   accounts.text(8), accounts.text(9), accounts.text(10), accounts.integer(11)});
    }
    if (accounts.failed()) return finish(&accounts);
    // Accounts were sent first, so a device's private_id refers to one the sink has already been
    // given; it is empty for a device without an account.
    Query devices(c,
                  "SELECT d.game, d.device_key, d.public_id, d.created_at, COALESCE(a.private_id, ''), d.name, d.city,"
                  " d.country, d.backup FROM devices d LEFT JOIN accounts a ON a.id = d.account_id ORDER BY d.id");
    while (devices.next()) {
        sink.device(DeviceRecord{NewDevice{devices.text(0), devices.text(1), devices.text(2), devices.integer(3)},
                                 devices.text(4), devices.text(5), devices.text(6), devices.text(7), devices.text(8)});
    }
    if (devices.failed()) return finish(&devices);
    // Posts name their device by key, as row ids mean nothing outside this database. The last
    // column marks the post whose id is the device's backup_seq.
    Query scores(c,
                 "SELECT d.device_key, s.score, s.posted_at, s.id = d.backup_seq FROM scores s"
                 " JOIN devices d ON d.id = s.device_id ORDER BY s.id");
    while (scores.next()) sink.score(ScoreRecord{scores.text(0), scores.real(1), scores.integer(2), scores.integer(3) != 0});
    if (scores.failed()) return finish(&scores);
    Query bans(c, "SELECT subject, shown, until FROM bans ORDER BY subject");
    while (bans.next()) sink.ban(Ban{bans.text(0), bans.text(1), bans.integer(2)});
    return finish(bans.failed() ? &bans : nullptr);
}

}  // namespace service::sqlite
