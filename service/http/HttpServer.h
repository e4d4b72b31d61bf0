// The HTTP/1.1 side of the service: asynchronous accept and keep-alive sessions on a small pool
// of threads (no thread per connection), plain or TLS, bodies and headers limited in size, idle
// and slow connections timed out, connections capped in all and per client address, and a stop
// that lets the requests being answered finish. Nothing a client sends, nor a handler's
// exception, ends more than its own connection. Knows nothing of the requests themselves.
// Depends on Boost.Beast/Asio and OpenSSL.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "service/http/ClientAddress.h"

namespace service {

struct HttpRequest {
    std::string_view method;
    std::string_view path;
    std::string_view auth;  // the "ZentuAuth" header's value
    std::string_view body;
    // The peer's address, or behind a trusted proxy the client's it names (see ClientAddress.h).
    const std::string& client;
};

struct HttpAnswer {
    int status = 200;
    std::string body;  // JSON
    const char* contentType = "application/json";  // a literal: it outlives the answer
};

// Sends a request's answer: called exactly once, from any thread. Whoever keeps one past the
// handle call must call or drop it before the server is destroyed.
using Respond = std::function<void(HttpAnswer)>;

struct HttpSettings {
    std::string address;  // an IP address to listen on
    std::uint16_t port = 0;
    unsigned threads = 2;
    std::filesystem::path tlsCert;  // both set: TLS
    std::filesystem::path tlsKey;
    std::size_t maxBodyBytes = 64 * 1024;
    std::chrono::milliseconds idleTimeout{30'000};
    // Lowered at start to what the descriptor limit leaves room for.
    std::size_t maxConnections = 4096;
    std::size_t maxConnectionsPerAddress = 128;
    AddressSet trustedProxies;  // peers whose X-Forwarded-For names the client
    // Called on an I/O thread for every complete request; it must not block. The request's
    // views last only as long as the call: copy what the answer needs later.
    std::function<void(const HttpRequest&, Respond)> handle;
    // Requests the server itself turns away (too large, malformed): the status and why.
    std::function<void(int status, const std::string& why, const std::string& client)> rejected;
    // The server's own news: a connection dropped on an exception, a cap reached, accept failing.
    std::function<void(const std::string& line)> log;
};

class HttpServer {
public:
    explicit HttpServer(HttpSettings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool start(std::string& error);
    std::uint16_t port() const;
    // The connections open now.
    std::size_t openConnections() const;
    // Stops accepting, closes idle connections, waits up to drainTimeout for the requests in
    // hand to be answered, then stops the threads.
    void stop(std::chrono::milliseconds drainTimeout = std::chrono::seconds(10));

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace service
