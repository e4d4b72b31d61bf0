// The PostgreSQL store's boards kept in this process, so that a board read costs no round trip
// to the database. Every change to what a board shows (a post, a device tied to an account) is
// announced with NOTIFY as it commits (a post: just after); each process LISTENs on a connection
// of its own and re-reads the announced devices' entries, and the process that made the change
// applies it before it answers, so its own client reads what it wrote. A process whose listening
// connection broke may have missed announcements: it forgets its boards and loads them afresh,
// as it does when the operator takes scores off ("scores" on the operator's channel).
// Boards load on a thread of its own: from the start each game's day and week of now, then
// every game's all-time board (the games as the database's band counts name them), the same
// again once the boards were forgotten, and any other board when first asked for. Until a board
// is in, the store reads it from the database, so a process serves from the moment it starts.
// A process that dies between a post's commit and its announcement leaves the others without
// that post until they next load the board (the device's next post mends its entry).
// Depends on the libpq layer and BoardIndex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/store/BoardIndex.h"
#include "service/store/LoadQueue.h"
#include "service/store/PgConnection.h"
#include "service/store/Store.h"

namespace service {

class PostgresBoards {
public:
    // The NOTIFY channel; the payload is the changed device's id.
    static constexpr const char* kChannel = "zorbolt_boards";

    // Rows a board's load reads at a time: a few MB of libpq result.
    static constexpr int kLoadPage = 16384;

    // Starts listening before it returns, so no board loaded afterwards misses a change.
    // Throws pg::Error when the listening connection cannot be made.
    PostgresBoards(std::string url, pg::Pool& pool, int loadPage = kLoadPage);
    ~PostgresBoards();
    PostgresBoards(const PostgresBoards&) = delete;
    PostgresBoards& operator=(const PostgresBoards&) = delete;

    // From memory; none while the board is not loaded yet (this asks for it to be).
    std::optional<Board> board(const BoardQuery& query);
    // From memory as board, but none while it is not loaded yet without asking for it.
    std::optional<Board> held(const BoardQuery& query);
    // A post this process made, filed as the database did (an entry moves only when beaten).
    void filed(const ScorePost& post, std::int64_t device, const std::string& publicId);
    // Re-reads these devices' profiles and entries and brings the boards in memory up to them.
    void refresh(pg::Connection& connection, const std::vector<std::int64_t>& devices);

private:
    void load(const BoardId& board);
    // Asks for the boards every process reads most, those loaded at the start.
    void askCurrent(pg::Connection& connection);
    // Forgets every board in memory and asks for the current ones again.
    void loadAfresh(pg::Connection& connection);
    void listen();

    const std::string url_;
    pg::Pool& pool_;
    const int loadPage_;
    const std::string fetchName_;  // a statement per page size: each connection prepares it once
    const std::string fetchSql_;
    BoardIndex index_;
    // Held while a board loads, and while re-read entries are applied: those read during a load
    // wait for it, so that its older snapshot cannot hide them.
    std::mutex loadLock_;
    std::unique_ptr<pg::Connection> listening_;
    std::atomic<bool> closing_{false};
    std::unique_ptr<LoadQueue> loader_;  // before the listener, which asks it for boards
    std::thread listener_;
};

}  // namespace service
