// The SQLite store's writer: the one thread that writes to the file, its batches and their
// savepoints, and the paced checkpoints that copy the log into the file. Depends on SQLite3.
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
// answered, on the writer thread or where answerAround() hands the batch's run: a caller of
// writeThen() is called there, after the commit.
// The commit runs under commitLock, which loading a board also holds: a board is read from the
// file through the writer connection and put into memory with no commit in between, so that a
// post is either in what was read or applied to the board after it. Commits never copy the WAL
// into the file (wal_autocheckpoint is off): a thread of its own runs paced passive checkpoints
// (see kCheckpointRound); once the WAL is long it runs them back to back until little is left,
// which the writer then copies between two batches so that the WAL starts over; closing
// truncates the WAL.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "service/store/SqliteStoreImpl.h"

namespace service {
namespace {

using sqlite::Connection;
using sqlite::PendingWrite;
using sqlite::Query;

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
// that never pauses never do. Past kLogRestartPages the checkpoint thread runs rounds back to
// back, each copying what came during the one before, until a round finds no more than
// kRestartTail pages to copy; then the writer copies the few left between two batches, so that
// its next commit starts the log over. At a million players a backup's row is on a random page,
// so a round copies tens of thousands: the writer copying those itself stalled every write for
// 150 ms every two seconds. The rounds start at 128 MiB of log, which grows meanwhile: under
// 50,000 backups a second it peaked at 420-520 MB (the file keeps its longest size). Should
// kRestartStalls rounds in a row find no fewer pages than the fewest yet, or kRestartRounds not
// be enough, the writer copies what they left; past kLogLimitPages it copies whatever a reader
// lets it, round or not.
constexpr int kLogRestartPages = 32768;
constexpr int kRestartTail = 256;
constexpr int kRestartRounds = 32;
constexpr int kRestartStalls = 4;
constexpr int kLogLimitPages = 8 * kLogRestartPages;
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

}  // namespace

void sqlite::apply(BoardIndex& index, const StagedChange& change) {
    if (const auto* post = std::get_if<StagedPost>(&change)) index.file(post->device, post->post, post->filing);
    else std::get<std::function<void(BoardIndex&)>>(change)(index);
}

SqliteStore::Impl::~Impl() {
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

void SqliteStore::Impl::startWriter() {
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
            // The answers may be given elsewhere, later: the run holds its writes.
            auto answerAll = [answered = std::make_shared<decltype(batch)>(std::move(batch))] {
                for (const auto& write : *answered) write->finish();
            };
            batch.clear();  // moved from: empty, valid
            if (aroundAnswers) aroundAnswers(std::move(answerAll));
            else answerAll();
            if (restartDue.exchange(false)) restartLog();
        }
    });
}

SqliteStore::Impl::Ran SqliteStore::Impl::runWrites(const std::vector<std::unique_ptr<PendingWrite>>& batch, bool careful) {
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

void SqliteStore::Impl::restartLog() {
    const std::lock_guard lock(commitLock);
    sqlite3_wal_checkpoint_v2(writer->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void SqliteStore::Impl::checkpointRounds() {
    // SQLite syncs the file only after a checkpoint during which nothing was committed, which
    // beside a stream of backups is the writer's own, between two batches: that sync then
    // flushed every page the rounds had copied since the last (a whole file's worth at a
    // million players, 100 ms while no write went in). So each round syncs its own copies, and
    // the log is synced before the writer is asked to copy the rest, as that copy syncs it too.
    const auto sync = [this](int which) {
        sqlite3_file* file = nullptr;
        sqlite3_file_control(checkpointer->db, "main", which, &file);
        if (file != nullptr && file->pMethods != nullptr) file->pMethods->xSync(file, SQLITE_SYNC_NORMAL);
    };
    int logged = 0, copied = 0;
    const auto round = [&] {
        const int before = copied;
        sqlite3_wal_checkpoint_v2(checkpointer->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        if (copied != before) sync(SQLITE_FCNTL_FILE_POINTER);
    };
    round();
    for (int rounds = 1, fewest = logged, sinceFewest = 0; logged >= kLogRestartPages; ++rounds) {
        // A reader still on older pages keeps them in the log: the paced rounds wait for it.
        if (copied < logged) return;
        const int before = copied;
        round();
        // Done once little is left, or once the rounds no longer gain on the writer (a sync
        // slowed by others' writes to the disk makes one round find more than the last).
        const int fresh = logged - before;
        sinceFewest = fresh < fewest ? 0 : sinceFewest + 1;
        fewest = std::min(fewest, fresh);
        if (copied == logged && (fresh <= kRestartTail || sinceFewest == kRestartStalls || rounds == kRestartRounds))
            break;
    }
    if (logged < kLogRestartPages) return;
    sync(SQLITE_FCNTL_JOURNAL_POINTER);
    restartDue = true;
}

void SqliteStore::Impl::commit(const std::vector<std::unique_ptr<PendingWrite>>& batch) {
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
    // This thread alone changes the boards while it holds commitLock, so it reads them without
    // their lock: the posts' places are found before readers are kept out.
    for (const auto& write : batch)
        for (auto& change : write->staged)
            if (auto* post = std::get_if<sqlite::StagedPost>(&change)) post->filing = index.prepare(post->device, post->post);
    const std::unique_lock indexLock(index.lock());
    for (const auto& write : batch) {
        for (const auto& change : write->staged) sqlite::apply(index, change);
        if (recording) std::move(write->staged.begin(), write->staged.end(), std::back_inserter(replay));
    }
}

int SqliteStore::Impl::walWritten(void* self, sqlite3*, const char*, int pages) {
    auto& impl = *static_cast<Impl*>(self);
    if (pages >= kLogLimitPages) impl.restartDue = true;
    if (pages >= kCheckpointPages) {
        // Once asked, the thread comes when its gap since the last round is over: asking again
        // on every commit only woke it in vain.
        bool asked = false;
        {
            const std::lock_guard lock(impl.checkpointLock);
            asked = std::exchange(impl.checkpointDue, true);
        }
        if (!asked) impl.checkpointWake.notify_one();
    }
    return SQLITE_OK;
}

Result<Done> SqliteStore::Impl::startCheckpoints() {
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
            checkpointRounds();
            lock.lock();
            checkpointWake.wait_for(lock, kCheckpointGap, [this] { return closing; });
        }
    });
    return Result<Done>{};
}

}  // namespace service
