// The accept loop (with its pause when out of descriptors or memory), the connection limits
// taken from the settings and the descriptor limit, the timeout sweep, the I/O threads and the
// draining stop. Depends on Boost.Asio/Beast, OpenSSL for TLS, HttpSession and IoPool.
#include "service/http/HttpServer.h"

#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "service/http/HttpSession.h"
#include "service/http/IoPool.h"

namespace service {
namespace {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// Descriptors kept for what is not a connection: the store, the log, mail, the threads' own.
constexpr std::size_t kReservedDescriptors = 64;

std::size_t openDescriptors() {
    std::error_code ec;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++count;
    return ec ? 0 : count;
}

// The most connections the descriptor limit leaves room for next to what is open already.
std::size_t descriptorRoom() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    const std::size_t used = openDescriptors() + kReservedDescriptors;
    return limit.rlim_cur > used + 16 ? static_cast<std::size_t>(limit.rlim_cur) - used : 16;
}

Connections::Limits limitsOf(const HttpSettings& settings) {
    return {std::max<std::size_t>(1, std::min(settings.maxConnections, descriptorRoom())),
            std::max<std::size_t>(1, settings.maxConnectionsPerAddress)};
}

}  // namespace

struct HttpServer::Impl {
    // In this order: pending handlers (and so sessions, which unregister themselves) go with
    // the io_context, before the registry, the context and the TLS context they use.
    HttpSettings settings;
    Connections connections;
    SessionContext context{settings, connections};
    std::uint16_t port = 0;
    bool running = false;
    std::optional<ssl::context> tls;
    IoPool pool{settings.threads};
    tcp::acceptor acceptor{pool.first()};
    net::steady_timer sweeper{pool.first()};
    net::steady_timer acceptPause{pool.first()};
    std::chrono::milliseconds acceptBackoff{0};
    std::optional<std::chrono::steady_clock::time_point> lastAcceptFailure;

    explicit Impl(HttpSettings s) : settings(std::move(s)), connections(limitsOf(settings), settings.log) {}

    void log(const std::string& line) const {
        if (settings.log) settings.log(line);
    }
    void accept();
    void accepted(tcp::socket socket);
    void acceptFailed(const beast::error_code& ec);
    void sweep();
    void runThread(net::io_context& context);
};

void HttpServer::Impl::accept() {
    acceptor.async_accept(pool.next().get_executor(), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (ec) return acceptFailed(ec);
        acceptBackoff = std::chrono::milliseconds(0);
        try {
            accepted(std::move(socket));
            accept();
        } catch (const std::exception& e) {
            // Out of memory, most likely: the next accept waits as it does when out of descriptors.
            log(std::string("- dropped a new connection on an exception (") + e.what() + ")");
            acceptFailed(net::error::no_memory);
        }
    });
}

void HttpServer::Impl::accepted(tcp::socket socket) {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const auto peer = socket.remote_endpoint(ignored);
    std::string client = ignored ? std::string("?") : canonicalAddress(peer.address().to_string());
    const bool trusted = settings.trustedProxies.contains(client);
    if (!connections.admit(client, trusted)) return;  // the socket closes as it goes
    if (tls) {
        std::make_shared<HttpSession<beast::ssl_stream<beast::tcp_stream>>>(
            context, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls), std::move(client), trusted)
            ->run();
    } else {
        std::make_shared<HttpSession<beast::tcp_stream>>(context, beast::tcp_stream(std::move(socket)), std::move(client), trusted)
            ->run();
    }
}

// Out of descriptors (EMFILE, ENFILE) or memory: the listening socket stays readable, so an
// accept at once would fail again at once. The connection idle the longest gives up its
// descriptor and the next accept waits a little, longer while it keeps failing.
// One line for each episode: one that follows the last failure closely is the same episode.
void HttpServer::Impl::acceptFailed(const beast::error_code& ec) {
    if (ec == net::error::connection_aborted) return accept();  // that client gave up; the next may not
    const auto now = std::chrono::steady_clock::now();
    if (!lastAcceptFailure || now - *lastAcceptFailure > std::chrono::seconds(30))
        log("connections: cannot accept (" + ec.message() + "); closing the connection idle the longest and "
            "pausing, as long as that lasts");
    lastAcceptFailure = now;
    connections.shed();
    acceptBackoff = std::clamp(acceptBackoff * 2, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
    acceptPause.expires_after(acceptBackoff);
    acceptPause.async_wait([this](beast::error_code waited) {
        if (waited || context.stopping || !acceptor.is_open()) return;
        accept();
    });
}

void HttpServer::Impl::sweep() {
    sweeper.expires_after(std::chrono::milliseconds(250));
    sweeper.async_wait([this](beast::error_code ec) {
        if (ec || context.stopping) return;
        const auto now = Connection::Clock::now();
        try {
            connections.forEach([now](Connection& connection) { connection.closeIfLate(now); });
        } catch (const std::exception& e) {
            log(std::string("- the timeout sweep stopped short on an exception (") + e.what() + ")");
        }
        sweep();
    });
}

// An exception that escapes a handler of the io_context (the sessions catch their own) ends
// that piece of work, not the thread and with it the process.
void HttpServer::Impl::runThread(net::io_context& context) {
    for (;;) {
        try {
            context.run();
            return;
        } catch (const std::exception& e) {
            log(std::string("- an exception reached the I/O loop (") + e.what() + "); serving on");
        } catch (...) {
            log("- an unknown exception reached the I/O loop; serving on");
        }
    }
}

HttpServer::HttpServer(HttpSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(std::string& error) {
    Impl& s = *impl_;
    if (!s.settings.handle) {
        error = "the HTTP server has no request handler";
        return false;
    }
    beast::error_code ec;
    const auto address = net::ip::make_address(s.settings.address, ec);
    if (ec) {
        error = "\"" + s.settings.address + "\" is not an IP address";
        return false;
    }
    if (!s.settings.tlsCert.empty()) {
        s.tls.emplace(ssl::context::tls_server);
        s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                           ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        s.tls->use_certificate_chain_file(s.settings.tlsCert.string(), ec);
        if (ec) {
            error = "cannot use the TLS certificate " + s.settings.tlsCert.string() + ": " + ec.message();
            return false;
        }
        s.tls->use_private_key_file(s.settings.tlsKey.string(), ssl::context::pem, ec);
        if (ec) {
            error = "cannot use the TLS key " + s.settings.tlsKey.string() + ": " + ec.message();
            return false;
        }
    }
    const tcp::endpoint endpoint(address, s.settings.port);
    s.acceptor.open(endpoint.protocol(), ec);
    if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + s.settings.address + ":" + std::to_string(s.settings.port) + ": " + ec.message();
        beast::error_code ignored;
        s.acceptor.close(ignored);
        return false;
    }
    s.port = s.acceptor.local_endpoint().port();
    if (s.connections.limits().total < s.settings.maxConnections)
        s.log("connections: at most " + std::to_string(s.connections.limits().total) +
              " at once, as many as the descriptor limit leaves room for (ulimit -n)");
    s.accept();
    s.sweep();
    s.pool.start([&s](net::io_context& context) { s.runThread(context); });
    s.running = true;
    return true;
}

std::uint16_t HttpServer::port() const { return impl_->port; }

std::size_t HttpServer::openConnections() const { return impl_->connections.size(); }

void HttpServer::stop(std::chrono::milliseconds drainTimeout) {
    Impl& s = *impl_;
    if (!s.running) return;
    s.running = false;
    s.context.stopping = true;
    net::post(s.pool.first(), [&s] {
        beast::error_code ignored;
        s.acceptor.close(ignored);
        s.sweeper.cancel();
        s.acceptPause.cancel();
    });
    const auto deadline = std::chrono::steady_clock::now() + drainTimeout;
    for (;;) {
        if (s.connections.empty()) break;
        s.connections.forEach([](Connection& connection) { connection.closeIfIdle(); });
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    s.pool.stop();
}

}  // namespace service
