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
    virtual void postScoreThen(const ScorePost& post, std::function<void(Result<Done>)> then) { then(postScore(post)); }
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
};

// Whether a URL names a kind of store this build knows, and in a usable form; the reason when not.
bool checkStoreUrl(const std::string& url, std::string& error);

// Opens the store a URL names ("sqlite:PATH"; an empty path is refused), creating or upgrading
// its schema. Null with the reason in error.
std::unique_ptr<Store> openStore(const std::string& url, std::string& error);

}  // namespace service
