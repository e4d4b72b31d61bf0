#include "service/store/SqliteStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace service {
namespace {

// Each step brings the schema from its index to the next version, in one transaction.
const char* const kUpgrades[] = {
    // 0 -> 1
    R"sql(
CREATE TABLE accounts(
  id INTEGER PRIMARY KEY,
  private_id TEXT NOT NULL UNIQUE,
  public_id TEXT NOT NULL UNIQUE,
  uid TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  city TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  pass_hash TEXT NOT NULL,
  reset_hash TEXT NOT NULL DEFAULT '',
  reset_expires INTEGER NOT NULL DEFAULT 0,
  type INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE devices(
  id INTEGER PRIMARY KEY,
  game TEXT NOT NULL,
  device_key TEXT NOT NULL UNIQUE,
  public_id TEXT NOT NULL UNIQUE,
  account_id INTEGER REFERENCES accounts(id),
  name TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  backup TEXT NOT NULL DEFAULT '',
  backup_seq INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL);
CREATE INDEX devices_account ON devices(account_id, game, backup_seq);
CREATE TABLE scores(
  id INTEGER PRIMARY KEY,
  device_id INTEGER NOT NULL REFERENCES devices(id),
  score REAL NOT NULL,
  posted_at INTEGER NOT NULL);
CREATE INDEX scores_device ON scores(device_id, posted_at);
CREATE TABLE board_entries(
  game TEXT NOT NULL,
  kind INTEGER NOT NULL,
  period_start INTEGER NOT NULL,
  device_id INTEGER NOT NULL REFERENCES devices(id),
  score REAL NOT NULL,
  reached_at INTEGER NOT NULL,
  PRIMARY KEY(kind, period_start, device_id));
CREATE INDEX board_order ON board_entries(game, kind, period_start, score DESC, reached_at, device_id);
CREATE TABLE attempts(subject TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX attempts_subject ON attempts(subject, at);
)sql",
};
static_assert(std::size(kUpgrades) == SqliteStore::kSchemaVersion);

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// One connection and its prepared statements, kept for the connection's life.
struct Connection {
    sqlite3* db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements;

    ~Connection() {
        for (auto& [sql, statement] : statements) sqlite3_finalize(statement);
        sqlite3_close_v2(db);
    }
    std::string error() const { return sqlite3_errmsg(db); }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

// A cached statement with its values bound in order; reset when it goes.
class Query {
public:
    Query(Connection& connection, const char* sql) : connection_(connection) {
        auto& cached = connection.statements[sql];
        if (cached == nullptr) sqlite3_prepare_v3(connection.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr);
        statement_ = cached;
    }
    ~Query() {
        if (statement_ != nullptr) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(std::string_view text) {
        if (statement_ != nullptr)
            sqlite3_bind_text(statement_, ++index_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Query& bind(std::int64_t number) {
        if (statement_ != nullptr) sqlite3_bind_int64(statement_, ++index_, number);
        return *this;
    }
    Query& bindNull() {
        if (statement_ != nullptr) sqlite3_bind_null(statement_, ++index_);
        return *this;
    }
    Query& bind(double number) {
        if (statement_ != nullptr) sqlite3_bind_double(statement_, ++index_, number);
        return *this;
    }
    // True while there is a row; false at the end or on an error (see failed()).
    bool next() {
        code_ = statement_ != nullptr ? sqlite3_step(statement_) : SQLITE_ERROR;
        return code_ == SQLITE_ROW;
    }
    // Runs a statement that returns no rows.
    bool run() {
        next();
        return code_ == SQLITE_DONE;
    }
    bool failed() const { return code_ != SQLITE_ROW && code_ != SQLITE_DONE; }
    int code() const { return code_; }
    std::string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                                : std::string();
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    double real(int column) const { return sqlite3_column_double(statement_, column); }
    std::string error() const { return connection_.error(); }

private:
    Connection& connection_;
    sqlite3_stmt* statement_ = nullptr;
    int index_ = 0;
    int code_ = SQLITE_OK;
};

template <typename Value>
Result<Value> failure(const Query& query) {
    const std::string message = query.error();
    if ((query.code() & 0xff) == SQLITE_CONSTRAINT) {
        if (message.find("accounts.uid") != std::string::npos) return Result<Value>::fail(StoreCode::duplicateUid);
        if (message.find("accounts.email_key") != std::string::npos)
            return Result<Value>::fail(StoreCode::duplicateEmail);
        if (message.find("UNIQUE") != std::string::npos) return Result<Value>::fail(StoreCode::duplicateKey);
    }
    return Result<Value>::fail(StoreCode::failed, message);
}

std::unique_ptr<Connection> connect(const std::filesystem::path& path, std::string& error) {
    auto connection = std::make_unique<Connection>();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &connection->db, flags, nullptr) != SQLITE_OK) {
        error = "cannot open " + path.string() + ": " + (connection->db ? connection->error() : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(connection->db, 10000);
    // FULL: a reply of "success" means the row survives a crash of the machine, not only of
    // the process.
    if (!connection->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;")) {
        error = "cannot set up " + path.string() + ": " + connection->error();
        return nullptr;
    }
    return connection;
}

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

#define ACCOUNT_COLUMNS "private_id, name, uid, email, city, country, pass_hash, reset_hash, reset_expires"

}  // namespace

struct SqliteStore::Impl {
    std::filesystem::path path;
    std::mutex writerLock;
    std::unique_ptr<Connection> writer;
    std::mutex poolLock;
    std::vector<std::unique_ptr<Connection>> idleReaders;
    int version = 0;

    // A reader connection for one call, back in the pool afterwards.
    class Lease {
    public:
        Lease(Impl& impl, std::unique_ptr<Connection> connection) : impl_(impl), connection_(std::move(connection)) {}
        ~Lease() {
            if (!connection_) return;
            const std::lock_guard lock(impl_.poolLock);
            impl_.idleReaders.push_back(std::move(connection_));
        }
        Connection* get() const { return connection_.get(); }

    private:
        Impl& impl_;
        std::unique_ptr<Connection> connection_;
    };

    Lease reader(std::string& error) {
        {
            const std::lock_guard lock(poolLock);
            if (!idleReaders.empty()) {
                auto connection = std::move(idleReaders.back());
                idleReaders.pop_back();
                return Lease(*this, std::move(connection));
            }
        }
        return Lease(*this, connect(path, error));
    }

    // Runs body on the writer inside BEGIN IMMEDIATE; commits when it succeeds, else rolls back.
    template <typename Value, typename Body>
    Result<Value> write(Body&& body) {
        const std::lock_guard lock(writerLock);
        if (!writer->exec("BEGIN IMMEDIATE")) return Result<Value>::fail(StoreCode::failed, writer->error());
        Result<Value> result = body(*writer);
        if (result.ok() && !writer->exec("COMMIT")) result = Result<Value>::fail(StoreCode::failed, writer->error());
        if (!result.ok()) writer->exec("ROLLBACK");
        return result;
    }

    template <typename Value, typename Body>
    Result<Value> read(Body&& body) {
        std::string error;
        const Lease lease = reader(error);
        if (lease.get() == nullptr) return Result<Value>::fail(StoreCode::failed, error);
        return body(*lease.get());
    }

    bool upgrade(std::string& error) {
        if (!writer->exec("BEGIN IMMEDIATE")) {
            error = writer->error();
            return false;
        }
        Query current(*writer, "PRAGMA user_version");
        version = current.next() ? static_cast<int>(current.integer(0)) : -1;
        bool upgraded = version >= 0 && version <= kSchemaVersion;
        if (version > kSchemaVersion) {
            error = "the database has schema version " + std::to_string(version) + ", newer than this service's " +
                    std::to_string(kSchemaVersion);
        }
        for (; upgraded && version < kSchemaVersion; ++version) {
            const std::string setVersion = "PRAGMA user_version=" + std::to_string(version + 1);
            upgraded = writer->exec(kUpgrades[version]) && writer->exec(setVersion.c_str());
            if (!upgraded) error = "cannot upgrade the schema to version " + std::to_string(version + 1) + ": " + writer->error();
        }
        upgraded = upgraded && writer->exec("COMMIT");
        if (!upgraded) {
            if (error.empty()) error = writer->error();
            writer->exec("ROLLBACK");
        }
        return upgraded;
    }
};

SqliteStore::SqliteStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SqliteStore::~SqliteStore() = default;

std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& path, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->writer = connect(path, error);
    if (!impl->writer) return nullptr;
    if (!impl->upgrade(error)) {
        error = path.string() + ": " + error;
        return nullptr;
    }
    return std::unique_ptr<SqliteStore>(new SqliteStore(std::move(impl)));
}

int SqliteStore::schemaVersion() { return impl_->version; }

Result<Done> SqliteStore::addDevice(const NewDevice& device) {
    return impl_->write<Done>([&](Connection& c) {
        Query insert(c, "INSERT INTO devices(game, device_key, public_id, created_at) VALUES(?, ?, ?, ?)");
        if (!insert.bind(device.game).bind(device.deviceKey).bind(device.publicId).bind(device.createdAt).run())
            return failure<Done>(insert);
        return Result<Done>{};
    });
}

Result<Done> SqliteStore::postScore(const ScorePost& post) {
    return impl_->write<Done>([&](Connection& c) {
        Query device(c, "SELECT id FROM devices WHERE device_key = ? AND game = ?");
        if (!device.bind(post.deviceKey).bind(post.game).next())
            return device.failed() ? failure<Done>(device) : Result<Done>::fail(StoreCode::notFound);
        const std::int64_t deviceId = device.integer(0);

        Query score(c, "INSERT INTO scores(device_id, score, posted_at) VALUES(?, ?, ?)");
        if (!score.bind(deviceId).bind(post.score).bind(post.at).run()) return failure<Done>(score);
        const std::int64_t scoreId = sqlite3_last_insert_rowid(c.db);

        Query profile(c,
                      "UPDATE devices SET name = ?, city = ?, country = ?,"
                      " backup = CASE WHEN ?4 = '' THEN backup ELSE ?4 END,"
                      " backup_seq = CASE WHEN ?4 = '' THEN backup_seq ELSE ? END WHERE id = ?");
        if (!profile.bind(post.name).bind(post.city).bind(post.country).bind(post.data).bind(scoreId).bind(deviceId).run())
            return failure<Done>(profile);

        const std::pair<BoardKind, UnixTime> boards[] = {
            {BoardKind::all, 0}, {BoardKind::daily, post.dayStart}, {BoardKind::weekly, post.weekStart}};
        for (const auto& [kind, start] : boards) {
            Query best(c,
                       "INSERT INTO board_entries(game, kind, period_start, device_id, score, reached_at)"
                       " VALUES(?, ?, ?, ?, ?, ?) ON CONFLICT(kind, period_start, device_id) DO UPDATE"
                       " SET score = excluded.score, reached_at = excluded.reached_at"
                       " WHERE excluded.score > board_entries.score");
            if (!best.bind(post.game).bind(static_cast<std::int64_t>(kind)).bind(start).bind(deviceId).bind(post.score)
                     .bind(post.at).run())
                return failure<Done>(best);
        }
        return Result<Done>{};
    });
}

Result<Done> SqliteStore::linkDevice(const std::string& game, const std::string& deviceKey,
                                     const std::string& privateId) {
    return impl_->write<Done>([&](Connection& c) {
        Query link(c,
                   "UPDATE devices SET account_id = (SELECT id FROM accounts WHERE private_id = ?1)"
                   " WHERE device_key = ?2 AND game = ?3 AND EXISTS (SELECT 1 FROM accounts WHERE private_id = ?1)");
        if (!link.bind(privateId).bind(deviceKey).bind(game).run()) return failure<Done>(link);
        if (sqlite3_changes(c.db) == 0) return Result<Done>::fail(StoreCode::notFound);
        return Result<Done>{};
    });
}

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
    return impl_->read<Board>([&](Connection& c) {
        // One snapshot for the rank and the list, so they agree while backups arrive.
        if (!c.exec("BEGIN")) return Result<Board>::fail(StoreCode::failed, c.error());
        struct EndRead {
            Connection& c;
            ~EndRead() { c.exec("COMMIT"); }
        } endRead{c};

        const auto kind = static_cast<std::int64_t>(query.kind);
        Board board;
        // Without an entry the device stands behind everyone: its place is below the last.
        double score = -INFINITY;
        std::int64_t reachedAt = 0;
        std::int64_t deviceId = 0;
        Query own(c,
                  "SELECT b.score, b.reached_at, b.device_id FROM board_entries b JOIN devices d ON d.id = b.device_id"
                  " WHERE d.device_key = ? AND d.game = ? AND b.kind = ? AND b.period_start = ?");
        if (own.bind(query.deviceKey).bind(query.game).bind(kind).bind(query.periodStart).next()) {
            score = own.real(0);
            reachedAt = own.integer(1);
            deviceId = own.integer(2);
            Query ahead(c,
                        "SELECT count(*) FROM board_entries WHERE game = ?1 AND kind = ?2 AND period_start = ?3"
                        " AND (score > ?4 OR (score = ?4 AND (reached_at < ?5 OR (reached_at = ?5 AND device_id < ?6))))");
            if (!ahead.bind(query.game).bind(kind).bind(query.periodStart).bind(score).bind(reachedAt).bind(deviceId).next())
                return failure<Board>(ahead);
            board.rank = ahead.integer(0) + 1;
        } else if (own.failed()) {
            return failure<Board>(own);
        }

#define ENTRY_SELECT                                                                              \
    "SELECT d.name, d.city, d.country, COALESCE(a.public_id, d.public_id), b.score"               \
    " FROM board_entries b JOIN devices d ON d.id = b.device_id LEFT JOIN accounts a ON a.id = d.account_id" \
    " WHERE b.game = ?1 AND b.kind = ?2 AND b.period_start = ?3"
        const char* const sql =
            query.ahead ? ENTRY_SELECT
                " AND (b.score > ?4 OR (b.score = ?4 AND (b.reached_at < ?5 OR (b.reached_at = ?5 AND b.device_id < ?6))))"
                " ORDER BY b.score ASC, b.reached_at DESC, b.device_id DESC LIMIT ?7"
            : query.ascending ? ENTRY_SELECT " ORDER BY b.score ASC, b.reached_at DESC, b.device_id DESC LIMIT ?7"
                              : ENTRY_SELECT " ORDER BY b.score DESC, b.reached_at ASC, b.device_id ASC LIMIT ?7";
#undef ENTRY_SELECT
        Query list(c, sql);
        list.bind(query.game).bind(kind).bind(query.periodStart).bind(score).bind(reachedAt).bind(deviceId)
            .bind(static_cast<std::int64_t>(query.count));
        while (list.next()) {
            board.entries.push_back(BoardEntry{list.text(0), list.text(1), list.text(2), list.text(3), list.real(4)});
        }
        if (list.failed()) return failure<Board>(list);
        // The closest players ahead came first; the list reads from the best down to them.
        if (query.ahead) std::reverse(board.entries.begin(), board.entries.end());
        return Result<Board>{StoreCode::ok, std::move(board), {}};
    });
}

Result<Done> SqliteStore::addAccount(const NewAccount& account) {
    return impl_->write<Done>([&](Connection& c) {
        Query insert(c,
                     "INSERT INTO accounts(private_id, public_id, uid, email, email_key, name, pass_hash, type, created_at)"
                     " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        if (!insert.bind(account.privateId).bind(account.publicId).bind(account.uid).bind(account.email)
                 .bind(lowerCase(account.email)).bind(account.name).bind(account.passHash)
                 .bind(static_cast<std::int64_t>(account.type)).bind(account.createdAt).run())
            return failure<Done>(insert);
        return Result<Done>{};
    });
}

namespace {

Result<Account> findAccount(Connection& c, const char* sql, const std::string& key) {
    Query find(c, sql);
    if (!find.bind(key).next())
        return find.failed() ? failure<Account>(find) : Result<Account>::fail(StoreCode::notFound);
    return Result<Account>{StoreCode::ok, readAccount(find), {}};
}

}  // namespace

Result<Account> SqliteStore::accountByUid(const std::string& uid) {
    return impl_->read<Account>(
        [&](Connection& c) { return findAccount(c, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE uid = ?", uid); });
}

Result<Account> SqliteStore::accountByPrivateId(const std::string& privateId) {
    return impl_->read<Account>([&](Connection& c) {
        return findAccount(c, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE private_id = ?", privateId);
    });
}

Result<Account> SqliteStore::accountByEmail(const std::string& email) {
    return impl_->read<Account>([&](Connection& c) {
        return findAccount(c, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE email_key = ?", lowerCase(email));
    });
}

Result<Done> SqliteStore::updateProfile(const std::string& privateId, const ProfileUpdate& update) {
    return impl_->write<Done>([&](Connection& c) {
        Query change(c,
                     "UPDATE accounts SET name = ?, email = ?, email_key = ?, city = ?, country = ?,"
                     " pass_hash = COALESCE(?, pass_hash) WHERE private_id = ?");
        change.bind(update.name).bind(update.email).bind(lowerCase(update.email)).bind(update.city).bind(update.country);
        if (update.passHash) change.bind(*update.passHash);
        else change.bindNull();
        if (!change.bind(privateId).run()) return failure<Done>(change);
        if (sqlite3_changes(c.db) == 0) return Result<Done>::fail(StoreCode::notFound);
        return Result<Done>{};
    });
}

Result<Done> SqliteStore::setPasswords(const std::string& privateId, const std::string& passHash,
                                       const std::string& resetHash, UnixTime resetExpires) {
    return impl_->write<Done>([&](Connection& c) {
        Query change(c, "UPDATE accounts SET pass_hash = ?, reset_hash = ?, reset_expires = ? WHERE private_id = ?");
        if (!change.bind(passHash).bind(resetHash).bind(resetExpires).bind(privateId).run()) return failure<Done>(change);
        if (sqlite3_changes(c.db) == 0) return Result<Done>::fail(StoreCode::notFound);
        return Result<Done>{};
    });
}

Result<std::int64_t> SqliteStore::countAttempts(const std::string& subject, UnixTime since) {
    return impl_->read<std::int64_t>([&](Connection& c) {
        Query count(c, "SELECT count(*) FROM attempts WHERE subject = ? AND at >= ?");
        if (!count.bind(subject).bind(since).next()) return failure<std::int64_t>(count);
        return Result<std::int64_t>{StoreCode::ok, count.integer(0), {}};
    });
}

Result<Done> SqliteStore::addAttempt(const std::string& subject, UnixTime at, UnixTime forgetBefore) {
    return impl_->write<Done>([&](Connection& c) {
        Query forget(c, "DELETE FROM attempts WHERE subject = ? AND at < ?");
        if (!forget.bind(subject).bind(forgetBefore).run()) return failure<Done>(forget);
        Query add(c, "INSERT INTO attempts(subject, at) VALUES(?, ?)");
        if (!add.bind(subject).bind(at).run()) return failure<Done>(add);
        return Result<Done>{};
    });
}

Result<Done> SqliteStore::clearAttempts(const std::string& subject) {
    return impl_->write<Done>([&](Connection& c) {
        Query clear(c, "DELETE FROM attempts WHERE subject = ?");
        if (!clear.bind(subject).run()) return failure<Done>(clear);
        return Result<Done>{};
    });
}

}  // namespace service
