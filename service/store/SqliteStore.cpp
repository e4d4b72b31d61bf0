// The SQLite store's operations: each request's reads and writes, opening the file and the
// operator's work. The writer thread is in SqliteWriter, the loads in SqliteLoading, the schema
// in SqliteSchema. Depends on SQLite3 (through SqliteConnection), BoardIndex, the admin and
// account-key helpers and the text folding.
#include "service/store/SqliteStore.h"

#include <ctime>
#include <vector>

#include "service/store/BoardIndex.h"
#include "service/store/LoadQueue.h"
#include "service/store/SqliteAccountKeys.h"
#include "service/store/SqliteAdmin.h"
#include "service/store/SqliteBoards.h"
#include "service/store/SqliteConnection.h"
#include "service/store/SqliteFile.h"
#include "service/store/SqliteStoreImpl.h"
#include "service/text/Folding.h"

namespace service {
namespace {

using sqlite::Connection;
using sqlite::Query;
using sqlite::Staged;
using sqlite::failure;

// Reads by position, so the order here must match ACCOUNT_COLUMNS: inserting a column there shifts
// every index after it. The row must be current, that is, next() has just returned true.
Account readAccount(const Query& row) {
    Account account;
    account.privateId = row.text(0);
    account.name = row.text(1);
    account.uid = row.text(2);
    account.email = row.text(3);
    account.city = row.text(4);
    account.country = row.text(5);
    account.passHash = row.text(6);
    account.resetHash = row.text(7);
    account.resetExpires = row.integer(8);
    return account;
}

// A macro, so that it joins the SQL around it into one string literal. Connection caches
// statements by the address of their text, which a literal keeps for the whole run; a string built
// for each call would not find its statement again.
#define ACCOUNT_COLUMNS "private_id, name, uid, email, city, country, pass_hash, reset_hash, reset_expires"

}  // namespace

SqliteStore::SqliteStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, as destroying the unique_ptr to it requires.
SqliteStore::~SqliteStore() = default;

// Brings the store up in a fixed order: claim the file, open the writer, upgrade the schema, open
// the loading connection, then start the threads. A null return comes with its reason in error.
std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& path, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    // Comes before any connection, since SQLite would create a missing file itself, with its own
    // default mode instead of the owner-only one, and would accept an empty file that the claim
    // refuses.
    const Result<int> claimed = sqlite::claimFile(path, impl->notices);
    if (!claimed.ok()) {
        error = claimed.detail;
        return nullptr;
    }
    // Holding this descriptor holds the lock. It must be closed after the connections: closing any
    // descriptor of a file drops the POSIX locks the process has on it, SQLite's own included.
    impl->lockFile = claimed.value;
    auto writer = sqlite::connect(path);
    if (!writer.ok()) {
        error = writer.detail;
        return nullptr;
    }
    impl->writer = std::move(writer.value);
    // What a player's deletion takes from the tables is overwritten in the file too. The
    // writer's page cache holds the pages backups change (the tables' and indexes' upper pages,
    // the rows posted most), which otherwise it reads again from the log for every commit. At a
    // million players the rows are spread over far more pages than any cache holds, and 32 MiB
    // stayed resident for little: 8 MiB.
    impl->writer->exec("PRAGMA secure_delete = ON; PRAGMA cache_size = -8192");
    // The upgrade runs before the loading connection exists, so that no load meets an older
    // schema. Checkpoints have to be started explicitly because connect() turns SQLite's automatic
    // ones off.
    Result<Done> ready = impl->upgrade();
    if (ready.ok()) ready = impl->startCheckpoints();
    if (ready.ok()) {
        // A second connection gives a load its own snapshot, so a long scan does not occupy the
        // writer's connection.
        auto loading = sqlite::connect(path);
        if (loading.ok()) impl->loading = std::move(loading.value);
        else ready = Result<Done>::fail(loading.code, "cannot open the loading connection: " + loading.detail);
    }
    // Each step above runs only if the one before it succeeded, so ready holds the first failure.
    if (!ready.ok()) {
        error = path.string() + ": " + ready.detail;
        return nullptr;
    }
    // Uses the writer's connection from this thread, so it has to finish before startWriter():
    // connections are opened with SQLITE_OPEN_NOMUTEX and must not be used by two threads at once.
    sqlite::noteLookAlikes(*impl->writer, impl->notices);
    impl->startWriter();
    // The lambdas refer to the Impl object itself, not to the local unique_ptr, which is moved
    // from below. The object stays where it is on the heap. The clock is read when the first load
    // runs, and decides which day and week it reads.
    Impl& loading = *impl;
    impl->loader = std::make_unique<LoadQueue>([&loading] { loading.loadCurrent(std::time(nullptr)); },
                                               [&loading](const BoardId& board) { loading.loadBoard(board); });
    return std::unique_ptr<SqliteStore>(new SqliteStore(std::move(impl)));
}

// The version upgrade() ended on. After a successful open it equals kSchemaVersion: a new file
// starts at 0 and passes through all four steps to 4.
int SqliteStore::schemaVersion() { return impl_->version; }

// The columns left out take the schema's defaults: empty profile and backup, and a NULL best until
// the first post. The staged change puts the same empty profile into the boards in memory.
Result<Done> SqliteStore::addDevice(const NewDevice& device) {
    return impl_->write<Done>([&](Connection& c, Staged& staged) {
        Query insert(c, "INSERT INTO devices(game, device_key, public_id, created_at) VALUES(?, ?, ?, ?)");
        if (!insert.bind(device.game).bind(device.deviceKey).bind(device.publicId).bind(device.createdAt).run())
            return failure<Done>(insert);
        // The row id belongs to the connection's latest insert, so it is read before anything else
        // is inserted on it.
        const std::int64_t id = sqlite3_last_insert_rowid(c.db);
        // Captures copies, because the change can outlive this call: while a load is recording, it
        // is kept and applied a second time.
        staged.push_back([id, device](BoardIndex& index) {
            index.putDevice(id, device.deviceKey, DeviceProfile{device.game, "", "", "", device.publicId});
        });
        return Result<Done>{};
    });
}

namespace {

// The post's device, of the post's game. Runs on the writer under commitLock, where the boards'
// devices change only through this thread: once they are loaded it is looked up in memory.
Result<std::int64_t> postingDevice(Connection& c, const ScorePost& post, const SqliteStore::Impl& impl) {
    if (impl.devicesLoaded) {
        // Once the devices are in memory, a miss here is the final answer and the file is not
        // asked.
        const auto found = impl.index.deviceOf(post.deviceKey, post.game);
        if (!found) return Result<std::int64_t>::fail(StoreCode::notFound);
        return Result<std::int64_t>{StoreCode::ok, *found, {}};
    }
    // Key and game must both match, so a known key posted under another game is not found.
    // device_key is unique, hence one row at most.
    Query device(c, "SELECT id FROM devices WHERE device_key = ? AND game = ?");
    // next() returns false both for no row and for an error; failed() tells them apart, so that a
    // broken read is not reported as an unknown device.
    if (!device.bind(post.deviceKey).bind(post.game).next())
        return device.failed() ? failure<std::int64_t>(device) : Result<std::int64_t>::fail(StoreCode::notFound);
    return Result<std::int64_t>{StoreCode::ok, device.integer(0), {}};
}

// The work shared by postScore and postScoreThen: a row in the history, the device's profile and
// backup, then its best. The change for the boards is staged last, so a statement that fails
// leaves nothing staged.
Result<Done> fileScore(Connection& c, Staged& staged, const ScorePost& post, const SqliteStore::Impl& impl) {
    const Result<std::int64_t> found = postingDevice(c, post, impl);
    if (!found.ok()) return Result<Done>::fail(found.code, found.detail);
    const std::int64_t deviceId = found.value;

    Query score(c, "INSERT INTO scores(device_id, score, posted_at) VALUES(?, ?, ?)");
    if (!score.bind(deviceId).bind(post.score).bind(post.at).run()) return failure<Done>(score);
    // This id also numbers the backup sent with the post, and latestBackup picks the highest
    // number.
    const std::int64_t scoreId = sqlite3_last_insert_rowid(c.db);

    // The all-time best lives in the device's row; the daily and weekly bests follow from
    // the history when their board is loaded. One page of the file changes at random.
    Query profile(c,
                  "UPDATE devices SET name = ?, city = ?, country = ?,"
                  " backup = CASE WHEN ?4 = '' THEN backup ELSE ?4 END,"
                  " backup_seq = CASE WHEN ?4 = '' THEN backup_seq ELSE ?5 END WHERE id = ?6");
    // The three plain marks take numbers 1 to 3, so the values are bound in order up to ?6. A post
    // without backup text keeps the earlier one and its number: after post 41 with text and post
    // 42 without, the device still holds 41's text and backup_seq 41.
    if (!profile.bind(post.name).bind(post.city).bind(post.country).bind(post.data).bind(scoreId).bind(deviceId).run())
        return failure<Done>(profile);
    // Apart, and only when beaten: a best set again to itself would still move the device's
    // entry in the board's index, another page written.
    Query best(c, "UPDATE devices SET best = ?1, best_at = ?2 WHERE id = ?3 AND (best IS NULL OR ?1 > best)");
    // With a best of 120, a post of 120 changes no row, and best_at still tells when 120 was first
    // reached; 121 replaces both. Matching no row is not an error, so run() succeeds either way. A
    // NULL best takes any score.
    if (!best.bind(post.score).bind(post.at).bind(deviceId).run()) return failure<Done>(best);
    // Everything but the backup text, which the boards do not show.
    ScorePost shown{post.game, {}, post.name, post.city, post.country, {}, post.score, post.at, post.dayStart, post.weekStart};
    staged.push_back(sqlite::StagedPost{deviceId, std::move(shown), {}});
    return Result<Done>{};
}

}  // namespace

Result<Done> SqliteStore::postScore(const ScorePost& post) {
    return impl_->write<Done>([&](Connection& c, Staged& staged) { return fileScore(c, staged, post, *impl_); });
}

// The post is moved into the closure, as this call may return before the writer gets to it;
// postScore can capture by reference because it waits for the result. Impl is held by reference
// and must outlive the queued work.
void SqliteStore::postScoreThen(ScorePost post, std::function<void(Result<Done>)> then) {
    impl_->writeThen<Done>([post = std::move(post), &impl = *impl_](Connection& c, Staged& staged) { return fileScore(c, staged, post, impl); },
                           std::move(then));
}

// Sets the link without looking at an earlier one, so a device linked to another account moves to
// this one. An unknown account and an unknown device both give notFound.
Result<Done> SqliteStore::linkDevice(const std::string& game, const std::string& deviceKey,
                                     const std::string& privateId) {
    return impl_->write<Done>([&](Connection& c, Staged& staged) {
        Query account(c, "SELECT id, public_id FROM accounts WHERE private_id = ?");
        if (!account.bind(privateId).next())
            return account.failed() ? failure<Done>(account) : Result<Done>::fail(StoreCode::notFound);
        const std::int64_t accountId = account.integer(0);
        const std::string publicId = account.text(1);
        Query device(c, "SELECT id FROM devices WHERE device_key = ? AND game = ?");
        if (!device.bind(deviceKey).bind(game).next())
            return device.failed() ? failure<Done>(device) : Result<Done>::fail(StoreCode::notFound);
        const std::int64_t deviceId = device.integer(0);
        Query link(c, "UPDATE devices SET account_id = ? WHERE id = ?");
        if (!link.bind(accountId).bind(deviceId).run()) return failure<Done>(link);
        // In memory the device now goes by the account's public id, while its own public_id column
        // in the file is left alone.
        staged.push_back([deviceId, publicId](BoardIndex& index) {
            index.setPublicId(deviceId, publicId);
        });
        return Result<Done>{};
    });
}

// Looks across all the account's devices of the game and takes the backup posted last: of two
// devices numbered 41 and 57, the text of 57. Devices without a backup are filtered out, so an
// account that has none gets notFound rather than an empty text.
Result<std::string> SqliteStore::latestBackup(const std::string& game, const std::string& privateId) {
    return impl_->read<std::string>([&](Connection& c) {
        Query backup(c,
                     "SELECT d.backup FROM devices d JOIN accounts a ON a.id = d.account_id"
                     " WHERE a.private_id = ? AND d.game = ? AND d.backup <> ''"
                     " ORDER BY d.backup_seq DESC LIMIT 1");
        if (!backup.bind(privateId).bind(game).next())
            return backup.failed() ? failure<std::string>(backup) : Result<std::string>::fail(StoreCode::notFound);
        return Result<std::string>{StoreCode::ok, backup.text(0), {}};
    });
}

Result<Board> SqliteStore::board(const BoardQuery& query) {
    {
        // Held only for the answer from memory. Installing a loaded board needs this lock
        // exclusively, so keeping it during the slower read from the file would hold the load
        // back.
        const std::shared_lock lock(impl_->index.lock());
        if (auto board = impl_->index.query(query)) return Result<Board>{StoreCode::ok, std::move(*board), {}};
    }
    // Requests the load for later reads; this one does not wait for it and is answered from the
    // file. Asking for a board that has come in meanwhile costs little, since loadBoard returns
    // early for it.
    impl_->loader->ask(BoardId{query.game, query.kind, query.periodStart});
    return impl_->read<Board>([&](Connection& c) { return sqlite::boardFromFile(c, query); });
}

// Does not look for a taken id or address first: the unique columns decide, and failure() turns
// their clash into duplicateUid or duplicateEmail. Nothing is staged, because a new account has no
// device on a board yet.
Result<Done> SqliteStore::addAccount(const NewAccount& account) {
    return impl_->write<Done>([&](Connection& c, Staged&) {
        Query insert(c,
                     "INSERT INTO accounts(private_id, public_id, uid, uid_key, email, email_key, name, pass_hash, type,"
                     " created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The folded texts are temporaries, which works because bind() has SQLite copy the bytes.
        // The values must follow the order of the column list.
        if (!insert.bind(account.privateId).bind(account.publicId).bind(account.uid).bind(folding::fold(account.uid))
                 .bind(account.email).bind(folding::fold(account.email)).bind(account.name).bind(account.passHash)
                 .bind(static_cast<std::int64_t>(account.type)).bind(account.createdAt).run())
            return failure<Done>(insert);
        return Result<Done>{};
    });
}

namespace {

// Binds the keys from left to right as ?1, ?2 and so on. The SQL must select ACCOUNT_COLUMNS for
// readAccount, and must be a literal, since its address is the key of the statement cache.
template <typename... Keys>
Result<Account> findAccount(Connection& c, const char* sql, const Keys&... keys) {
    Query find(c, sql);
    (find.bind(keys), ...);
    if (!find.next())
        return find.failed() ? failure<Account>(find) : Result<Account>::fail(StoreCode::notFound);
    return Result<Account>{StoreCode::ok, readAccount(find), {}};
}

}  // namespace

Result<Account> SqliteStore::accountByUid(const std::string& uid) {
    return impl_->read<Account>(
        [&](Connection& c) {
            // The comparison uid = ?1 yields 1 for the exact id and 0 for a row found by its
            // folded key alone, so descending order puts the exact match first. Without it, either
            // of two look-alike accounts could be returned.
            return findAccount(c, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE uid = ?1 OR uid_key = ?2"
                                  " ORDER BY uid = ?1 DESC LIMIT 1", uid, folding::fold(uid));
        });
}

Result<Account> SqliteStore::accountByPrivateId(const std::string& privateId) {
    return impl_->read<Account>([&](Connection& c) {
        return findAccount(c, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE private_id = ?", privateId);
    });
}

// Searches by the folded key alone. A look-alike account, whose key has a line feed and its id
// appended, does not match, so the address leads to the account holding the plain key.
Result<Account> SqliteStore::accountByEmail(const std::string& email) {
    return impl_->read<Account>([&](Connection& c) {
        return findAccount(c, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE email_key = ?", folding::fold(email));
    });
}

// A null passHash keeps the password and any pending reset; a new password also clears the reset
// hash and its expiry, so an outstanding reset ends with it.
Result<Done> SqliteStore::updateProfile(const std::string& privateId, const ProfileUpdate& update) {
    return impl_->write<Done>([&](Connection& c, Staged&) {
        Query change(c,
                     "UPDATE accounts SET name = ?, email = ?,"
                     // An account kept beside an older look-alike keeps its key while its address folds the same.
                     " email_key = CASE WHEN email_key = ?3 || char(10) || id THEN email_key ELSE ?3 END,"
                     " city = ?, country = ?, pass_hash = COALESCE(?6, pass_hash),"
                     " reset_hash = CASE WHEN ?6 IS NULL THEN reset_hash ELSE '' END,"
                     " reset_expires = CASE WHEN ?6 IS NULL THEN reset_expires ELSE 0 END WHERE private_id = ?7");
        // A plain mark takes the number after the highest so far, so city and country are 4 and 5.
        // For the account with id 12, a stored key made of the folded address, a line feed and 12
        // is kept. With any other address the key becomes the plain folded one, which may clash
        // with another account and give duplicateEmail.
        change.bind(update.name).bind(update.email).bind(folding::fold(update.email)).bind(update.city).bind(update.country);
        // NULL has to be bound explicitly: bind() counts its calls, and skipping one would put the
        // private id into ?6.
        if (update.passHash) change.bind(*update.passHash);
        else change.bindNull();
        if (!change.bind(privateId).run()) return failure<Done>(change);
        // SQLite counts the rows matched, even when their values stay the same, so zero means
        // there is no such account.
        if (sqlite3_changes(c.db) == 0) return Result<Done>::fail(StoreCode::notFound);
        return Result<Done>{};
    });
}

// Replaces the password and the reset state together. An empty resetHash with a resetExpires of 0
// is the state of no pending reset, as updateProfile also leaves it.
Result<Done> SqliteStore::setPasswords(const std::string& privateId, const std::string& passHash,
                                       const std::string& resetHash, UnixTime resetExpires) {
    return impl_->write<Done>([&](Connection& c, Staged&) {
        Query change(c, "UPDATE accounts SET pass_hash = ?, reset_hash = ?, reset_expires = ? WHERE private_id = ?");
        if (!change.bind(passHash).bind(resetHash).bind(resetExpires).bind(privateId).run()) return failure<Done>(change);
        if (sqlite3_changes(c.db) == 0) return Result<Done>::fail(StoreCode::notFound);
        return Result<Done>{};
    });
}

// Takes one attempt from every limit or from none: the first loop checks them all before the
// second adds a row. A refusal is an ok result holding false, and it is not itself recorded, so
// repeated refusals do not prolong the wait.
Result<bool> SqliteStore::takeAttempts(const std::vector<Limit>& limits, UnixTime at) {
    // Writes go one at a time, so the counts cannot change between reading and adding.
    return impl_->write<bool>([&](Connection& c, Staged&) {
        for (const Limit& limit : limits) {
            // With a window of 3600 and at = 10000, rows up to and including 6400 go and one at
            // 6401 still counts. Deletion is by subject alone, so a subject should come with one
            // window: a shorter one would remove rows a longer one still needs.
            Query forget(c, "DELETE FROM attempts WHERE subject = ? AND at <= ?");
            if (!forget.bind(limit.subject).bind(at - limit.window).run()) return failure<bool>(forget);
            Query count(c, "SELECT count(*) FROM attempts WHERE subject = ?");
            // A count always yields a row, so no row here means an error.
            if (!count.bind(limit.subject).next()) return failure<bool>(count);
            // With a limit of 5, four remaining rows let the attempt through as the fifth; five
            // refuse it.
            if (count.integer(0) >= limit.limit) return Result<bool>{StoreCode::ok, false, {}};
        }
        for (const Limit& limit : limits) {
            Query add(c, "INSERT INTO attempts(subject, at) VALUES(?, ?)");
            if (!add.bind(limit.subject).bind(at).run()) return failure<bool>(add);
        }
        return Result<bool>{StoreCode::ok, true, {}};
    });
}

// Undoes one attempt, so at must be the time given to takeAttempts. Several rows can share a
// subject and a second, hence the inner select that picks a single rowid. Finding none still
// counts as done.
Result<Done> SqliteStore::returnAttempt(const std::string& subject, UnixTime at) {
    return impl_->write<Done>([&](Connection& c, Staged&) {
        Query giveBack(c, "DELETE FROM attempts WHERE rowid = (SELECT rowid FROM attempts WHERE subject = ? AND at = ? LIMIT 1)");
        if (!giveBack.bind(subject).bind(at).run()) return failure<Done>(giveBack);
        return Result<Done>{};
    });
}

Result<Done> SqliteStore::clearAttempts(const std::string& subject) {
    return impl_->write<Done>([&](Connection& c, Staged&) {
        Query clear(c, "DELETE FROM attempts WHERE subject = ?");
        if (!clear.bind(subject).run()) return failure<Done>(clear);
        return Result<Done>{};
    });
}

std::vector<std::string> SqliteStore::notices() { return impl_->notices; }

}  // namespace service

// The operator's work; the SQL is in SqliteAdmin.
namespace service {

Result<Done> SqliteStore::ping() { return impl_->read<Done>(sqlite::ping); }

Result<std::vector<RankedDevice>> SqliteStore::rankedDevices(const std::string& game, BoardKind kind, UnixTime periodStart,
                                                             int count) {
    return impl_->read<std::vector<RankedDevice>>(
        [&](Connection& c) { return sqlite::rankedDevices(c, game, kind, periodStart, count); });
}

namespace {

// Removed, and what the boards in memory lose once it is committed.
Result<Removed> stageRemoval(const Result<sqlite::DeviceRows>& rows, bool forgetDevices, Staged& staged) {
    if (!rows.ok()) return Result<Removed>::fail(rows.code, rows.detail);
    // The ids are copied because the rows belong to the caller's temporary and the change is
    // applied later. With no ids it does nothing. forgetDevices is false for removed scores and
    // true for a deleted account.
    staged.push_back([ids = rows.value.ids, forgetDevices](BoardIndex& index) {
        for (const std::int64_t id : ids) index.removeEntries(id, forgetDevices);
    });
    return Result<Removed>{StoreCode::ok, Removed{static_cast<std::int64_t>(rows.value.ids.size()), rows.value.scores}, {}};
}

}  // namespace

Result<Removed> SqliteStore::removeScores(const std::string& devicePublicId) {
    auto removed = impl_->write<Removed>([&](Connection& c, Staged& staged) {
        return stageRemoval(sqlite::removeScores(c, devicePublicId), false, staged);
    });
    // Called after write() has returned and only on success, on the caller's thread. The test is
    // needed because calling an empty std::function throws.
    if (removed.ok() && impl_->changed) impl_->changed("scores");
    return removed;
}

Result<std::string> SqliteStore::deviceKeyOf(const std::string& devicePublicId) {
    return impl_->read<std::string>([&](Connection& c) { return sqlite::deviceKeyOf(c, devicePublicId); });
}

Result<Done> SqliteStore::addBan(const Ban& ban) {
    auto added = impl_->write<Done>([&](Connection& c, Staged&) { return sqlite::addBan(c, ban); });
    if (added.ok() && impl_->changed) impl_->changed("bans");
    return added;
}

Result<Done> SqliteStore::liftBan(const std::string& subject) {
    auto lifted = impl_->write<Done>([&](Connection& c, Staged&) { return sqlite::liftBan(c, subject); });
    if (lifted.ok() && impl_->changed) impl_->changed("bans");
    return lifted;
}

Result<std::vector<Ban>> SqliteStore::bans() { return impl_->read<std::vector<Ban>>(sqlite::bans); }

// Deletes in two stages: the rows through the writer, then the old pages in the write-ahead log.
// By the second stage the deletion stands, so a failed checkpoint only adds a detail to a result
// that stays ok.
Result<Removed> SqliteStore::deleteAccount(const std::string& uid) {
    auto removed = impl_->write<Removed>(
        [&](Connection& c, Staged& staged) { return stageRemoval(sqlite::deleteAccount(c, uid), true, staged); });
    if (!removed.ok()) return removed;
    // secure_delete zeroed the rows' bytes in the pages written; the write-ahead log still holds
    // the pages as they were before, until it is copied into the file and cut to nothing.
    {
        // The writer's connection is used here from the caller's thread, and commitLock keeps
        // commits off it meanwhile. The error text is read under the same lock, as it belongs to
        // the connection's latest call.
        const std::lock_guard lock(impl_->commitLock);
        // Truncating has to wait for readers still using the log, up to the ten seconds of the
        // busy timeout, and gives up after that.
        if (sqlite3_wal_checkpoint_v2(impl_->writer->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
            removed.detail = "the write-ahead log still holds old pages until the next checkpoint: " + impl_->writer->error();
    }
    if (impl_->changed) impl_->changed("scores");
    return removed;
}

Result<Done> SqliteStore::exportAll(const StoreSink& sink) {
    return impl_->read<Done>([&](Connection& c) { return sqlite::exportAll(c, sink); });
}

Result<bool> SqliteStore::empty() { return impl_->read<bool>(sqlite::empty); }

// Goes by the boards in memory, so one not loaded yet is missing from the list rather than counted
// from the file.
Result<std::vector<BoardSize>> SqliteStore::boardSizes(UnixTime dayStart, UnixTime weekStart) {
    std::vector<BoardSize> sizes;
    const std::shared_lock lock(impl_->index.lock());
    for (const auto& [board, entries] : impl_->index.sizes()) {
        // An all-time board is compared with 0, so it is listed when its periodStart is 0. A daily
        // board of yesterday, still in memory, differs from dayStart and is left out.
        const UnixTime current = board.kind == BoardKind::daily ? dayStart : board.kind == BoardKind::weekly ? weekStart : 0;
        if (board.periodStart == current) sizes.push_back(BoardSize{board.game, board.kind, static_cast<std::int64_t>(entries)});
    }
    return Result<std::vector<BoardSize>>{StoreCode::ok, std::move(sizes), {}};
}

Result<Done> SqliteStore::backupTo(const std::string& path) {
    return impl_->read<Done>([&](Connection& c) { return sqlite::backup(c, path); });
}

// Set without a lock, while removeScores, addBan, liftBan and deleteAccount read it on their
// callers' threads, so it belongs before those calls begin. A later call replaces the earlier
// watcher.
void SqliteStore::watchChanges(std::function<void(const std::string& what)> changed) { impl_->changed = std::move(changed); }

void SqliteStore::watchCommits(std::function<void(double, std::size_t)> committed) { impl_->committed = std::move(committed); }

void SqliteStore::answerAround(std::function<void(std::function<void()>)> around) {
    impl_->aroundAnswers = std::move(around);
}

}  // namespace service
