// The settings store on SQLite. Every value is kept in memory (reads never touch the file)
// and in one table, settings(key, type, value), so each value comes back with the type it
// was written with. Writes wait in memory until endFrame(), which commits them in one
// transaction: with a rollback journal and synchronous=FULL, a kill or a power cut at any
// point leaves either the whole frame's writes or none of them.
//
// Reading a value as another type: numbers convert when nothing is lost on the way (an int
// read as float or double, a float read as double, a whole float or double in range read as
// int, a double read as float within float's range), a bool reads as int 0/1 and an int as
// bool (non-zero is true); text never converts to or from anything else. Every other
// combination gives the default.
#include "engine/platform/SettingsStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>

#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"

namespace engine {
namespace {

constexpr const char* kTag = "SettingsStore";
// Indexed by the Value alternative; these names are what the file holds in the type column.
constexpr const char* kTypeNames[] = {"bool", "int", "float", "double", "text"};
static_assert(std::size(kTypeNames) == std::variant_size_v<SettingsStore::Value>);

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Why opening a file failed: a damaged file is moved aside, anything else leaves it alone.
enum class OpenFailure { None, Damaged, Other };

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
bool decodeRow(sqlite3_stmt* statement, SettingsStore::Value& value) {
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

int bindValue(sqlite3_stmt* statement, int index, const SettingsStore::Value& value) {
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

// The stored value as Wanted, under the rules at the top of this file.
template <class Wanted>
std::optional<Wanted> convert(const SettingsStore::Value& stored) {
    return std::visit(
        [](const auto& v) -> std::optional<Wanted> {
            using Stored = std::decay_t<decltype(v)>;
            constexpr bool wantFloating = std::is_floating_point_v<Wanted>;
            constexpr bool haveFloating = std::is_floating_point_v<Stored>;
            if constexpr (std::is_same_v<Stored, Wanted>) {
                return v;
            } else if constexpr (std::is_same_v<Wanted, std::string> || std::is_same_v<Stored, std::string>) {
                return std::nullopt;
            } else if constexpr (std::is_same_v<Wanted, bool>) {
                if constexpr (std::is_same_v<Stored, int>) return v != 0;
                else return std::nullopt;
            } else if constexpr (std::is_same_v<Wanted, int>) {
                if constexpr (haveFloating) {
                    const double whole = static_cast<double>(v);
                    if (std::isfinite(whole) && whole == std::trunc(whole) && whole >= INT_MIN && whole <= INT_MAX)
                        return static_cast<int>(whole);
                    return std::nullopt;
                } else {
                    return v ? 1 : 0;  // a bool
                }
            } else if constexpr (wantFloating && std::is_same_v<Stored, bool>) {
                return std::nullopt;
            } else {
                if constexpr (std::is_same_v<Wanted, float> && std::is_same_v<Stored, double>)
                    if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return std::nullopt;
                return static_cast<Wanted>(v);
            }
        },
        stored);
}

}  // namespace

struct SettingsStore::Impl {
    Database db;
    Statement upsert;
    std::map<std::string, Value> values;
    std::map<std::string, Value> pending;  // written this frame, not yet in the file
    bool commitFailing = false;
    std::uint64_t commits = 0;

    OpenFailure openFile(const std::string& path);
    bool loadValues(sqlite3* handle, int& code);
    bool moveAside(const std::string& path);
    bool commitPending();

    template <class T>
    T get(const std::string& key, const T& fallback) const {
        const auto found = values.find(key);
        if (found == values.end()) return fallback;
        return convert<T>(found->second).value_or(fallback);
    }
    void set(const std::string& key, Value value) {
        pending.insert_or_assign(key, value);
        values.insert_or_assign(key, std::move(value));
    }
};

OpenFailure SettingsStore::Impl::openFile(const std::string& path) {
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
    if (!loadValues(handle, code)) return fail("load");
    if (readOnly) {
        log(LogPriority::Error, kTag, path + " is read-only");
        return OpenFailure::Other;  // the values read stay, in memory only
    }
    upsert = prepare(handle,
                     "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
                     "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                     code);
    if (code != SQLITE_OK) return fail("prepare");
    db = std::move(opened);
    return OpenFailure::None;
}

bool SettingsStore::Impl::loadValues(sqlite3* handle, int& code) {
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

// Keeps a damaged file (and its journal, which must never be replayed into a new file) under
// a new name, so nothing is deleted and a fresh store can take the old name.
bool SettingsStore::Impl::moveAside(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string target;
    for (int attempt = 0; attempt < 100 && target.empty(); ++attempt) {
        const std::string candidate = path + ".corrupt" + (attempt ? "." + std::to_string(attempt) : "");
        if (!fs::exists(candidate, error) && !fs::exists(candidate + "-journal", error)) target = candidate;
    }
    if (target.empty()) {
        log(LogPriority::Error, kTag, "no free name to keep the damaged " + path + " under");
        return false;
    }
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        const std::string from = path + companion;
        if (fs::exists(from, error)) fs::rename(from, target + companion, error);
    }
    fs::rename(path, target, error);
    if (error) {
        log(LogPriority::Error, kTag, "cannot move the damaged " + path + " aside: " + error.message());
        return false;
    }
    log(LogPriority::Warn, kTag, "kept the damaged " + path + " as " + target + " and started a new store");
    return true;
}

bool SettingsStore::Impl::commitPending() {
    sqlite3* handle = db.get();
    int code = run(handle, "BEGIN IMMEDIATE");
    for (auto entry = pending.begin(); code == SQLITE_OK && entry != pending.end(); ++entry) {
        const auto& [key, value] = *entry;
        sqlite3_stmt* statement = upsert.get();
        code = sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        if (code == SQLITE_OK) code = sqlite3_bind_text(statement, 2, kTypeNames[value.index()], -1, SQLITE_STATIC);
        if (code == SQLITE_OK) code = bindValue(statement, 3, value);
        if (code == SQLITE_OK) code = sqlite3_step(statement);
        if (code == SQLITE_DONE) code = SQLITE_OK;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    if (code == SQLITE_OK) code = run(handle, "COMMIT");
    if (code == SQLITE_OK) return true;
    const std::string reason = sqlite3_errmsg(handle);
    if (!sqlite3_get_autocommit(handle)) run(handle, "ROLLBACK");
    if (!commitFailing) log(LogPriority::Error, kTag, "cannot save settings, will retry: " + reason);
    return false;
}

SettingsStore& SettingsStore::instance() {
    static SettingsStore store;
    return store;
}

// The journal is touched first so that it outlives every store: closing one may log.
SettingsStore::SettingsStore() : impl_((static_cast<void>(Journal::instance()), std::make_unique<Impl>())) {}

SettingsStore::~SettingsStore() { close(); }

bool SettingsStore::open(const std::string& path) {
    close();
    // SQLite would take "" as a private temporary file: it would seem to work and keep nothing.
    if (path.empty()) {
        log(LogPriority::Error, kTag, "no settings file given; settings are kept in memory only");
        return false;
    }
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, error);

    OpenFailure failure = impl_->openFile(path);
    if (failure == OpenFailure::Damaged) {
        failure = impl_->moveAside(path) ? impl_->openFile(path) : OpenFailure::Other;
    }
    if (failure == OpenFailure::None) return true;
    log(LogPriority::Error, kTag, "settings are kept in memory only; nothing will be saved to " + path);
    return false;
}

void SettingsStore::close() {
    endFrame();
    if (!impl_->pending.empty())
        log(LogPriority::Error, kTag, "lost " + std::to_string(impl_->pending.size()) + " unsaved settings");
    impl_->upsert.reset();
    impl_->db.reset();
    impl_->values.clear();
    impl_->pending.clear();
    impl_->commitFailing = false;
}

bool SettingsStore::getBool(const std::string& key, bool fallback) const { return impl_->get(key, fallback); }
int SettingsStore::getInt(const std::string& key, int fallback) const { return impl_->get(key, fallback); }
float SettingsStore::getFloat(const std::string& key, float fallback) const { return impl_->get(key, fallback); }
double SettingsStore::getDouble(const std::string& key, double fallback) const { return impl_->get(key, fallback); }
std::string SettingsStore::getString(const std::string& key, const std::string& fallback) const {
    return impl_->get(key, fallback);
}

void SettingsStore::setBool(const std::string& key, bool value) { impl_->set(key, value); }
void SettingsStore::setInt(const std::string& key, int value) { impl_->set(key, value); }
void SettingsStore::setFloat(const std::string& key, float value) { impl_->set(key, value); }
void SettingsStore::setDouble(const std::string& key, double value) { impl_->set(key, value); }
void SettingsStore::setString(const std::string& key, const std::string& value) { impl_->set(key, value); }

void SettingsStore::endFrame() {
    if (impl_->pending.empty()) return;
    if (!impl_->db) {
        impl_->pending.clear();  // memory only: the values are already where reads find them
        return;
    }
    const bool saved = impl_->commitPending();
    if (saved) {
        if (impl_->commitFailing) log(LogPriority::Info, kTag, "settings are saved again");
        impl_->pending.clear();
        ++impl_->commits;
    }
    impl_->commitFailing = !saved;
}

bool SettingsStore::persists() const { return impl_->db != nullptr && !impl_->commitFailing; }

std::uint64_t SettingsStore::commits() const { return impl_->commits; }

std::vector<std::pair<std::string, SettingsStore::Value>> SettingsStore::entries() const {
    return {impl_->values.begin(), impl_->values.end()};
}

}  // namespace engine
