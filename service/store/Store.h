// The service's storage: every operation the request handlers need, behind one abstract class
// so that SQLite (one household) and PostgreSQL (many players, several processes) drop in alike.
// Nothing throws: each call returns a Result whose code says what happened. Depends on nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace service {

enum class StoreCode {
    ok,
    notFound,        // no device, account or backup for the key given
    duplicateKey,    // a device key, private or public id that is already taken
    duplicateUid,    // an account with this user id exists
    duplicateEmail,  // an account with this e-mail address exists
    failed,          // the database failed; detail says how (never with the values bound)
};

template <typename Value>
struct Result {
    StoreCode code = StoreCode::ok;
    Value value{};
    std::string detail;

    bool ok() const { return code == StoreCode::ok; }
    static Result fail(StoreCode code, std::string detail = {}) { return Result{code, Value{}, std::move(detail)}; }
};

struct Done {};  // the value of a Result that carries none

// Seconds since 1970-01-01 00:00 UTC.
using UnixTime = std::int64_t;

struct NewDevice {
    std::string game;
    std::string deviceKey;  // the device's secret, as "did" in its requests
    std::string publicId;   // what the lists show as "pid" while no account is tied
    UnixTime createdAt = 0;
};

// One "backup" request: the device's profile and score; an empty data keeps the stored backup.
struct ScorePost {
    std::string game;
    std::string deviceKey;
    std::string name;
    std::string city;
    std::string country;
    std::string data;
    double score = 0;
    UnixTime at = 0;
    UnixTime dayStart = 0;   // the period each board counts from, for this post's time
    UnixTime weekStart = 0;
};

enum class BoardKind { all = 0, daily = 1, weekly = 2 };

struct BoardQuery {
    std::string game;
    BoardKind kind = BoardKind::all;
    UnixTime periodStart = 0;  // 0 for the all-time board
    std::string deviceKey;     // whose rank, and whom "ahead" is measured from
    int count = 10;
    bool ascending = false;    // only for the top list
    bool ahead = false;        // false: the top list; true: the players just ahead of the device
};

struct BoardEntry {
    std::string name;
    std::string city;
    std::string country;
    std::string publicId;
    double score = 0;
};

struct Board {
    std::vector<BoardEntry> entries;
    std::optional<std::int64_t> rank;  // 1 for the best; none when the device has no score there
};

// User ids and e-mail addresses are kept as typed and compared folded (see text/Folding.h):
// uniqueness and every lookup go by the folded key, an exact stored user id winning.
struct NewAccount {
    std::string name;
    std::string uid;
    std::string email;     // as typed
    std::string passHash;  // Argon2id string
    int type = 1;
    std::string privateId;  // the "pid" the login reply gives
    std::string publicId;   // the "pid" the lists show
    UnixTime createdAt = 0;
};

struct Account {
    std::string privateId;
    std::string name;
    std::string uid;
    std::string email;
    std::string city;
    std::string country;
    std::string passHash;
    std::string resetHash;  // a mailed temporary password, until it expires or is used
    UnixTime resetExpires = 0;
};

struct ProfileUpdate {
    std::string name;
    std::string email;
    std::string city;
    std::string country;
    std::optional<std::string> passHash;  // none: the password stays; a new one ends a mailed one
};

// One limit an attempt counts against: at most limit attempts of subject within window seconds.
struct Limit {
    std::string subject;
    std::int64_t limit = 0;
    UnixTime window = 0;
};


// The operator's work (zorbolt-service admin): who stands behind a board's entries, moderation,
// a player's deletion, and the whole store as records that replay into an empty one.
struct RankedDevice {
    std::string devicePublicId;
    std::string accountUid;  // "" when no account is tied
    std::string name;
    double score = 0;
    UnixTime reachedAt = 0;
};

// A refused device ("device:" + its key) or client address ("address:" + it) until a time.
struct Ban {
    std::string subject;
    std::string shown;   // what the operator named: the device's public id or the address
    UnixTime until = 0;  // 0: until lifted
};

struct AccountRecord {
    NewAccount account;
    std::string city;
    std::string country;
    std::string resetHash;
    UnixTime resetExpires = 0;
};

struct DeviceRecord {
    NewDevice device;
    std::string accountPrivateId;  // "" when no account is tied
    std::string name;
    std::string city;
    std::string country;
    std::string backup;
};

struct ScoreRecord {
    std::string deviceKey;
    double score = 0;
    UnixTime at = 0;
    bool carriesBackup = false;  // the post whose backup the device keeps
};

// Receives the records of an export: accounts, then devices, then scores in the order they were
// posted, then bans.
struct StoreSink {
    std::function<void(const AccountRecord&)> account;
    std::function<void(const DeviceRecord&)> device;
    std::function<void(const ScoreRecord&)> score;
    std::function<void(const Ban&)> ban;
};

// How many entries a board holds now (for the metrics).
struct BoardSize {
    std::string game;
    BoardKind kind = BoardKind::all;
    std::int64_t entries = 0;
};

// What a deletion took away.
struct Removed {
    std::int64_t devices = 0;
    std::int64_t scores = 0;  // score posts, and with them the board entries they made
};

class Store {
public:
    virtual ~Store() = default;

    // The schema version this store is at after opening (it upgrades older ones in place).
    virtual int schemaVersion() = 0;

    virtual Result<Done> addDevice(const NewDevice& device) = 0;
    // In one transaction: the device's profile and backup, the score kept with its time, and
    // the device's best on the all-time, daily and weekly boards.
    virtual Result<Done> postScore(const ScorePost& post) = 0;
    // The same without holding the caller: then gets the result once the post is committed,
    // from the store's writer thread where it has one (the caller's thread otherwise).
    virtual void postScoreThen(ScorePost post, std::function<void(Result<Done>)> then) { then(postScore(post)); }
    // Ties the device to the account whose private id is given.
    virtual Result<Done> linkDevice(const std::string& game, const std::string& deviceKey,
                                    const std::string& privateId) = 0;
    // The most recently stored backup text of the devices tied to the account.
    virtual Result<std::string> latestBackup(const std::string& game, const std::string& privateId) = 0;
    // A board holds each device's best score above 0 of its period (all time; posts whose time falls
    // in [periodStart, periodStart + a day or a week)). Its order: the higher score first, then
    // the one that reached it earlier, then the older device. rank = 1 + the entries ahead of
    // the device's. The top list is the first count entries (ascending: the last count, the
    // lowest first); "ahead" is the count entries just before the device's, best first, or the
    // board's last count when the device has no entry. Entries show the device's latest name,
    // city and country, and as publicId the tied account's public id, else the device's.
    virtual Result<Board> board(const BoardQuery& query) = 0;

    virtual Result<Done> addAccount(const NewAccount& account) = 0;
    virtual Result<Account> accountByUid(const std::string& uid) = 0;
    virtual Result<Account> accountByPrivateId(const std::string& privateId) = 0;
    virtual Result<Account> accountByEmail(const std::string& email) = 0;
    virtual Result<Done> updateProfile(const std::string& privateId, const ProfileUpdate& update) = 0;
    // Sets both hashes at once: a login with the temporary password makes it the password.
    virtual Result<Done> setPasswords(const std::string& privateId, const std::string& passHash,
                                      const std::string& resetHash, UnixTime resetExpires) = 0;

    // Attempts that count against a limit (logins, reset mails, sign-ups, new devices), per
    // subject such as an account or a client address, kept in the store so that several
    // processes agree. Takes one attempt of every subject at once, in one transaction that the
    // other processes on the database wait for: true with each counted when all are under their
    // limit, false with nothing counted when any is at it. Forgets attempts older than their window.
    virtual Result<bool> takeAttempts(const std::vector<Limit>& limits, UnixTime at) = 0;
    // Gives back one attempt of the subject taken at that time (a login that was right).
    virtual Result<Done> returnAttempt(const std::string& subject, UnixTime at) = 0;
    virtual Result<Done> clearAttempts(const std::string& subject) = 0;

    // What opening found that an operator should hear of, one log line each (accounts kept
    // that fold to the same user id or e-mail address, a file others may read).
    virtual std::vector<std::string> notices() = 0;
    // Whether the store answers (readiness); on PostgreSQL a round trip. Whoever asks keeps
    // the deadline.
    virtual Result<Done> ping() = 0;

    // The operator's work; see the structs above.
    virtual Result<std::vector<RankedDevice>> rankedDevices(const std::string& game, BoardKind kind, UnixTime periodStart,
                                                            int count) = 0;
    // Takes every score and board entry of the device with this public id off every board.
    virtual Result<Removed> removeScores(const std::string& devicePublicId) = 0;
    // The device's key for a ban, notFound when no device has this public id.
    virtual Result<std::string> deviceKeyOf(const std::string& devicePublicId) = 0;
    virtual Result<Done> addBan(const Ban& ban) = 0;
    virtual Result<Done> liftBan(const std::string& subject) = 0;  // notFound when none
    virtual Result<std::vector<Ban>> bans() = 0;
    // The account with this user id and everything of its player: e-mail, hashes, devices with
    // their names, places, backups, scores and board entries, limit attempts. Gone from the file
    // too, not only from the tables, where the store can see to that.
    virtual Result<Removed> deleteAccount(const std::string& uid) = 0;
    // One consistent snapshot of everything but the limit attempts.
    virtual Result<Done> exportAll(const StoreSink& sink) = 0;
    virtual Result<bool> empty() = 0;  // no account and no device
    // The all-time boards and those of the periods starting at dayStart and weekStart; on
    // SQLite those in memory (a board is read in when first asked for).
    virtual Result<std::vector<BoardSize>> boardSizes(UnixTime dayStart, UnixTime weekStart) = 0;
    // A consistent copy of the running store in a file of its own kind, where the store can
    // make one (SQLite); failed with the way to do it otherwise.
    virtual Result<Done> backupTo(const std::string& path) = 0;
    // Called from a thread of the store's with "bans" or "scores" when one of those changed,
    // in any process on this store, and with "" when changes may have been missed (a
    // reconnection); set once, before the store serves.
    virtual void watchChanges(std::function<void(const std::string& what)> changed) = 0;
    // Called after each commit of a store whose writer batches writes (SQLite), with its time and
    // the writes it carried; set once, before the store serves.
    virtual void watchCommits(std::function<void(double seconds, std::size_t writes)> /*committed*/) {}
    // A store that answers writes from a thread of its own, many after each commit (SQLite),
    // hands each such run to around(answerAll), which calls answerAll once, on any thread, now
    // or later (answerAll holds what it answers), so that the caller may answer off the store's
    // thread and gather what the answers hand to other threads; set once, before the store serves.
    virtual void answerAround(std::function<void(std::function<void()> answerAll)> /*around*/) {}
};

// Whether a URL names a kind of store this build knows, and in a usable form; the reason when not.
bool checkStoreUrl(const std::string& url, std::string& error);

// Opens the store a URL names ("sqlite:PATH"; an empty path is refused), creating or upgrading
// its schema. Null with the reason in error.
std::unique_ptr<Store> openStore(const std::string& url, std::string& error);

}  // namespace service
