#include "service/store/PostgresSchema.h"

#include <iterator>
#include <string>
#include <vector>

#include "service/text/Folding.h"

namespace service::pg {
namespace {

// The same tables as the SQLite store, plus what keeps the boards fast with a million players.
//
// A board is a list of entries (one per device and period: the all-time board has period 0,
// the daily and weekly ones the start of their day or week) in the order best score, earlier
// reached, lower device id. The top list and the players just ahead of a device are short
// range scans of board_order from a known point, so they cost the same at any size. A rank,
// however, is a count of the entries ahead, and counting index entries reads all of them: a
// device at the bottom of a million-player board would read a million. So the writes keep
// summary counts per board, a small tree of them: board_counts, how many entries hold each exact
// score, filed under the score's band of 64 points; board_bands, how many fall in each band of 64
// points and of 4096 points (levels 1 and 2, each filed under its band one level up). A
// rank is then 1 plus, each a range of rows that share a parent and come after the device's own,
//   the level-2 bands above the device's + the level-1 bands above it within its level-2 band
//   + the exact scores above it within its level-1 band
//   + the entries with the same score reached earlier (the only part read from board_order),
// at most 64 + 64 + (highest score / 4096) rows whatever the number of players; what grows is
// only the ties at one exact score. (With one level of bands of 1024 a rank read a thousand
// rows: too slow at a million players.) The counts change only when a device's best on a board
// rises, and post_score() takes their rows in one order (board, then table, then ascending
// score) so that concurrent posts cannot deadlock. A row whose count fell to zero stays: it
// costs a row in a range that is summed, and deleting it would race with the next insert.
// A row that nearly every post changes would make posts wait for one another's commits (a
// new day's first posts all land in the lowest level-2 band): level-2 counts are split over
// 8 rows by device (shard), which a rank sums together; there are few level-2 bands, so the
// sum stays a few hundred rows on a few pages.
//
// post_score() files one backup in a single round trip, under the device row's lock, so that
// two processes posting for one device never lose an update.
const char* const kUpgrades[] = {
    // 0 -> 1
    R"sql(
CREATE TABLE accounts(
  id bigserial PRIMARY KEY,
  private_id text NOT NULL CONSTRAINT accounts_private_unique UNIQUE,
  public_id text NOT NULL CONSTRAINT accounts_public_unique UNIQUE,
  uid text NOT NULL CONSTRAINT accounts_uid_unique UNIQUE,
  email text NOT NULL,
  email_key text NOT NULL CONSTRAINT accounts_email_unique UNIQUE,
  name text NOT NULL,
  city text NOT NULL DEFAULT '',
  country text NOT NULL DEFAULT '',
  pass_hash text NOT NULL,
  reset_hash text NOT NULL DEFAULT '',
  reset_expires bigint NOT NULL DEFAULT 0,
  type integer NOT NULL,
  created_at bigint NOT NULL);
CREATE TABLE devices(
  id bigserial PRIMARY KEY,
  game text NOT NULL,
  device_key text NOT NULL CONSTRAINT devices_key_unique UNIQUE,
  public_id text NOT NULL CONSTRAINT devices_public_unique UNIQUE,
  account_id bigint REFERENCES accounts(id),
  name text NOT NULL DEFAULT '',
  city text NOT NULL DEFAULT '',
  country text NOT NULL DEFAULT '',
  backup text NOT NULL DEFAULT '',
  backup_seq bigint NOT NULL DEFAULT 0,
  created_at bigint NOT NULL);
CREATE INDEX devices_account ON devices(account_id, game, backup_seq);
CREATE TABLE scores(
  id bigserial PRIMARY KEY,
  device_id bigint NOT NULL REFERENCES devices(id),
  score double precision NOT NULL,
  posted_at bigint NOT NULL);
CREATE INDEX scores_device ON scores(device_id, posted_at);
CREATE TABLE board_entries(
  game text NOT NULL,
  kind smallint NOT NULL,
  period_start bigint NOT NULL,
  device_id bigint NOT NULL REFERENCES devices(id),
  score double precision NOT NULL,
  reached_at bigint NOT NULL,
  -- The device first, so that board_order is the only index that serves a board's range: with
  -- (kind, period_start) first the planner, before statistics exist, read a whole period
  -- through the key and sorted it.
  PRIMARY KEY(device_id, kind, period_start));
-- Keyed on the negated score so that "ahead of this entry" is one row comparison, a single range.
CREATE INDEX board_order ON board_entries(game, kind, period_start, (-score), reached_at, device_id);
CREATE TABLE board_counts(
  game text NOT NULL,
  kind smallint NOT NULL,
  period_start bigint NOT NULL,
  parent double precision NOT NULL,
  score double precision NOT NULL,
  n bigint NOT NULL,
  PRIMARY KEY(game, kind, period_start, parent, score));
CREATE TABLE board_bands(
  game text NOT NULL,
  kind smallint NOT NULL,
  period_start bigint NOT NULL,
  level smallint NOT NULL,
  parent double precision NOT NULL,
  band double precision NOT NULL,
  shard smallint NOT NULL,
  n bigint NOT NULL,
  PRIMARY KEY(game, kind, period_start, level, parent, band, shard));
CREATE TABLE attempts(subject text NOT NULL, at bigint NOT NULL);
CREATE INDEX attempts_subject ON attempts(subject, at);

-- The band of a score at a level: 64 points wide at level 1, 4096 at level 2. Every row is
-- filed under its band one level up (level-2 bands under bands of 64^3), and as a parent's
-- band only grows with the band, "all level-2 bands above" is one range of (parent, band).
CREATE FUNCTION board_band(score double precision, level integer) RETURNS double precision
  LANGUAGE sql IMMUTABLE PARALLEL SAFE AS 'SELECT floor(score / 64.0 ^ level)';

-- False when the game has no such device.
CREATE FUNCTION post_score(p_game text, p_device_key text, p_name text, p_city text, p_country text,
                           p_data text, p_score double precision, p_at bigint,
                           p_day_start bigint, p_week_start bigint) RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  v_device bigint;
  v_post bigint;
  v_kind smallint;
  v_start bigint;
  v_old double precision;
  v_level integer;
  v_shard smallint;
BEGIN
  SELECT id INTO v_device FROM devices WHERE device_key = p_device_key AND game = p_game FOR UPDATE;
  IF NOT FOUND THEN
    RETURN false;
  END IF;
  INSERT INTO scores(device_id, score, posted_at) VALUES (v_device, p_score, p_at) RETURNING id INTO v_post;
  UPDATE devices SET name = p_name, city = p_city, country = p_country,
         backup = CASE WHEN p_data = '' THEN backup ELSE p_data END,
         backup_seq = CASE WHEN p_data = '' THEN backup_seq ELSE v_post END
   WHERE id = v_device;
  FOR v_kind, v_start IN VALUES (0::smallint, 0::bigint), (1::smallint, p_day_start), (2::smallint, p_week_start) LOOP
    v_old := NULL;
    SELECT score INTO v_old FROM board_entries
     WHERE kind = v_kind AND period_start = v_start AND device_id = v_device;
    CONTINUE WHEN v_old >= p_score;
    INSERT INTO board_entries(game, kind, period_start, device_id, score, reached_at)
         VALUES (p_game, v_kind, v_start, v_device, p_score, p_at)
    ON CONFLICT (kind, period_start, device_id) DO UPDATE SET score = excluded.score, reached_at = excluded.reached_at;
    IF v_old IS NOT NULL THEN
      UPDATE board_counts SET n = n - 1
       WHERE game = p_game AND kind = v_kind AND period_start = v_start
         AND parent = board_band(v_old, 1) AND score = v_old;
    END IF;
    INSERT INTO board_counts(game, kind, period_start, parent, score, n)
         VALUES (p_game, v_kind, v_start, board_band(p_score, 1), p_score, 1)
    ON CONFLICT (game, kind, period_start, parent, score) DO UPDATE SET n = board_counts.n + 1;
    FOR v_level IN 1..2 LOOP
      CONTINUE WHEN board_band(v_old, v_level) = board_band(p_score, v_level);
      v_shard := CASE WHEN v_level = 2 THEN v_device % 8 ELSE 0 END;
      IF v_old IS NOT NULL THEN
        UPDATE board_bands SET n = n - 1
         WHERE game = p_game AND kind = v_kind AND period_start = v_start AND level = v_level
           AND parent = board_band(v_old, v_level + 1) AND band = board_band(v_old, v_level) AND shard = v_shard;
      END IF;
      INSERT INTO board_bands(game, kind, period_start, level, parent, band, shard, n)
           VALUES (p_game, v_kind, v_start, v_level, board_band(p_score, v_level + 1), board_band(p_score, v_level),
                   v_shard, 1)
      ON CONFLICT (game, kind, period_start, level, parent, band, shard) DO UPDATE SET n = board_bands.n + 1;
    END LOOP;
  END LOOP;
  RETURN true;
END
$$;
)sql",
    // 1 -> 2: user ids get a folded key beside the e-mail's, both filled in by refoldAccounts.
    R"sql(
ALTER TABLE accounts ADD COLUMN uid_key text;
)sql",
    // 2 -> 3: bans, and taking a device off the boards with its counts.
    R"sql(
CREATE TABLE bans(subject text PRIMARY KEY, shown text NOT NULL, until bigint NOT NULL);

-- Deletes the device's scores and board entries, each entry's count and bands taken down as
-- post_score() put them up; the number of score posts deleted.
CREATE FUNCTION remove_board_entries(p_device bigint) RETURNS bigint
LANGUAGE plpgsql AS $$
DECLARE
  v_entry record;
  v_level integer;
  v_shard smallint;
  v_scores bigint;
BEGIN
  PERFORM 1 FROM devices WHERE id = p_device FOR UPDATE;
  FOR v_entry IN DELETE FROM board_entries WHERE device_id = p_device RETURNING game, kind, period_start, score LOOP
    UPDATE board_counts SET n = n - 1
     WHERE game = v_entry.game AND kind = v_entry.kind AND period_start = v_entry.period_start
       AND parent = board_band(v_entry.score, 1) AND score = v_entry.score;
    FOR v_level IN 1..2 LOOP
      v_shard := CASE WHEN v_level = 2 THEN p_device % 8 ELSE 0 END;
      UPDATE board_bands SET n = n - 1
       WHERE game = v_entry.game AND kind = v_entry.kind AND period_start = v_entry.period_start AND level = v_level
         AND parent = board_band(v_entry.score, v_level + 1) AND band = board_band(v_entry.score, v_level)
         AND shard = v_shard;
    END LOOP;
  END LOOP;
  DELETE FROM scores WHERE device_id = p_device;
  GET DIAGNOSTICS v_scores = ROW_COUNT;
  RETURN v_scores;
END
$$;
)sql",
};
static_assert(std::size(kUpgrades) == kSchemaVersion);

// The version whose upgrade folds the accounts' keys.
constexpr int kFoldedKeys = 2;

// Every account's user id and e-mail key, folded; each key is first set to a value of its own
// so that no row's new key meets another's old one.
void refoldAccounts(Connection& connection) {
    std::vector<folding::StoredAccount> accounts;
    const Rows rows = connection.run({"refold_read", "SELECT id, uid, email FROM accounts ORDER BY id"});
    for (int row = 0; row < rows.size(); ++row)
        accounts.push_back({rows.integer(row, 0), rows.text(row, 1), rows.text(row, 2), {}, {}});
    folding::assignKeys(accounts);
    connection.execute("UPDATE accounts SET email_key = chr(10) || id, uid_key = chr(10) || id");
    for (const folding::StoredAccount& account : accounts) {
        connection.run({"refold_write", "UPDATE accounts SET uid_key = $1, email_key = $2 WHERE id = $3::bigint"},
                       {account.uidKey, account.emailKey, std::to_string(account.rowId)});
    }
    connection.execute("ALTER TABLE accounts ALTER COLUMN uid_key SET NOT NULL,"
                       " ADD CONSTRAINT accounts_uid_key_unique UNIQUE (uid_key)");
}

// Any fixed number, the same in every process of this service: the key of the upgrade lock.
constexpr const char* kUpgradeLock = "SELECT pg_advisory_xact_lock(7261010)";

}  // namespace

int upgradeSchema(Connection& connection) {
    Transaction transaction(connection);
    connection.execute(kUpgradeLock);
    connection.execute("CREATE TABLE IF NOT EXISTS schema_version(version integer NOT NULL)");
    Rows current = connection.run({"schema_version_read", "SELECT version FROM schema_version"});
    int version = current.size() == 0 ? 0 : static_cast<int>(current.integer(0, 0));
    if (version > kSchemaVersion) {
        throw Error("the database has schema version " + std::to_string(version) + ", newer than this service's " +
                        std::to_string(kSchemaVersion),
                    "", "");
    }
    if (version == kSchemaVersion) {
        transaction.commit();
        return version;
    }
    for (; version < kSchemaVersion; ++version) {
        connection.execute(kUpgrades[version]);
        if (version + 1 == kFoldedKeys) refoldAccounts(connection);
    }
    connection.execute("DELETE FROM schema_version");
    connection.run({"schema_version_write", "INSERT INTO schema_version(version) VALUES ($1::integer)"},
                   {std::to_string(version)});
    transaction.commit();
    return version;
}

}  // namespace service::pg
