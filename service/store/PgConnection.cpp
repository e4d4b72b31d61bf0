#include "service/store/PgConnection.h"

#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include <libpq-fe.h>
#include <poll.h>

namespace service::pg {

namespace {

std::string fieldOf(const PGresult* result, int field) {
    const char* value = PQresultErrorField(result, field);
    return value ? value : "";
}

// The server's primary message and code only: libpq's full text may quote the failing row,
// which would put bound values (names, e-mail addresses) into a log line.
Error errorOf(const PGresult* result, const char* what) {
    const std::string state = fieldOf(result, PG_DIAG_SQLSTATE);
    const std::string primary = fieldOf(result, PG_DIAG_MESSAGE_PRIMARY);
    return Error(std::string(what) + ": " + (primary.empty() ? "no reply from the server" : primary) +
                     (state.empty() ? "" : " (" + state + ")"),
                 state, fieldOf(result, PG_DIAG_CONSTRAINT_NAME));
}

// Keeps a result only when it carries what was asked; otherwise throws what went wrong.
PGresult* checked(PGresult* result, const char* what) {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;
    Error error = errorOf(result, what);
    PQclear(result);
    throw error;
}

}  // namespace

Rows::Rows(PGresult* result) : result_(result) {}
Rows::~Rows() { PQclear(result_); }
Rows::Rows(Rows&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }

int Rows::size() const { return PQntuples(result_); }
std::int64_t Rows::affected() const { return std::strtoll(PQcmdTuples(result_), nullptr, 10); }
bool Rows::null(int row, int column) const { return PQgetisnull(result_, row, column) == 1; }
std::string Rows::text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}
std::int64_t Rows::integer(int row, int column) const {
    const char* value = PQgetvalue(result_, row, column);
    std::int64_t out = 0;
    std::from_chars(value, value + PQgetlength(result_, row, column), out);
    return out;
}
double Rows::number(int row, int column) const { return std::strtod(PQgetvalue(result_, row, column), nullptr); }

Connection::Connection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
        // libpq's message names the host and the user, never the password.
        std::string message = conn_ ? PQerrorMessage(conn_) : "out of memory";
        while (!message.empty() && message.back() == '\n') message.pop_back();
        PQfinish(conn_);
        throw Error("cannot connect to PostgreSQL: " + message, "", "");
    }
    // Notices (e.g. "relation already exists, skipping") are expected during schema work.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    execute("SET client_encoding = 'UTF8'");
    // Every statement of the store looks rows up by keys bound as parameters, so one generic plan
    // per statement serves all values. Left to choose, the server kept planning the board
    // statement afresh for each request (its custom plans looked cheaper), which cost more than
    // running it.
    execute("SET plan_cache_mode = force_generic_plan");
}

Connection::~Connection() { PQfinish(conn_); }

bool Connection::healthy() const { return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE; }

bool Connection::stillOpen() {
    for (int round = 0; round < 2 && PQstatus(conn_) == CONNECTION_OK; ++round) {
        char byte = 0;
        const ssize_t got = ::recv(PQsocket(conn_), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got == 0) return false;  // closed by the server
        if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        // Something came while idle (the server's goodbye, a notice): read it and look again.
        if (PQconsumeInput(conn_) == 0) return false;
    }
    return PQstatus(conn_) == CONNECTION_OK;
}

Rows Connection::run(const Statement& statement, const std::vector<Param>& params) {
    if (!prepared_.contains(statement.name)) {
        PQclear(checked(PQprepare(conn_, statement.name, statement.sql, 0, nullptr), statement.name));
        prepared_.insert(statement.name);
    }
    std::vector<const char*> values;
    std::vector<int> lengths;
    values.reserve(params.size());
    lengths.reserve(params.size());
    for (const Param& param : params) {
        values.push_back(param ? param->c_str() : nullptr);
        lengths.push_back(param ? static_cast<int>(param->size()) : 0);
    }
    return Rows(checked(PQexecPrepared(conn_, statement.name, static_cast<int>(params.size()), values.data(),
                                       lengths.data(), nullptr, 0),
                        statement.name));
}

std::vector<std::string> Connection::notifications(std::chrono::milliseconds wait) {
    std::vector<std::string> payloads;
    const auto collect = [&] {
        if (PQconsumeInput(conn_) == 0 || PQstatus(conn_) != CONNECTION_OK)
            throw Error("the database connection broke while listening", "", "");
        while (PGnotify* notice = PQnotifies(conn_)) {
            payloads.emplace_back(notice->extra);
            PQfreemem(notice);
        }
    };
    // Some may have come in with the replies to earlier statements.
    collect();
    if (!payloads.empty()) return payloads;
    pollfd readable{PQsocket(conn_), POLLIN, 0};
    if (readable.fd < 0) throw Error("the database connection is closed", "", "");
    ::poll(&readable, 1, static_cast<int>(wait.count()));
    collect();
    return payloads;
}

void Connection::execute(const char* sql) { PQclear(checked(PQexec(conn_, sql), "statement")); }

Transaction::Transaction(Connection& connection, const char* begin) : connection_(connection) {
    connection_.execute(begin);
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        connection_.execute("ROLLBACK");
    } catch (const Error&) {
        // A broken connection has rolled back by itself; the pool drops it (healthy() is false).
    }
}

void Transaction::commit() {
    open_ = false;
    connection_.execute("COMMIT");
}

Pool::Pool(std::string url, unsigned size) : url_(std::move(url)), size_(size == 0 ? 1 : size) {}

Pool::Lease::Lease(Pool& pool, std::unique_ptr<Connection> connection)
    : pool_(&pool), connection_(std::move(connection)) {}
Pool::Lease::Lease(Lease&& other) noexcept : pool_(other.pool_), connection_(std::move(other.connection_)) {}
Pool::Lease::~Lease() {
    if (connection_) pool_->giveBack(std::move(connection_));
}

Pool::Lease Pool::acquire(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    if (!returned_.wait_for(lock, wait, [&] { return !idle_.empty() || open_ < size_; }))
        throw Error("no free database connection", "", "");
    while (!idle_.empty()) {
        std::unique_ptr<Connection> connection = std::move(idle_.back());
        idle_.pop_back();
        if (connection->stillOpen()) return Lease(*this, std::move(connection));
        --open_;  // gone while idle: a request must not fail for it, so a new one takes its place
    }
    ++open_;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<Connection>(url_));
    } catch (...) {
        lock.lock();
        --open_;
        returned_.notify_one();
        throw;
    }
}

void Pool::giveBack(std::unique_ptr<Connection> connection) {
    const bool keep = connection->healthy();
    if (!keep) connection.reset();  // a lost server or a stuck transaction: the next borrower gets a new one
    std::lock_guard lock(mutex_);
    if (keep) {
        idle_.push_back(std::move(connection));
    } else {
        --open_;
    }
    returned_.notify_one();
}

}  // namespace service::pg
