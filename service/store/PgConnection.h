// A thin RAII layer over libpq for the PostgreSQL store: connections whose statements are
// prepared once and run with bound parameters only, results read by row and column, and a
// bounded pool that several request threads borrow from. Depends on libpq.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace service::pg {

// A failed statement or connection. sqlState is the server's five-character code ("23505" for a
// unique violation), empty when the connection itself failed; constraint names the violated
// one. The message never holds the values bound.
class Error : public std::runtime_error {
public:
    Error(const std::string& message, std::string sqlState, std::string constraint)
        : std::runtime_error(message), sqlState(std::move(sqlState)), constraint(std::move(constraint)) {}
    const std::string sqlState;
    const std::string constraint;
};

// A statement with a fixed name, so each connection prepares it once.
struct Statement {
    const char* name;
    const char* sql;
};

using Param = std::optional<std::string>;  // none binds SQL NULL

class Rows {
public:
    explicit Rows(pg_result* result);
    ~Rows();
    Rows(Rows&& other) noexcept;
    Rows& operator=(Rows&&) = delete;
    Rows(const Rows&) = delete;

    int size() const;
    std::int64_t affected() const;  // rows an INSERT, UPDATE or DELETE changed
    bool null(int row, int column) const;
    std::string text(int row, int column) const;  // "" for NULL
    std::int64_t integer(int row, int column) const;
    double number(int row, int column) const;

private:
    pg_result* result_;
};

class Connection {
public:
    // Connects to a libpq URL; throws Error when that fails.
    explicit Connection(const std::string& url);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Rows run(const Statement& statement, const std::vector<Param>& params = {});
    // Plain text, for the fixed statements of schema work and transaction control only.
    void execute(const char* sql);
    bool healthy() const;
    // For a connection that LISTENs: waits up to wait for the server to send something, then
    // returns the payloads of the notifications received; throws Error when the connection broke.
    std::vector<std::string> notifications(std::chrono::milliseconds wait);
    // For a connection that sat idle: false when the server closed it meanwhile (a restart,
    // an administrator's kill), which shows only once what arrived on its socket is read.
    bool stillOpen();

private:
    pg_conn* conn_;
    std::set<std::string> prepared_;
};

// BEGIN now; ROLLBACK at the end of the scope unless commit() ran.
class Transaction {
public:
    explicit Transaction(Connection& connection, const char* begin = "BEGIN");
    ~Transaction();
    void commit();

private:
    Connection& connection_;
    bool open_ = true;
};

class Pool {
public:
    Pool(std::string url, unsigned size);
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // A connection for the length of one store call; back to the pool when it goes out of scope,
    // or closed when it broke on the way.
    class Lease {
    public:
        Lease(Pool& pool, std::unique_ptr<Connection> connection);
        ~Lease();
        Lease(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }

    private:
        Pool* pool_;
        std::unique_ptr<Connection> connection_;
    };

    // Waits while all connections are lent; throws Error when none is free within the wait or
    // a new one cannot be made.
    Lease acquire(std::chrono::milliseconds wait = std::chrono::seconds(10));

private:
    void giveBack(std::unique_ptr<Connection> connection);

    const std::string url_;
    const unsigned size_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<Connection>> idle_;
    unsigned open_ = 0;  // idle and lent
};

}  // namespace service::pg
