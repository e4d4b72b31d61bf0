// The SQLite store: its schema and upgrades, the writer thread with its batches, the reader
// pool and the boards kept in memory. Depends on SQLite3 (through SqliteConnection), BoardIndex,
// the admin and account-key helpers and the text folding.
//
// How a write goes. A request's write is a body queued for the one writer thread (write() waits
// for its answer, writeThen() does not); nothing else writes to the file. The thread takes what
// queued while it was busy, up to kMaxBatch writes, and commits them in one BEGIN IMMEDIATE ...
// COMMIT. The writes run bare: one that fails having changed nothing is left out. Should one
// fail after a change, the batch is rolled back and run again with each write in its own
// savepoint, so that the failing one is rolled back alone and the others stay in; a failure
// that costs the transaction itself fails every write of the batch. A body touches the boards
// in memory only through what it stages; the staged changes are applied, under the boards'
// lock, once the commit has succeeded, so a reader never sees a board ahead of the file, and a
// failed commit drops them and fails every write of the batch. Only then is each write
// answered, on the writer thread: a caller of writeThen() is called there, after the commit.
// The commit runs under commitLock, which loading a board also holds: a board is read from the
// file through the writer connection and put into memory with no commit in between, so that a
// post is either in what was read or applied to the board after it. Commits never copy the WAL
// into the file (wal_autocheckpoint is off): a thread of its own runs paced passive checkpoints
// (see kCheckpointRound), the writer finishes one itself when the WAL grows too long to start
// over, and closing truncates the WAL.
//
// How the boards load. The store serves from the moment it opens: a loader thread reads the
// devices (with every game's all-time board), then each game's day and week of now, then any
// other board asked for, while reads of a board not in memory yet are answered from the file
// (a day's or week's scans the period's posts: seconds at a million players, but only until
// it is in, which for a new day or week is at once). A load reads through a
// connection of its own, outside commitLock, from a snapshot taken after it began recording:
// the staged changes of the commits that follow are kept and applied again once what was read
// is in. Applying them twice is harmless (a profile is set, an entry only rises, a removal
// removes), so a commit just before the snapshot may be recorded too. Until the devices are in,
// a post finds its device in the file.
#include "service/store/SqliteStore.h"

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <condition_variable>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "service/store/BoardIndex.h"
#include "service/store/BoardPeriods.h"
#include "service/store/LoadQueue.h"
#include "service/store/SqliteAdmin.h"
#include "service/store/SqliteBoards.h"
#include "service/store/SqliteConnection.h"
#include "service/store/SqliteAccountKeys.h"
#include "service/store/SqliteFile.h"
#include "service/text/Folding.h"

namespace service {
namespace {

using sqlite::Connection;
using sqlite::Query;
using sqlite::failure;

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

// What a write does to the boards in memory, run once its transaction has committed.
using Staged = std::vector<std::function<void(BoardIndex&)>>;

// One write waiting for the batch that carries it; finish() answers it once the batch is in.
struct PendingWrite {
    virtual ~PendingWrite() = default;
    virtual bool run(Connection& c) = 0;  // false: its changes are rolled back
    virtual void commitFailed(const std::string& why) = 0;
    virtual void finish() = 0;
    Staged staged;
};

template <typename Value, typename Body, typename Then>
struct Write final : PendingWrite {
    Write(Body b, Then t) : body(std::move(b)), then(std::move(t)) {}
    bool run(Connection& c) override {
        staged.clear();  // run again, after its batch was rolled back
        result = body(c, staged);
        if (!result.ok()) staged.clear();
        return result.ok();
    }
    void commitFailed(const std::string& why) override {
        staged.clear();
        result = Result<Value>::fail(StoreCode::failed, why);
    }
    void finish() override { then(std::move(result)); }
    Body body;
    Then then;
    Result<Value> result;
};

// Writes queued while a batch commits go together in the next one: one commit for many requests.
constexpr std::size_t kMaxBatch = 1024;
// A checkpoint copies each page once however many commits wrote it since the last one, so
// rounds are paced rather than run per thousand pages (which under a stream of backups copied
// every page of every commit again): one a second, or early once the log holds
// kCheckpointPages, yet never within kCheckpointGap of the last round.
constexpr auto kCheckpointRound = std::chrono::seconds(1);
constexpr int kCheckpointPages = 16384;  // 64 MiB of 4 KiB pages
constexpr auto kCheckpointGap = std::chrono::milliseconds(250);
// The log starts over only once a checkpoint has copied all of it, which rounds beside a writer
// that never pauses may not: past this many pages the writer copies what is left itself,
// between two batches (little, after the rounds), so that its next commit starts the log over.
constexpr int kLogRestartPages = 65536;
// Niceness of the store's own threads, above the request threads' 0.
constexpr int kWriterNice = 5;
constexpr int kCheckpointNice = 10;

// Transaction control as prepared statements (cached by the text's address), not parsed again
// for every batch.
constexpr char kBegin[] = "BEGIN IMMEDIATE";
constexpr char kCommit[] = "COMMIT";
constexpr char kRollback[] = "ROLLBACK";
constexpr char kSavepoint[] = "SAVEPOINT request";
constexpr char kRelease[] = "RELEASE request";
constexpr char kRollbackTo[] = "ROLLBACK TO request";

bool step(Connection& c, const char* sql) { return Query(c, sql).run(); }

Account readAccount(const Query& row) {
    Account account;
    account.privateId = row.text(0);
    account.name = row.text(1);
    account.uid = row.text(2);
    account.email = row.text(3);
    account.city = row.text(4);
    account.country = row.text(5);
    account.passHash = row.text(6);
    account.resetHash = row.text(7);
    account.resetExpires = row.integer(8);
    return account;
}

#define ACCOUNT_COLUMNS "private_id, name, uid, email, city, country, pass_hash, reset_hash, reset_expires"

}  // namespace

struct SqliteStore::Impl {
    std::filesystem::path path;
    int lockFile = -1;
    int version = 0;
    std::vector<std::string> notices;
    BoardIndex index;

    // The writer connection: used by the writer thread, or by a board being loaded, under
    // commitLock. Requests hand their writes to the thread and are answered when they commit.
    std::unique_ptr<Connection> writer;
    std::mutex commitLock;
    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::vector<std::unique_ptr<PendingWrite>> queue;
    bool writerClosing = false;
    std::thread writerThread;
    std::function<void(const std::string&)> changed;
    std::function<void(double, std::size_t)> committed;
    std::function<void(const std::function<void()>&)> aroundAnswers;
    bool logTooLong = false;  // the writer thread's: set by walWritten in its commits

    std::mutex poolLock;
    std::vector<std::unique_ptr<Connection>> idleReaders;

    std::unique_ptr<Connection> checkpointer;
    // The loader's own, so that a load waits for no reader or writer.
    std::unique_ptr<Connection> loading;
    // Under commitLock: whether commits keep their staged changes for a load to apply again.
    bool recording = false;
    Staged replay;
    std::atomic<bool> devicesLoaded{false};
    std::unique_ptr<LoadQueue> loader;
    std::thread checkpointThread;
    std::mutex checkpointLock;
    std::condition_variable checkpointWake;
    bool checkpointDue = false;
    bool closing = false;

    ~Impl() {
        loader.reset();
        if (writerThread.joinable()) {
            {
                const std::lock_guard lock(queueLock);
                writerClosing = true;
            }
            queueChanged.notify_all();
            writerThread.join();
        }
        if (checkpointThread.joinable()) {
            {
                const std::lock_guard lock(checkpointLock);
                closing = true;
            }
            checkpointWake.notify_all();
            checkpointThread.join();
        }
        if (writer) sqlite3_wal_checkpoint_v2(writer->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        idleReaders.clear();
        checkpointer.reset();
        writer.reset();
        if (lockFile >= 0) ::close(lockFile);
    }

    class Lease {
    public:
        Lease(Impl& impl, std::unique_ptr<Connection> connection) : impl_(impl), connection_(std::move(connection)) {}
        ~Lease() {
            const std::lock_guard lock(impl_.poolLock);
            impl_.idleReaders.push_back(std::move(connection_));
        }
        Connection* get() const { return connection_.get(); }

    private:
        Impl& impl_;
        std::unique_ptr<Connection> connection_;
    };

    template <typename Value, typename Body>
    Result<Value> read(Body&& body) {
        std::unique_ptr<Connection> idle;
        {
            const std::lock_guard lock(poolLock);
            if (!idleReaders.empty()) {
                idle = std::move(idleReaders.back());
                idleReaders.pop_back();
            }
        }
        if (!idle) {
            auto opened = sqlite::connect(path);
            if (!opened.ok()) return Result<Value>::fail(opened.code, opened.detail);
            idle = std::move(opened.value);
        }
        const Lease lease(*this, std::move(idle));
        return body(*lease.get());
    }

    // Runs body in a transaction, alone or batched with writes that arrive meanwhile, and
    // calls then with its result on the writer thread once the transaction has committed.
    template <typename Value, typename Body, typename Then>
    void writeThen(Body body, Then then) {
        auto write = std::make_unique<Write<Value, Body, Then>>(std::move(body), std::move(then));
        bool wake = false;
        {
            const std::lock_guard lock(queueLock);
            wake = queue.empty();
            queue.push_back(std::move(write));
        }
        if (wake) queueChanged.notify_one();
    }

    // The same, waiting for the commit.
    template <typename Value, typename Body>
    Result<Value> write(Body&& body) {
        std::promise<Result<Value>> answered;
        auto result = answered.get_future();
        writeThen<Value>([&body](Connection& c, Staged& staged) { return body(c, staged); },
                         [&answered](Result<Value> r) { answered.set_value(std::move(r)); });
        return result.get();
    }

    void startWriter() {
        writerThread = std::thread([this] {
            // Below the request threads: beside a stream of backups the boards are read at the
            // rate they are alone, and the writer takes what the readers leave (see bench/README).
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWriterNice);
            std::vector<std::unique_ptr<PendingWrite>> batch;
            for (;;) {
                {
                    std::unique_lock lock(queueLock);
                    queueChanged.wait(lock, [this] { return !queue.empty() || writerClosing; });
                    if (queue.empty()) return;  // closing, with every write answered
                    const std::size_t taken = std::min(queue.size(), kMaxBatch);
                    batch.assign(std::make_move_iterator(queue.begin()),
                                 std::make_move_iterator(queue.begin() + static_cast<std::ptrdiff_t>(taken)));
                    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(taken));
                }
                commit(batch);
                const auto answerAll = [&batch] {
                    for (const auto& write : batch) write->finish();
                };
                if (aroundAnswers) aroundAnswers(answerAll);
                else answerAll();
                batch.clear();
                if (logTooLong) restartLog();
            }
        });
    }

    // How a run of a batch's writes in the open transaction ended.
    enum class Ran {
        kept,       // every write in, or left out having changed nothing
        entangled,  // a write failed after changing something: rolled back, to be run carefully
        lost,       // the transaction itself was lost to a failure: nothing of it is in the file
    };

    // Plainly, a write that fails having changed nothing (the usual failure: an unknown device)
    // is just left out. Carefully, each write runs in a savepoint of its own, so that one
    // failing part-way is rolled back alone; that costs statements and page copies for every
    // write, so it is kept for a batch where a write failed after a change.
    Ran runWrites(const std::vector<std::unique_ptr<PendingWrite>>& batch, bool careful) {
        sqlite3* const db = writer->db;
        for (const auto& write : batch) {
            if (careful) step(*writer, kSavepoint);
            const std::int64_t changes = sqlite3_total_changes64(db);
            const bool ran = write->run(*writer);
            // SQLite rolls a transaction back by itself on some failures (a full disk, I/O).
            if (sqlite3_get_autocommit(db) != 0) return Ran::lost;
            if (careful) {
                if (!ran) step(*writer, kRollbackTo);
                step(*writer, kRelease);
            } else if (!ran && sqlite3_total_changes64(db) != changes) {
                step(*writer, kRollback);
                return Ran::entangled;
            }
        }
        return Ran::kept;
    }

    // Copies what the checkpoint rounds have not, with no transaction open, so that the next
    // commit starts the log over. Busy when a round is copying: tried again after a later batch.
    void restartLog() {
        const std::lock_guard lock(commitLock);
        if (sqlite3_wal_checkpoint_v2(writer->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK)
            logTooLong = false;
    }

    void commit(const std::vector<std::unique_ptr<PendingWrite>>& batch) {
        const std::lock_guard lock(commitLock);
        const auto started = std::chrono::steady_clock::now();
        const auto counted = [&] {
            if (committed) committed(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), batch.size());
        };
        const auto failAll = [&] {
            const std::string why = writer->error();
            if (sqlite3_get_autocommit(writer->db) == 0) step(*writer, kRollback);
            for (const auto& write : batch) write->commitFailed(why);
        };
        if (!step(*writer, kBegin)) return failAll();
        Ran ran = runWrites(batch, false);
        if (ran == Ran::entangled) {
            // Alone, the write's failure is its answer and there is nothing to commit.
            if (batch.size() == 1) return counted();
            if (!step(*writer, kBegin)) return failAll();
            ran = runWrites(batch, true);
        }
        if (ran == Ran::lost || !step(*writer, kCommit)) return failAll();
        counted();
        const std::unique_lock indexLock(index.lock());
        for (const auto& write : batch) {
            for (const auto& change : write->staged) change(index);
            if (recording) std::move(write->staged.begin(), write->staged.end(), std::back_inserter(replay));
        }
    }

    static int walWritten(void* self, sqlite3*, const char*, int pages) {
        auto& impl = *static_cast<Impl*>(self);
        if (pages >= kLogRestartPages) impl.logTooLong = true;
        if (pages >= kCheckpointPages) {
            {
                const std::lock_guard lock(impl.checkpointLock);
                impl.checkpointDue = true;
            }
            impl.checkpointWake.notify_one();
        }
        return SQLITE_OK;
    }

    // Checkpoints copy the WAL into the file off the requests' path: a passive one waits for
    // no writer and no reader. Without them the WAL would only grow (commits do not
    // checkpoint), so a store that cannot run them does not open.
    Result<Done> startCheckpoints() {
        auto opened = sqlite::connect(path);
        if (!opened.ok()) return Result<Done>::fail(opened.code, "cannot open the checkpoint connection: " + opened.detail);
        checkpointer = std::move(opened.value);
        sqlite3_wal_hook(writer->db, &Impl::walWritten, this);
        checkpointThread = std::thread([this] {
            // Copying pages is never more urgent than answering: below the request threads.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kCheckpointNice);
            std::unique_lock lock(checkpointLock);
            while (!closing) {
                checkpointWake.wait_for(lock, kCheckpointRound, [this] { return checkpointDue || closing; });
                if (closing) break;
                checkpointDue = false;
                lock.unlock();
                sqlite3_wal_checkpoint_v2(checkpointer->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
                lock.lock();
                checkpointWake.wait_for(lock, kCheckpointGap, [this] { return closing; });
            }
        });
        return Result<Done>{};
    }

    Result<Done> upgrade() {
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

    // Reads with read from a snapshot and, once it is read, installs it with the commits since.
    template <typename Value, typename Read, typename Install>
    void loadBehind(Read read, Install install) {
        {
            const std::lock_guard lock(commitLock);
            recording = true;
        }
        {
            Result<Value> loaded = read(*loading);
            const std::lock_guard lock(commitLock);
            if (loaded.ok()) {
                const std::unique_lock indexLock(index.lock());
                install(loaded.value);
                for (const auto& change : replay) change(index);
            }
            replay.clear();
            recording = false;
        }
        // What the load read and sorted is freed: give it back rather than keep it resident.
        malloc_trim(0);
    }

    // On the loader: a failed load leaves the file answering, and the next read asks again.
    void loadDevices() {
        loadBehind<std::unique_ptr<BoardIndex>>(
            [](Connection& c) {
                auto loaded = std::make_unique<BoardIndex>();
                const Result<Done> read = sqlite::readDevices(c, *loaded);
                if (!read.ok()) return Result<std::unique_ptr<BoardIndex>>::fail(read.code, read.detail);
                return Result<std::unique_ptr<BoardIndex>>{StoreCode::ok, std::move(loaded), {}};
            },
            [this](std::unique_ptr<BoardIndex>& loaded) {
                index.replaceWith(*loaded);
                devicesLoaded = true;
            });
    }

    // The devices, then every game's day and week of now: the boards read most, in memory
    // before most reads ask for them.
    void loadCurrent(UnixTime now) {
        loadDevices();
        std::vector<std::string> games;
        {
            const std::shared_lock indexLock(index.lock());
            for (const auto& [board, entries] : index.sizes()) games.push_back(board.game);
        }
        for (const std::string& game : games) {
            loadBoard(BoardId{game, BoardKind::daily, dayStart(now)});
            loadBoard(BoardId{game, BoardKind::weekly, weekStart(now)});
        }
    }

    void loadBoard(const BoardId& board) {
        if (!devicesLoaded) loadDevices();
        if (!devicesLoaded) return;
        {
            const std::shared_lock indexLock(index.lock());
            if (index.loaded(board)) return;
        }
        bool installed = false;
        loadBehind<std::optional<BoardIndex::Entries>>(
            [this, &board](Connection& c) -> Result<std::optional<BoardIndex::Entries>> {
                auto keys = sqlite::readBoard(c, board);
                if (!keys.ok()) return Result<std::optional<BoardIndex::Entries>>::fail(keys.code, keys.detail);
                const std::shared_lock indexLock(index.lock());
                return Result<std::optional<BoardIndex::Entries>>{StoreCode::ok, index.prepare(board.kind, std::move(keys.value)), {}};
            },
            [this, &board, &installed](std::optional<BoardIndex::Entries>& entries) {
                installed = index.install(board, std::move(*entries));
            });
        // A device went meanwhile (rare): the board is read again at the next ask.
        if (!installed) return;
    }
};

SqliteStore::SqliteStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SqliteStore::~SqliteStore() = default;

std::unique_ptr<SqliteStore> SqliteStore::open(const std::filesystem::path& path, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    const Result<int> claimed = sqlite::claimFile(path, impl->notices);
    if (!claimed.ok()) {
        error = claimed.detail;
        return nullptr;
    }
    impl->lockFile = claimed.value;
    auto writer = sqlite::connect(path);
    if (!writer.ok()) {
        error = writer.detail;
        return nullptr;
    }
    impl->writer = std::move(writer.value);
    // What a player's deletion takes from the tables is overwritten in the file too. The
    // writer's page cache holds the pages backups change (a device's row, the boards' index),
    // which otherwise it reads again from the log for every commit.
    impl->writer->exec("PRAGMA secure_delete = ON; PRAGMA cache_size = -32768");
    Result<Done> ready = impl->upgrade();
    if (ready.ok()) ready = impl->startCheckpoints();
    if (ready.ok()) {
        auto loading = sqlite::connect(path);
        if (loading.ok()) impl->loading = std::move(loading.value);
        else ready = Result<Done>::fail(loading.code, "cannot open the loading connection: " + loading.detail);
    }
    if (!ready.ok()) {
        error = path.string() + ": " + ready.detail;
        return nullptr;
    }
    sqlite::noteLookAlikes(*impl->writer, impl->notices);
    impl->startWriter();
    Impl& loading = *impl;
    impl->loader = std::make_unique<LoadQueue>([&loading] { loading.loadCurrent(std::time(nullptr)); },
                                               [&loading](const BoardId& board) { loading.loadBoard(board); });
    return std::unique_ptr<SqliteStore>(new SqliteStore(std::move(impl)));
}

int SqliteStore::schemaVersion() { return impl_->version; }

Result<Done> SqliteStore::addDevice(const NewDevice& device) {
    return impl_->write<Done>([&](Connection& c, Staged& staged) {
        Query insert(c, "INSERT INTO devices(game, device_key, public_id, created_at) VALUES(?, ?, ?, ?)");
        if (!insert.bind(device.game).bind(device.deviceKey).bind(device.publicId).bind(device.createdAt).run())
            return failure<Done>(insert);
        const std::int64_t id = sqlite3_last_insert_rowid(c.db);
        staged.push_back([id, device](BoardIndex& index) {
            index.putDevice(id, device.deviceKey, DeviceProfile{device.game, "", "", "", device.publicId});
        });
        return Result<Done>{};
    });
}

namespace {

// The post's device, of the post's game. Runs on the writer under commitLock, where the boards'
// devices change only through this thread: once they are loaded it is looked up in memory.
Result<std::int64_t> postingDevice(Connection& c, const ScorePost& post, const SqliteStore::Impl& impl) {
    if (impl.devicesLoaded) {
        const auto found = impl.index.deviceOf(post.deviceKey, post.game);
        if (!found) return Result<std::int64_t>::fail(StoreCode::notFound);
        return Result<std::int64_t>{StoreCode::ok, *found, {}};
    }
    Query device(c, "SELECT id FROM devices WHERE device_key = ? AND game = ?");
    if (!device.bind(post.deviceKey).bind(post.game).next())
        return device.failed() ? failure<std::int64_t>(device) : Result<std::int64_t>::fail(StoreCode::notFound);
    return Result<std::int64_t>{StoreCode::ok, device.integer(0), {}};
}

Result<Done> fileScore(Connection& c, Staged& staged, const ScorePost& post, const SqliteStore::Impl& impl) {
    const Result<std::int64_t> found = postingDevice(c, post, impl);
    if (!found.ok()) return Result<Done>::fail(found.code, found.detail);
    const std::int64_t deviceId = found.value;

    Query score(c, "INSERT INTO scores(device_id, score, posted_at) VALUES(?, ?, ?)");
    if (!score.bind(deviceId).bind(post.score).bind(post.at).run()) return failure<Done>(score);
    const std::int64_t scoreId = sqlite3_last_insert_rowid(c.db);

    // The all-time best lives in the device's row; the daily and weekly bests follow from
    // the history when their board is loaded. One page of the file changes at random.
    Query profile(c,
                  "UPDATE devices SET name = ?, city = ?, country = ?,"
                  " backup = CASE WHEN ?4 = '' THEN backup ELSE ?4 END,"
                  " backup_seq = CASE WHEN ?4 = '' THEN backup_seq ELSE ?5 END WHERE id = ?6");
    if (!profile.bind(post.name).bind(post.city).bind(post.country).bind(post.data).bind(scoreId).bind(deviceId).run())
        return failure<Done>(profile);
    // Apart, and only when beaten: a best set again to itself would still move the device's
    // entry in the board's index, another page written.
    Query best(c, "UPDATE devices SET best = ?1, best_at = ?2 WHERE id = ?3 AND (best IS NULL OR ?1 > best)");
    if (!best.bind(post.score).bind(post.at).bind(deviceId).run()) return failure<Done>(best);
    // Everything but the backup text, which the boards do not show.
    ScorePost shown{post.game, {}, post.name, post.city, post.country, {}, post.score, post.at, post.dayStart, post.weekStart};
    staged.push_back([deviceId, shown = std::move(shown)](BoardIndex& index) { index.file(deviceId, shown); });
    return Result<Done>{};
}

}  // namespace

Result<Done> SqliteStore::postScore(const ScorePost& post) {
    return impl_->write<Done>([&](Connection& c, Staged& staged) { return fileScore(c, staged, post, *impl_); });
}

void SqliteStore::postScoreThen(ScorePost post, std::function<void(Result<Done>)> then) {
    impl_->writeThen<Done>([post = std::move(post), &impl = *impl_](Connection& c, Staged& staged) { return fileScore(c, staged, post, impl); },
                           std::move(then));
}

Result<Done> SqliteStore::linkDevice(const std::string& game, const std::string& deviceKey,
                                     const std::string& privateId) {
    return impl_->write<Done>([&](Connection& c, Staged& staged) {
        Query account(c, "SELECT id, public_id FROM accounts WHERE private_id = ?");
        if (!account.bind(privateId).next())
            return account.failed() ? failure<Done>(account) : Result<Done>::fail(StoreCode::notFound);
        const std::int64_t accountId = account.integer(0);
        const std::string publicId = account.text(1);
        Query device(c, "SELECT id FROM devices WHERE device_key = ? AND game = ?");
        if (!device.bind(deviceKey).bind(game).next())
            return device.failed() ? failure<Done>(device) : Result<Done>::fail(StoreCode::notFound);
        const std::int64_t deviceId = device.integer(0);
        Query link(c, "UPDATE devices SET account_id = ? WHERE id = ?");
        if (!link.bind(accountId).bind(deviceId).run()) return failure<Done>(link);
        staged.push_back([deviceId, publicId](BoardIndex& index) {
            index.setPublicId(deviceId, publicId);
        });
        return Result<Done>{};
    });
}

Result<std::string> SqliteStore::latestBackup(const std::string& game, const std::string& privateId) {
    return impl_->read<std::string>([&](Connection& c) {
        Query backup(c,
                     "SELECT d.backup FROM devices d JOIN accounts a ON a.id = d.account_id"
                     " WHERE a.private_id = ? AND d.game = ? AND d.backup <> ''"
                     " ORDER BY d.backup_seq DESC LIMIT 1");
        if (!backup.bind(privateId).bind(game).next())
            return backup.failed() ? failure<std::string>(backup) : Result<std::string>::fail(StoreCode::notFound);
        return Result<std::string>{StoreCode::ok, backup.text(0), {}};
    });
}

Result<Board> SqliteStore::board(const BoardQuery& query) {
    {
        const std::shared_lock lock(impl_->index.lock());
        if (auto board = impl_->index.query(query)) return Result<Board>{StoreCode::ok, std::move(*board), {}};
    }
    impl_->loader->ask(BoardId{query.game, query.kind, query.periodStart});
    return impl_->read<Board>([&](Connection& c) { return sqlite::boardFromFile(c, query); });
}

Result<Done> SqliteStore::addAccount(const NewAccount& account) {
    return impl_->write<Done>([&](Connection& c, Staged&) {
        Query insert(c,
                     "INSERT INTO accounts(private_id, public_id, uid, uid_key, email, email_key, name, pass_hash, type,"
                     " created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        if (!insert.bind(account.privateId).bind(account.publicId).bind(account.uid).bind(folding::fold(account.uid))
                 .bind(account.email).bind(folding::fold(account.email)).bind(account.name).bind(account.passHash)
                 .bind(static_cast<std::int64_t>(account.type)).bind(account.createdAt).run())
            return failure<Done>(insert);
        return Result<Done>{};
    });
}

namespace {

template <typename... Keys>
Result<Account> findAccount(Connection& c, const char* sql, const Keys&... keys) {
    Query find(c, sql);
    (find.bind(keys), ...);
    if (!find.next())
        return find.failed() ? failure<Account>(find) : Result<Account>::fail(StoreCode::notFound);
    return Result<Account>{StoreCode::ok, readAccount(find), {}};
}

}  // namespace

Result<Account> SqliteStore::accountByUid(const std::string& uid) {
    return impl_->read<Account>(
        [&](Connection& c) {
            return findAccount(c, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE uid = ?1 OR uid_key = ?2"
                                  " ORDER BY uid = ?1 DESC LIMIT 1", uid, folding::fold(uid));
        });
}

Result<Account> SqliteStore::accountByPrivateId(const std::string& privateId) {
    return impl_->read<Account>([&](Connection& c) {
        return findAccount(c, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE private_id = ?", privateId);
    });
}

Result<Account> SqliteStore::accountByEmail(const std::string& email) {
    return impl_->read<Account>([&](Connection& c) {
        return findAccount(c, "SELECT " ACCOUNT_COLUMNS " FROM accounts WHERE email_key = ?", folding::fold(email));
    });
}

Result<Done> SqliteStore::updateProfile(const std::string& privateId, const ProfileUpdate& update) {
    return impl_->write<Done>([&](Connection& c, Staged&) {
        Query change(c,
                     "UPDATE accounts SET name = ?, email = ?,"
                     // An account kept beside an older look-alike keeps its key while its address folds the same.
                     " email_key = CASE WHEN email_key = ?3 || char(10) || id THEN email_key ELSE ?3 END,"
                     " city = ?, country = ?, pass_hash = COALESCE(?6, pass_hash),"
                     " reset_hash = CASE WHEN ?6 IS NULL THEN reset_hash ELSE '' END,"
                     " reset_expires = CASE WHEN ?6 IS NULL THEN reset_expires ELSE 0 END WHERE private_id = ?7");
        change.bind(update.name).bind(update.email).bind(folding::fold(update.email)).bind(update.city).bind(update.country);
        if (update.passHash) change.bind(*update.passHash);
        else change.bindNull();
        if (!change.bind(privateId).run()) return failure<Done>(change);
        if (sqlite3_changes(c.db) == 0) return Result<Done>::fail(StoreCode::notFound);
        return Result<Done>{};
    });
}

Result<Done> SqliteStore::setPasswords(const std::string& privateId, const std::string& passHash,
                                       const std::string& resetHash, UnixTime resetExpires) {
    return impl_->write<Done>([&](Connection& c, Staged&) {
        Query change(c, "UPDATE accounts SET pass_hash = ?, reset_hash = ?, reset_expires = ? WHERE private_id = ?");
        if (!change.bind(passHash).bind(resetHash).bind(resetExpires).bind(privateId).run()) return failure<Done>(change);
        if (sqlite3_changes(c.db) == 0) return Result<Done>::fail(StoreCode::notFound);
        return Result<Done>{};
    });
}

Result<bool> SqliteStore::takeAttempts(const std::vector<Limit>& limits, UnixTime at) {
    // Writes go one at a time, so the counts cannot change between reading and adding.
    return impl_->write<bool>([&](Connection& c, Staged&) {
        for (const Limit& limit : limits) {
            Query forget(c, "DELETE FROM attempts WHERE subject = ? AND at <= ?");
            if (!forget.bind(limit.subject).bind(at - limit.window).run()) return failure<bool>(forget);
            Query count(c, "SELECT count(*) FROM attempts WHERE subject = ?");
            if (!count.bind(limit.subject).next()) return failure<bool>(count);
            if (count.integer(0) >= limit.limit) return Result<bool>{StoreCode::ok, false, {}};
        }
        for (const Limit& limit : limits) {
            Query add(c, "INSERT INTO attempts(subject, at) VALUES(?, ?)");
            if (!add.bind(limit.subject).bind(at).run()) return failure<bool>(add);
        }
        return Result<bool>{StoreCode::ok, true, {}};
    });
}

Result<Done> SqliteStore::returnAttempt(const std::string& subject, UnixTime at) {
    return impl_->write<Done>([&](Connection& c, Staged&) {
        Query giveBack(c, "DELETE FROM attempts WHERE rowid = (SELECT rowid FROM attempts WHERE subject = ? AND at = ? LIMIT 1)");
        if (!giveBack.bind(subject).bind(at).run()) return failure<Done>(giveBack);
        return Result<Done>{};
    });
}

Result<Done> SqliteStore::clearAttempts(const std::string& subject) {
    return impl_->write<Done>([&](Connection& c, Staged&) {
        Query clear(c, "DELETE FROM attempts WHERE subject = ?");
        if (!clear.bind(subject).run()) return failure<Done>(clear);
        return Result<Done>{};
    });
}

std::vector<std::string> SqliteStore::notices() { return impl_->notices; }

}  // namespace service

// The operator's work; the SQL is in SqliteAdmin.
namespace service {

Result<Done> SqliteStore::ping() { return impl_->read<Done>(sqlite::ping); }

Result<std::vector<RankedDevice>> SqliteStore::rankedDevices(const std::string& game, BoardKind kind, UnixTime periodStart,
                                                             int count) {
    return impl_->read<std::vector<RankedDevice>>(
        [&](Connection& c) { return sqlite::rankedDevices(c, game, kind, periodStart, count); });
}

namespace {

// Removed, and what the boards in memory lose once it is committed.
Result<Removed> stageRemoval(const Result<sqlite::DeviceRows>& rows, bool forgetDevices, Staged& staged) {
    if (!rows.ok()) return Result<Removed>::fail(rows.code, rows.detail);
    staged.push_back([ids = rows.value.ids, forgetDevices](BoardIndex& index) {
        for (const std::int64_t id : ids) index.removeEntries(id, forgetDevices);
    });
    return Result<Removed>{StoreCode::ok, Removed{static_cast<std::int64_t>(rows.value.ids.size()), rows.value.scores}, {}};
}

}  // namespace

Result<Removed> SqliteStore::removeScores(const std::string& devicePublicId) {
    auto removed = impl_->write<Removed>([&](Connection& c, Staged& staged) {
        return stageRemoval(sqlite::removeScores(c, devicePublicId), false, staged);
    });
    if (removed.ok() && impl_->changed) impl_->changed("scores");
    return removed;
}

Result<std::string> SqliteStore::deviceKeyOf(const std::string& devicePublicId) {
    return impl_->read<std::string>([&](Connection& c) { return sqlite::deviceKeyOf(c, devicePublicId); });
}

Result<Done> SqliteStore::addBan(const Ban& ban) {
    auto added = impl_->write<Done>([&](Connection& c, Staged&) { return sqlite::addBan(c, ban); });
    if (added.ok() && impl_->changed) impl_->changed("bans");
    return added;
}

Result<Done> SqliteStore::liftBan(const std::string& subject) {
    auto lifted = impl_->write<Done>([&](Connection& c, Staged&) { return sqlite::liftBan(c, subject); });
    if (lifted.ok() && impl_->changed) impl_->changed("bans");
    return lifted;
}

Result<std::vector<Ban>> SqliteStore::bans() { return impl_->read<std::vector<Ban>>(sqlite::bans); }

Result<Removed> SqliteStore::deleteAccount(const std::string& uid) {
    auto removed = impl_->write<Removed>(
        [&](Connection& c, Staged& staged) { return stageRemoval(sqlite::deleteAccount(c, uid), true, staged); });
    if (!removed.ok()) return removed;
    // secure_delete zeroed the rows' bytes in the pages written; the write-ahead log still holds
    // the pages as they were before, until it is copied into the file and cut to nothing.
    {
        const std::lock_guard lock(impl_->commitLock);
        if (sqlite3_wal_checkpoint_v2(impl_->writer->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
            removed.detail = "the write-ahead log still holds old pages until the next checkpoint: " + impl_->writer->error();
    }
    if (impl_->changed) impl_->changed("scores");
    return removed;
}

Result<Done> SqliteStore::exportAll(const StoreSink& sink) {
    return impl_->read<Done>([&](Connection& c) { return sqlite::exportAll(c, sink); });
}

Result<bool> SqliteStore::empty() { return impl_->read<bool>(sqlite::empty); }

Result<std::vector<BoardSize>> SqliteStore::boardSizes(UnixTime dayStart, UnixTime weekStart) {
    std::vector<BoardSize> sizes;
    const std::shared_lock lock(impl_->index.lock());
    for (const auto& [board, entries] : impl_->index.sizes()) {
        const UnixTime current = board.kind == BoardKind::daily ? dayStart : board.kind == BoardKind::weekly ? weekStart : 0;
        if (board.periodStart == current) sizes.push_back(BoardSize{board.game, board.kind, static_cast<std::int64_t>(entries)});
    }
    return Result<std::vector<BoardSize>>{StoreCode::ok, std::move(sizes), {}};
}

Result<Done> SqliteStore::backupTo(const std::string& path) {
    return impl_->read<Done>([&](Connection& c) { return sqlite::backup(c, path); });
}

void SqliteStore::watchChanges(std::function<void(const std::string& what)> changed) { impl_->changed = std::move(changed); }

void SqliteStore::watchCommits(std::function<void(double, std::size_t)> committed) { impl_->committed = std::move(committed); }

void SqliteStore::answerAround(std::function<void(const std::function<void()>&)> around) {
    impl_->aroundAnswers = std::move(around);
}

}  // namespace service
