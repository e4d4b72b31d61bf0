/*
 * A background thread keeps one LISTEN connection and passes each payload to the callback on that
 * same thread. Each round connects, listens, reports "", then polls until the connection breaks or
 * a stop is asked, closes it and pauses.
 */
#include "service/store/PgListener.h"

#include <poll.h>

#include <chrono>

#include <libpq-fe.h>

namespace service::pg {

pg_conn* connectWithin(const std::string& url, int seconds) {
    const std::string timeout = std::to_string(seconds);
    // For a repeated keyword libpq keeps the last value, so connect_timeout stands before the URL
    // that dbname expands to.
    const char* const keys[] = {"connect_timeout", "dbname", nullptr};
    const char* const values[] = {timeout.c_str(), url.c_str(), nullptr};
    return PQconnectdbParams(keys, values, 1);
}

// thread_ is declared last, so every field run() reads is built before it starts.
Listener::Listener(std::string url, std::function<void(const std::string&)> heard)
    : url_(std::move(url)), heard_(std::move(heard)), thread_([this] { run(); }) {}

Listener::~Listener() {
    stopping_ = true;
    thread_.join();
}

void Listener::run() {
    // The thread checks for a stop this often, also while it waits for the server to return.
    constexpr int kWakeMs = 200;
    while (!stopping_) {
        PGconn* conn = connectWithin(url_, 5);
        const std::string listen = std::string("LISTEN ") + kChangesChannel;
        PGresult* listening = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, listen.c_str()) : nullptr;
        const bool ok = listening != nullptr && PQresultStatus(listening) == PGRES_COMMAND_OK;
        PQclear(listening);
        // Whatever changed while no one listened is read again.
        if (ok) heard_("");
        while (ok && !stopping_) {
            pollfd socket{PQsocket(conn), POLLIN, 0};
            if (::poll(&socket, 1, kWakeMs) < 0 || (socket.revents != 0 && PQconsumeInput(conn) == 0)) break;
            // One read can bring several notifications, so the queue is emptied before polling
            // again.
            while (PGnotify* notice = PQnotifies(conn)) {
                heard_(notice->extra);
                PQfreemem(notice);
            }
            if (PQstatus(conn) != CONNECTION_OK) break;
        }
        PQfinish(conn);
        // Five sleeps of 200 ms space the attempts a second apart, while a stop waits for one at
        // most.
        for (int waited = 0; waited < 5 && !stopping_; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(kWakeMs));
    }
}

}  // namespace service::pg
