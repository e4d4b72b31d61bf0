// Picks the store a URL names. Built twice: with the PostgreSQL store for zorbolt-service,
// and without it for the game's embedded service, which keeps its boards in SQLite.
#if ZORBOLT_SERVICE_POSTGRES
#include "service/store/PostgresStore.h"
#endif
#include "service/store/SqliteStore.h"

namespace service {
namespace {

constexpr std::string_view kSqlite = "sqlite:";

// libpq reads the rest: host, database, user, sslmode, and a password from ~/.pgpass.
bool isPostgres(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

}  // namespace

bool checkStoreUrl(const std::string& url, std::string& error) {
    if (isPostgres(url)) {
        if (ZORBOLT_SERVICE_POSTGRES) return true;
        error = "this program keeps its store in SQLite only; zorbolt-service serves PostgreSQL";
        return false;
    }
    if (url.rfind(kSqlite, 0) == 0) {
        if (url.size() > kSqlite.size()) return true;
        error = "the database URL \"sqlite:\" names no file";
        return false;
    }
    // Only the part before the first ':' is shown: the rest may hold a password.
    error = "unknown kind of database \"" + url.substr(0, url.find(':')) +
            "\" (known: sqlite:PATH, postgresql://USER@HOST/DATABASE)";
    return false;
}

std::unique_ptr<Store> openStore(const std::string& url, std::string& error) {
    if (!checkStoreUrl(url, error)) return nullptr;
#if ZORBOLT_SERVICE_POSTGRES
    if (isPostgres(url)) return PostgresStore::open(url, error);
#endif
    return SqliteStore::open(url.substr(kSqlite.size()), error);
}

}  // namespace service
