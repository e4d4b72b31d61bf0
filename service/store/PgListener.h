// Hears one PostgreSQL notification channel on a connection and a thread of its own, so that
// what one service process changes (a ban, scores taken off) reaches every other at once. It
// says "" (read everything again) each time it starts listening, since notifications sent
// while it was not are lost, and reconnects when the server goes. Depends on libpq.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

struct pg_conn;

namespace service::pg {

// The channel on which the stores of all service processes on one database tell one another
// what changed; the payload names it ("bans", "scores").
inline constexpr const char* kChangesChannel = "zorbolt_changes";

// A connection of libpq's own that gives up after seconds when the server does not answer (a
// URL's own connect_timeout wins), for the threads that must not hang on a lost server.
pg_conn* connectWithin(const std::string& url, int seconds);

class Listener {
public:
    Listener(std::string url, std::function<void(const std::string& payload)> heard);
    ~Listener();  // stops the thread
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

private:
    void run();

    const std::string url_;
    const std::function<void(const std::string&)> heard_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace service::pg
