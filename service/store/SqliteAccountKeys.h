// The SQLite store's folded account keys: filled in for the rows an older schema kept, and the
// accounts kept beside an older look-alike named for the log. Depends on the SQLite layer and
// the folding rules.
#pragma once

#include <string>
#include <vector>

#include "service/store/SqliteConnection.h"

namespace service::sqlite {

// Every account's folded user id and e-mail key, inside the caller's transaction.
Result<Done> refoldAccounts(Connection& c);

// A notice for each account that keeps its row beside an older one it folds to.
void noteLookAlikes(Connection& c, std::vector<std::string>& notices);

}  // namespace service::sqlite
