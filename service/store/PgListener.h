// Hears one PostgreSQL notification channel on a connection and a thread of its own, so that
// what one service process changes (a ban, scores taken off) reaches every other at once. It
// says "" (read everything again) each time it starts listening, since notifications sent
// while it was not are lost, and reconnects when the server goes. Depends on libpq.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace service::pg {

// The channel on which the stores of all service processes on one database tell one another
// what changed; the payload names it ("bans", "scores").
inline constexpr const char* kChangesChannel = "zorbolt_changes";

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
