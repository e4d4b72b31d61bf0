// One SQLite connection with its prepared statements, and a query on it whose values are always
// bound, never spliced into the SQL text. Depends on SQLite3.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "service/store/Store.h"

namespace service::sqlite {

struct Connection {
    sqlite3* db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements;  // by the SQL text's address

    ~Connection();
    std::string error() const { return sqlite3_errmsg(db); }
    bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};

// Opens the file in WAL mode with the store's settings.
Result<std::unique_ptr<Connection>> connect(const std::filesystem::path& path);

// A cached statement with its values bound in order; reset when it goes.
class Query {
public:
    Query(Connection& connection, const char* sql);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    Query& bind(std::string_view text);
    Query& bind(std::int64_t number);
    Query& bind(double number);
    Query& bindNull();
    // True while there is a row; false at the end or on an error (see failed()).
    bool next();
    // Runs a statement that returns no rows.
    bool run();
    bool failed() const { return code_ != SQLITE_ROW && code_ != SQLITE_DONE; }
    // Which constraint kind a SQLITE_CONSTRAINT was (SQLITE_CONSTRAINT_UNIQUE and the like).
    int extendedCode() const { return extendedCode_; }
    std::string text(int column) const;
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    double real(int column) const { return sqlite3_column_double(statement_, column); }
    std::string error() const { return connection_.error(); }

private:
    Connection& connection_;
    sqlite3_stmt* statement_ = nullptr;
    int index_ = 0;
    int code_ = SQLITE_OK;
    int extendedCode_ = SQLITE_OK;
};

// The store's code for a failed query: which unique column it found taken (see kUniqueColumns),
// or failed.
StoreCode codeOf(const Query& query);

template <typename Value>
Result<Value> failure(const Query& query) {
    const StoreCode code = codeOf(query);
    return Result<Value>::fail(code, code == StoreCode::failed ? query.error() : std::string());
}

}  // namespace service::sqlite
