// What the SQLite store's parts share: the store's state (connections, the writer's queue, the
// boards in memory, the loader) and the writes queued for the writer thread. Private to
// SqliteStore, SqliteWriter, SqliteLoading and SqliteSchema. Depends on SQLite3 and BoardIndex.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "service/store/BoardIndex.h"
#include "service/store/LoadQueue.h"
#include "service/store/SqliteConnection.h"
#include "service/store/SqliteStore.h"

namespace service {
namespace sqlite {

// A committed post, kept as data so that the writer can work out its filing before it takes
// the boards' lock.
struct StagedPost {
    std::int64_t device = 0;
    ScorePost post;
    BoardIndex::Filing filing;
};
// What a write does to the boards in memory, run once its transaction has committed.
using StagedChange = std::variant<StagedPost, std::function<void(BoardIndex&)>>;
using Staged = std::vector<StagedChange>;
// With the index held exclusively; a post is worked out again unless prepared since the last
// change to the index made otherwise.
void apply(BoardIndex& index, const StagedChange& change);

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

}  // namespace sqlite

struct SqliteStore::Impl {
    using Connection = sqlite::Connection;
    using PendingWrite = sqlite::PendingWrite;
    using Staged = sqlite::Staged;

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
    std::function<void(std::function<void()>)> aroundAnswers;
    // Set by the checkpoint thread (or walWritten) when the writer is to copy the log's last
    // pages between two batches, so that the next commit starts the log over.
    std::atomic<bool> restartDue{false};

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

    ~Impl();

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
    // calls then with its result once the transaction has committed (see aroundAnswers).
    template <typename Value, typename Body, typename Then>
    void writeThen(Body body, Then then) {
        auto write = std::make_unique<sqlite::Write<Value, Body, Then>>(std::move(body), std::move(then));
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

    // The writer thread: takes what queued, commits it in one batch, answers it.
    void startWriter();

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
    Ran runWrites(const std::vector<std::unique_ptr<PendingWrite>>& batch, bool careful);

    // Copies what the checkpoint rounds have not, with no transaction open, so that the next
    // commit starts the log over. Busy when a round is copying: the rounds ask again.
    void restartLog();
    // On the checkpoint thread: a round, and once the log is long, the rounds that bring what
    // is left to copy down to a few pages for restartLog.
    void checkpointRounds();

    // Under commitLock; the batch's staged changes reach the boards once it is in the file.
    void commit(const std::vector<std::unique_ptr<PendingWrite>>& batch);
    // SQLite's hook after each commit: asks for a checkpoint round, or a restart of the log.
    static int walWritten(void* self, sqlite3*, const char*, int pages);

    // Checkpoints copy the WAL into the file off the requests' path: a passive one waits for
    // no writer and no reader. Without them the WAL would only grow (commits do not
    // checkpoint), so a store that cannot run them does not open.
    Result<Done> startCheckpoints();

    // Brings the file's schema to this build's version.
    Result<Done> upgrade();

    // Reads with read from a snapshot and, once it is read, installs it with the commits since.
    template <typename Value, typename Read, typename Install>
    void loadBehind(Read read, Install install);

    // On the loader: a failed load leaves the file answering, and the next read asks again.
    void loadDevices();

    // The devices, then every game's day and week of now: the boards read most, in memory
    // before most reads ask for them.
    void loadCurrent(UnixTime now);

    void loadBoard(const BoardId& board);
};

}  // namespace service
