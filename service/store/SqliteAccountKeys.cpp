#include "service/store/SqliteAccountKeys.h"

#include "service/text/Folding.h"

namespace service::sqlite {

// Each key is first set to a value of its own, so that no row's new key meets another's old one.
// Whatever breaks here is an upgrade that cannot go on: failed with the database's words.
Result<Done> refoldAccounts(Connection& c) {
    const auto broke = [&c] { return Result<Done>::fail(StoreCode::failed, c.error()); };
    std::vector<folding::StoredAccount> accounts;
    {
        Query rows(c, "SELECT id, uid, email FROM accounts ORDER BY id");
        while (rows.next()) accounts.push_back({rows.integer(0), rows.text(1), rows.text(2), {}, {}});
        if (rows.failed()) return broke();
    }
    folding::assignKeys(accounts);
    if (!c.exec("UPDATE accounts SET email_key = char(10) || id, uid_key = char(10) || id")) return broke();
    for (const folding::StoredAccount& account : accounts) {
        Query set(c, "UPDATE accounts SET uid_key = ?, email_key = ? WHERE id = ?");
        if (!set.bind(account.uidKey).bind(account.emailKey).bind(account.rowId).run()) return broke();
    }
    if (!c.exec("CREATE UNIQUE INDEX accounts_uid_key ON accounts(uid_key)")) return broke();
    return Result<Done>{};
}

void noteLookAlikes(Connection& c, std::vector<std::string>& notices) {
    Query kept(c, "SELECT uid FROM accounts WHERE instr(uid_key, char(10)) > 0 OR instr(email_key, char(10)) > 0 ORDER BY id");
    while (kept.next()) notices.push_back(folding::lookAlikeNotice(kept.text(0)));
}

}  // namespace service::sqlite
