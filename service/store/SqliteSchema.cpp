// The SQLite store's schema: the upgrades that bring a file from its version to this build's,
// each in one transaction. Depends on SQLite3 and the account-key folding.
#include <iterator>
#include <string>

#include "service/store/SqliteAccountKeys.h"
#include "service/store/SqliteStoreImpl.h"

namespace service {
namespace {

using sqlite::Query;

// Each step brings the schema from its index to the next version, in one transaction.
const char* const kUpgrades[] = {
    // 0 -> 1
    R"sql(
CREATE TABLE accounts(
  id INTEGER PRIMARY KEY,
  private_id TEXT NOT NULL UNIQUE,
  public_id TEXT NOT NULL UNIQUE,
  uid TEXT NOT NULL UNIQUE,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  city TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  pass_hash TEXT NOT NULL,
  reset_hash TEXT NOT NULL DEFAULT '',
  reset_expires INTEGER NOT NULL DEFAULT 0,
  type INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE devices(
  id INTEGER PRIMARY KEY,
  game TEXT NOT NULL,
  device_key TEXT NOT NULL UNIQUE,
  public_id TEXT NOT NULL UNIQUE,
  account_id INTEGER REFERENCES accounts(id),
  name TEXT NOT NULL DEFAULT '',
  city TEXT NOT NULL DEFAULT '',
  country TEXT NOT NULL DEFAULT '',
  backup TEXT NOT NULL DEFAULT '',
  backup_seq INTEGER NOT NULL DEFAULT 0,
  best REAL,
  best_at INTEGER,
  created_at INTEGER NOT NULL);
CREATE INDEX devices_account ON devices(account_id, game, backup_seq);
CREATE TABLE scores(
  id INTEGER PRIMARY KEY,
  device_id INTEGER NOT NULL REFERENCES devices(id),
  score REAL NOT NULL,
  posted_at INTEGER NOT NULL);
CREATE INDEX scores_time ON scores(posted_at);
CREATE TABLE attempts(subject TEXT NOT NULL, at INTEGER NOT NULL);
CREATE INDEX attempts_subject ON attempts(subject, at);
)sql",
    // 1 -> 2: user ids get a folded key beside the e-mail's (both filled in by refoldAccounts),
    // and the all-time board is read by game without a scan of every device.
    R"sql(
ALTER TABLE accounts ADD COLUMN uid_key TEXT;
CREATE INDEX devices_board ON devices(game, best);
)sql",
    // 2 -> 3: bans.
    R"sql(
CREATE TABLE bans(subject TEXT PRIMARY KEY, shown TEXT NOT NULL, until INTEGER NOT NULL);
)sql",
    // 3 -> 4: an account's devices (a handful) are found by the account alone. With the game
    // and the backup's number in the key, every backup moved its device's entry in the index:
    // one more page written to the log and to the file for each.
    R"sql(
DROP INDEX devices_account;
CREATE INDEX devices_account ON devices(account_id);
)sql",
};
static_assert(std::size(kUpgrades) == SqliteStore::kSchemaVersion);

// The version whose upgrade folds the accounts' keys.
constexpr int kFoldedKeys = 2;

}  // namespace

Result<Done> SqliteStore::Impl::upgrade() {
    if (!writer->exec("BEGIN IMMEDIATE")) return Result<Done>::fail(StoreCode::failed, writer->error());
    const auto broke = [this](std::string why) {
        writer->exec("ROLLBACK");
        return Result<Done>::fail(StoreCode::failed, std::move(why));
    };
    {
        // Done with before the upgrades: a statement still open would lock what they drop.
        Query current(*writer, "PRAGMA user_version");
        version = current.next() ? static_cast<int>(current.integer(0)) : -1;
    }
    if (version < 0) return broke(writer->error());
    if (version > kSchemaVersion)
        return broke("the database has schema version " + std::to_string(version) + ", newer than this service's " +
                     std::to_string(kSchemaVersion));
    for (; version < kSchemaVersion; ++version) {
        const std::string step = "cannot upgrade the schema to version " + std::to_string(version + 1) + ": ";
        if (!writer->exec(kUpgrades[version])) return broke(step + writer->error());
        if (version + 1 == kFoldedKeys) {
            if (const auto folded = sqlite::refoldAccounts(*writer); !folded.ok()) return broke(step + folded.detail);
        }
        const std::string setVersion = "PRAGMA user_version=" + std::to_string(version + 1);
        if (!writer->exec(setVersion.c_str())) return broke(step + writer->error());
    }
    if (!writer->exec("COMMIT")) return broke(writer->error());
    return Result<Done>{};
}

}  // namespace service
