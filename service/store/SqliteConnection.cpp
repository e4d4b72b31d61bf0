#include "service/store/SqliteConnection.h"

#include "service/store/UniqueClash.h"

namespace service::sqlite {

Connection::~Connection() {
    for (auto& [sql, statement] : statements) sqlite3_finalize(statement);
    sqlite3_close_v2(db);
}

Result<std::unique_ptr<Connection>> connect(const std::filesystem::path& path) {
    using Opened = Result<std::unique_ptr<Connection>>;
    auto connection = std::make_unique<Connection>();
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &connection->db, flags, nullptr) != SQLITE_OK)
        return Opened::fail(StoreCode::failed,
                            "cannot open " + path.string() + ": " + (connection->db ? connection->error() : "out of memory"));
    sqlite3_busy_timeout(connection->db, 10000);
    // NORMAL in WAL mode: a committed row survives the process being killed at any point and
    // the file never corrupts; only a power cut may lose the last commits. FULL would add an
    // fsync to every commit. Checkpoints run on their own thread (see SqliteStore), not in a
    // request's commit. The file is read, not mapped: the boards are in memory and the reads
    // left are single rows, while every page a mapping touched would stay in the process's
    // resident memory (a board read from the file while it loads would map whole tables).
    if (!connection->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
                          " PRAGMA wal_autocheckpoint=0; PRAGMA mmap_size=0;"))
        return Opened::fail(StoreCode::failed, "cannot set up " + path.string() + ": " + connection->error());
    return Opened{StoreCode::ok, std::move(connection), {}};
}

Query::Query(Connection& connection, const char* sql) : connection_(connection) {
    auto& cached = connection.statements[sql];
    if (cached == nullptr) sqlite3_prepare_v3(connection.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr);
    statement_ = cached;
}

Query::~Query() {
    if (statement_ == nullptr) return;
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

Query& Query::bind(std::string_view text) {
    if (statement_ != nullptr)
        sqlite3_bind_text(statement_, ++index_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

Query& Query::bind(std::int64_t number) {
    if (statement_ != nullptr) sqlite3_bind_int64(statement_, ++index_, number);
    return *this;
}

Query& Query::bind(double number) {
    if (statement_ != nullptr) sqlite3_bind_double(statement_, ++index_, number);
    return *this;
}

Query& Query::bindNull() {
    if (statement_ != nullptr) sqlite3_bind_null(statement_, ++index_);
    return *this;
}

bool Query::next() {
    code_ = statement_ != nullptr ? sqlite3_step(statement_) : SQLITE_ERROR;
    extendedCode_ = failed() && statement_ != nullptr ? sqlite3_extended_errcode(connection_.db) : code_;
    return code_ == SQLITE_ROW;
}

bool Query::run() {
    next();
    return code_ == SQLITE_DONE;
}

std::string Query::text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return bytes != nullptr ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                            : std::string();
}

namespace {

// The unique columns whose clash the service tells apart, as SQLite names them in its message
// ("UNIQUE constraint failed: accounts.uid_key"). SQLite gives no constraint name for a column
// UNIQUE nor for an index on a plain column, only this list, so the whole list after the colon
// is compared, never searched: "accounts.uid" is a prefix of "accounts.uid_key". The folded user
// id clashes as the user id does.
constexpr UniqueClash kUniqueColumns[] = {
    {"accounts.uid", StoreCode::duplicateUid},
    {"accounts.uid_key", StoreCode::duplicateUid},
    {"accounts.email_key", StoreCode::duplicateEmail},
};

}  // namespace

StoreCode codeOf(const Query& query) {
    // The extended code says which kind of constraint broke; a NOT NULL, CHECK or foreign key
    // failure is the service's own fault, not a taken value.
    if (query.extendedCode() != SQLITE_CONSTRAINT_UNIQUE && query.extendedCode() != SQLITE_CONSTRAINT_PRIMARYKEY)
        return StoreCode::failed;
    const std::string message = query.error();
    const std::size_t colon = message.rfind(": ");
    const std::string_view columns =
        colon == std::string::npos ? std::string_view() : std::string_view(message).substr(colon + 2);
    return clashCode(kUniqueColumns, columns);
}

}  // namespace service::sqlite
