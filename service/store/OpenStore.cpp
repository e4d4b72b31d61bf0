// Picks the store a URL names.
#include "service/store/PostgresStore.h"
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
    if (isPostgres(url)) return true;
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
    if (isPostgres(url)) return PostgresStore::open(url, error);
    return SqliteStore::open(url.substr(kSqlite.size()), error);
}

}  // namespace service
