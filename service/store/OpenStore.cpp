// Picks the store a URL names.
#include "service/store/SqliteStore.h"

namespace service {
namespace {

constexpr std::string_view kSqlite = "sqlite:";

}  // namespace

bool checkStoreUrl(const std::string& url, std::string& error) {
    if (url.rfind(kSqlite, 0) == 0) {
        if (url.size() > kSqlite.size()) return true;
        error = "the database URL \"sqlite:\" names no file";
        return false;
    }
    // Only the part before the first ':' is shown: the rest may hold a password.
    error = "unknown kind of database \"" + url.substr(0, url.find(':')) + "\" (known: sqlite:PATH)";
    return false;
}

std::unique_ptr<Store> openStore(const std::string& url, std::string& error) {
    if (!checkStoreUrl(url, error)) return nullptr;
    return SqliteStore::open(url.substr(kSqlite.size()), error);
}

}  // namespace service
