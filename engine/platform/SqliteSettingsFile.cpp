// The settings store's desktop file: one SQLite table, settings(key, type, value). Each frame
// is one transaction: with a rollback journal and synchronous=FULL, a kill or a power cut at
// any point leaves either the whole frame's writes or none of them.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <iterator>
#include <limits>
#include <type_traits>

#include "engine/platform/Log.h"
#include "engine/platform/SettingsFile.h"

namespace engine::settings {
namespace {

constexpr const char* kTag = "SettingsStore";

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

OpenFailure classify(int code) {
    const int primary = code & 0xFF;
    if (primary == SQLITE_OK || primary == SQLITE_ROW || primary == SQLITE_DONE) return OpenFailure::None;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? OpenFailure::Damaged : OpenFailure::Other;
}

Statement prepare(sqlite3* db, const char* sql, int& code) {
    sqlite3_stmt* raw = nullptr;
    code = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return Statement(raw);
}

// Runs a statement that takes no parameters, ignoring any rows it gives.
int run(sqlite3* db, const char* sql) {
    int code = SQLITE_OK;
    Statement statement = prepare(db, sql, code);
    while (code == SQLITE_OK || code == SQLITE_ROW) code = sqlite3_step(statement.get());
    return code == SQLITE_DONE ? SQLITE_OK : code;
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))) : "";
}

// Reads the value of one stored row into value; false when the row does not hold what its
// type says.
bool decodeRow(sqlite3_stmt* statement, Value& value) {
    const std::string type = columnText(statement, 1);
    const int storage = sqlite3_column_type(statement, 2);
    const bool integer = storage == SQLITE_INTEGER;
    // SQLite keeps a NaN as NULL, so NULL in a floating-point row is the NaN that was written.
    const bool real = integer || storage == SQLITE_FLOAT || storage == SQLITE_NULL;
    const double number = storage == SQLITE_NULL ? std::numeric_limits<double>::quiet_NaN()
                                                 : sqlite3_column_double(statement, 2);
    const sqlite3_int64 whole = sqlite3_column_int64(statement, 2);
    if (type == "bool" && integer) value = whole != 0;
    else if (type == "int" && integer && whole >= INT_MIN && whole <= INT_MAX) value = static_cast<int>(whole);
    else if (type == "float" && real) value = static_cast<float>(number);
    else if (type == "double" && real) value = number;
    else if (type == "text" && storage == SQLITE_TEXT) value = columnText(statement, 2);
    else return false;
    return true;
}

// Whether the file's "settings" is the table this store writes (or missing, in a new file).
// Any other layout would keep nothing: its reads or its writes fail, run after run.
bool knownLayout(sqlite3* handle, int& code) {
    Statement kind = prepare(handle, "SELECT type FROM sqlite_master WHERE name = 'settings'", code);
    if (code != SQLITE_OK) return false;
    code = sqlite3_step(kind.get());
    if (code == SQLITE_DONE) return true;
    if (code != SQLITE_ROW || columnText(kind.get(), 0) != "table") return false;
    Statement columns = prepare(handle, "PRAGMA table_info(settings)", code);
    if (code != SQLITE_OK) return false;
    const char* expected[] = {"key", "type", "value"};
    std::size_t seen = 0;
    while ((code = sqlite3_step(columns.get())) == SQLITE_ROW) {
        const bool isKey = seen == 0;
        if (seen == std::size(expected) || columnText(columns.get(), 1) != expected[seen]) return false;
        // The upsert replaces a row by its key, which must therefore be the primary key.
        if (isKey != (sqlite3_column_int(columns.get(), 5) == 1)) return false;
        ++seen;
    }
    return code == SQLITE_DONE && seen == std::size(expected);
}

int bindValue(sqlite3_stmt* statement, int index, const Value& value) {
    return std::visit(
        [&](const auto& v) {
            using Stored = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<Stored, std::string>)
                return sqlite3_bind_text64(statement, index, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            else if constexpr (std::is_floating_point_v<Stored>)
                return sqlite3_bind_double(statement, index, static_cast<double>(v));
            else
                return sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(v));
        },
        value);
}

class SqliteFile final : public File {
public:
    OpenFailure open(const std::string& path, Values& values) override;
    bool commit(const Values& changed, const Values& all, std::string& reason) override;
    void close() override {
        upsert_.reset();
        db_.reset();
    }
    std::vector<std::string> companions() const override { return {"-journal", "-wal", "-shm"}; }

private:
    static bool loadValues(sqlite3* handle, Values& values, int& code);

    Database db_;
    Statement upsert_;
};

OpenFailure SqliteFile::open(const std::string& path, Values& values) {
    // The store holds the player's ids and keys: a new file is the user's alone, and SQLite gives
    // its journal the same mode. An empty file is an empty database.
    if (const int created = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); created >= 0)
        ::close(created);
    sqlite3* raw = nullptr;
    int code = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database opened(raw);
    sqlite3* handle = opened.get();
    const auto fail = [&](const char* step) {
        log(LogPriority::Error, kTag, std::string("cannot open ") + path + " (" + step + "): " +
                                          (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code)));
        values.clear();
        return classify(code) == OpenFailure::Damaged ? OpenFailure::Damaged : OpenFailure::Other;
    };
    if (code != SQLITE_OK) return fail("open");
    sqlite3_busy_timeout(handle, 200);
    // The file is outside input: its schema gets no say in what runs.
    sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);

    if ((code = run(handle, "PRAGMA journal_mode=DELETE")) != SQLITE_OK) return fail("journal mode");
    if ((code = run(handle, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail("synchronous");
    {
        Statement check = prepare(handle, "PRAGMA quick_check", code);
        if (code == SQLITE_OK) code = sqlite3_step(check.get());
        if (code != SQLITE_ROW) return fail("check");
        if (const std::string verdict = columnText(check.get(), 0); verdict != "ok") {
            log(LogPriority::Error, kTag, path + " fails its integrity check: " + verdict);
            return OpenFailure::Damaged;
        }
    }
    if (!knownLayout(handle, code)) {
        if ((code & 0xFF) != SQLITE_OK && (code & 0xFF) != SQLITE_ROW && (code & 0xFF) != SQLITE_DONE) return fail("layout");
        log(LogPriority::Error, kTag, path + " holds settings in a layout this store does not know");
        return OpenFailure::Damaged;
    }
    const bool readOnly = sqlite3_db_readonly(handle, "main") == 1;
    if (!readOnly && (code = run(handle, "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, "
                                         "type TEXT NOT NULL, value)")) != SQLITE_OK)
        return fail("schema");
    if (!loadValues(handle, values, code)) return fail("load");
    if (readOnly) {
        log(LogPriority::Error, kTag, path + " is read-only");
        return OpenFailure::Other;  // the values read stay, in memory only
    }
    upsert_ = prepare(handle,
                      "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
                      "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                      code);
    if (code != SQLITE_OK) return fail("prepare");
    db_ = std::move(opened);
    return OpenFailure::None;
}

bool SqliteFile::loadValues(sqlite3* handle, Values& values, int& code) {
    Statement select = prepare(handle, "SELECT key, type, value FROM settings", code);
    if (code != SQLITE_OK) {
        // A read-only file written by no one yet has no table: that is an empty store.
        return sqlite3_db_readonly(handle, "main") == 1 && (code & 0xFF) == SQLITE_ERROR;
    }
    while ((code = sqlite3_step(select.get())) == SQLITE_ROW) {
        const std::string key = columnText(select.get(), 0);
        if (Value value; decodeRow(select.get(), value)) {
            values.insert_or_assign(key, std::move(value));
        } else {
            // Left in the file untouched; the key reads as its default until written again.
            log(LogPriority::Warn, kTag, "ignored stored setting \"" + key + "\" of type \"" +
                                             columnText(select.get(), 1) + "\"");
        }
    }
    return code == SQLITE_DONE;
}

bool SqliteFile::commit(const Values& changed, const Values&, std::string& reason) {
    sqlite3* handle = db_.get();
    int code = run(handle, "BEGIN IMMEDIATE");
    for (auto entry = changed.begin(); code == SQLITE_OK && entry != changed.end(); ++entry) {
        const auto& [key, value] = *entry;
        sqlite3_stmt* statement = upsert_.get();
        code = sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (code == SQLITE_OK) code = sqlite3_bind_text(statement, 2, typeName(value), -1, SQLITE_STATIC);
        if (code == SQLITE_OK) code = bindValue(statement, 3, value);
        if (code == SQLITE_OK) code = sqlite3_step(statement);
        if (code == SQLITE_DONE) code = SQLITE_OK;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    if (code == SQLITE_OK) code = run(handle, "COMMIT");
    if (code == SQLITE_OK) return true;
    reason = sqlite3_errmsg(handle);
    if (!sqlite3_get_autocommit(handle)) run(handle, "ROLLBACK");
    return false;
}

}  // namespace

std::unique_ptr<File> makeSqliteFile() { return std::make_unique<SqliteFile>(); }

}  // namespace engine::settings
