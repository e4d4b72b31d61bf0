// The account and score service as a library: the HTTP server, its store and its request
// handlers behind one object that a program (zorbolt-service) or the desktop game embeds.
// Depends on the shared protocol only in its interface; Boost.Asio/Beast, OpenSSL and the
// store's database library stay inside.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace service {

struct ServiceSettings {
    std::string listen = "127.0.0.1:8080";  // ADDR:PORT; port 0 takes a free one (see port())
    std::string database;                   // "sqlite:PATH"; empty: sqlite:<dataDir>/service.db
    std::filesystem::path dataDir;          // the store, the mail outbox
    std::string credential;                 // expected in "ZentuAuth: Basic <credential>"
    std::string keyModulus;                 // the account cipher's two key texts
    std::string keyDelement;
    std::filesystem::path tlsCert;          // both set: HTTPS; both empty: plain HTTP
    std::filesystem::path tlsKey;
    bool plainHttpBehindProxy = false;      // plain HTTP on a non-loopback address is allowed
    std::string smtpUrl;                    // "smtps://host:465" or "smtp://host:587"; empty: outbox
    std::string smtpFrom;
    std::string smtpUser;
    std::string smtpPassword;
    unsigned threads = 0;                   // 0: a small pool sized from the machine
    std::vector<std::string> games{"zorbo"};  // the game names served; requests for others are refused
    unsigned hashThreads = 0;               // threads hashing passwords; 0: half the cores, 1 to 4
    std::size_t hashQueue = 64;             // hashes waiting beyond these answer "busy, try again"
    std::int64_t signUpsPerHour = 5;        // new accounts per client address
    std::int64_t devicesPerHour = 20;       // new device keys per client address
    std::filesystem::path webRoot;          // the web edition's folder to serve; empty: none
    // A connection whose request (or answer) has not got through in this time is closed, as is
    // one left idle this long.
    std::chrono::milliseconds idleTimeout{30'000};
    // The operator's side (see docs/operations.md): the admin socket in the data directory, and
    // the Prometheus metrics on an address of their own (empty: none; when not required, an
    // address in use is only a warning).
    bool adminSocket = false;
    std::string metricsListen;
    bool metricsRequired = true;
    bool jsonLog = false;  // each request's log line a JSON object
    std::filesystem::path logFile;  // for the program, which makes log from it; empty: standard error
    // Connections held open at once, in all (lowered to what the descriptor limit leaves room
    // for) and from one client address (a trusted proxy is held only to the first); at a cap the
    // connection idle the longest is closed to make room for a new one.
    std::size_t maxConnections = 4096;
    std::size_t maxConnectionsPerAddress = 128;
    // Proxies (addresses or networks, "10.0.0.0/8") whose X-Forwarded-For names the client:
    // the address they appended counts for the per-address limits. Any other peer's header is
    // ignored.
    std::vector<std::string> trustedProxies;
    // Where the log lines go (one per request; never a password, e-mail, key text or
    // credential); empty: standard error, with the UTC time in front.
    std::function<void(const std::string& line)> log;
    // Where the request lines go instead, when set (the program gathers them per thread).
    std::function<void(const std::string& line)> requestLog;
    // The time the boards and limits go by; empty: the system clock.
    std::function<std::chrono::system_clock::time_point()> clock;
};

class Service {
public:
    explicit Service(ServiceSettings settings);
    ~Service();  // stop()s
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // The settings' faults that need no file or network to find: a listen address that is not
    // ADDR:PORT, no credential or key texts, half a TLS pair, plain HTTP off loopback.
    static bool checkSettings(const ServiceSettings& settings, std::string& error);

    // Checks the settings, opens (and upgrades) the store and starts listening on its own
    // threads. False with the reason in error; nothing is left running then.
    bool start(std::string& error);
    // The port actually listened on (after start), also when settings asked for port 0.
    std::uint16_t port() const;
    // The metrics listener's port (0 without one).
    std::uint16_t metricsPort() const;
    // Stops accepting, lets the open requests finish, then returns. Safe to call twice.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace service
