// Picks the store a URL names.
#include "service/store/PostgresStore.h"
#include "service/store/SqliteStore.h"

namespace service {

std::unique_ptr<Store> openStore(const std::string& url, std::string& error) {
    constexpr std::string_view sqlite = "sqlite:";
    if (url.rfind(sqlite, 0) == 0) {
        const std::string path = url.substr(sqlite.size());
        if (path.empty()) {
            error = "the database URL \"sqlite:\" names no file";
            return nullptr;
        }
        return SqliteStore::open(path, error);
    }
    // libpq reads the rest: host, database, user, sslmode, and a password from ~/.pgpass.
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) return PostgresStore::open(url, error);
    error = "unknown kind of database in \"" + url.substr(0, url.find(':')) +
            "\" (known: sqlite:PATH, postgresql://USER@HOST/DATABASE)";
    return nullptr;
}

}  // namespace service
