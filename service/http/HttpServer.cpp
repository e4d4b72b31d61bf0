#include "service/http/HttpServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>
#include <vector>

#include "protocol/Credential.h"
#include "protocol/Replies.h"
#include "service/http/IoPool.h"

namespace service {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

constexpr std::uint32_t kMaxHeaderBytes = 8 * 1024;

using Clock = std::chrono::steady_clock;

class SessionBase {
public:
    virtual ~SessionBase() = default;
    // On stop: a connection waiting for its next request is closed; one being answered finishes.
    virtual void closeIfIdle() = 0;
    // A connection whose read, write or handshake has not finished by its deadline is closed.
    virtual void closeIfLate(Clock::time_point now) = 0;
};

std::string_view view(beast::string_view text) { return std::string_view(text.data(), text.size()); }

}  // namespace

struct HttpServer::Impl {
    // In this order: pending handlers (and so sessions, which unregister themselves) go with
    // the io_context, before the registry and the TLS context they use.
    HttpSettings settings;
    std::atomic<bool> stopping{false};
    std::mutex sessionsLock;
    std::unordered_set<SessionBase*> sessions;
    std::uint16_t port = 0;
    bool running = false;
    std::optional<ssl::context> tls;
    IoPool pool{settings.threads};
    tcp::acceptor acceptor{pool.first()};
    net::steady_timer sweeper{pool.first()};

    explicit Impl(HttpSettings s) : settings(std::move(s)) {}

    void accept();
    void sweep();
    template <typename Stream>
    void startSession(Stream stream, std::string client);
};

namespace {

template <typename Stream>
class Session final : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
public:
    Session(HttpServer::Impl& server, Stream stream, std::string client)
        : server_(server), stream_(std::move(stream)), client_(std::move(client)) {
        const std::lock_guard lock(server_.sessionsLock);
        server_.sessions.insert(this);
    }
    ~Session() override {
        const std::lock_guard lock(server_.sessionsLock);
        server_.sessions.erase(this);
    }

    void run() {
        net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->begin(); });
    }

    void closeIfIdle() override {
        net::post(stream_.get_executor(), [weak = this->weak_from_this()] {
            if (const auto self = weak.lock(); self && !self->busy_) self->cancel();
        });
    }

    void closeIfLate(Clock::time_point now) override {
        if (Clock::time_point(Clock::duration(deadline_.load(std::memory_order_relaxed))) > now) return;
        net::post(stream_.get_executor(), [weak = this->weak_from_this()] {
            if (const auto self = weak.lock()) self->cancel();
        });
    }

private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    // Timeouts come from the server's sweep over the deadlines, not from a timer per read and
    // write: arming and cancelling one on every operation costs more than the request itself.
    void giveTime(Clock::duration time) {
        deadline_.store((Clock::now() + time).time_since_epoch().count(), std::memory_order_relaxed);
    }

    void cancel() {
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().cancel(ignored);
        if (closing_) beast::get_lowest_layer(stream_).socket().close(ignored);
    }

    void begin() {
        if constexpr (kTls) {
            giveTime(server_.settings.idleTimeout);
            stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec) return self->close();
                self->read();
            });
        } else {
            read();
        }
    }

    void read() {
        if (server_.stopping) return close();
        parser_.emplace();
        parser_->body_limit(server_.settings.maxBodyBytes);
        parser_->header_limit(kMaxHeaderBytes);
        giveTime(server_.settings.idleTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec == http::error::body_limit) return reject(413, "the body is larger than the limit");
        if (ec == http::error::header_limit) return reject(431, "the header is larger than the limit");
        if (ec && ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return reject(400, "not an HTTP request: " + ec.message());
        if (ec) return close();

        busy_ = true;
        giveTime(server_.settings.idleTimeout);
        const auto& request = parser_->get();
        const beast::string_view authHeader(protocol::kAuthHeader.data(), protocol::kAuthHeader.size());
        const HttpRequest incoming{view(request.method_string()), view(request.target()), view(request[authHeader]),
                                   view(request["X-Forwarded-For"]), request.body(), client_};
        const bool keepAlive = request.keep_alive();
        const unsigned version = request.version();
        // The answer may come from another thread: it is written on this session's strand.
        server_.settings.handle(incoming, [self = this->shared_from_this(), keepAlive, version](HttpAnswer answer) {
            net::dispatch(self->stream_.get_executor(), [self, keepAlive, version, answer = std::move(answer)]() mutable {
                self->respond(answer.status, std::move(answer.body), keepAlive && !self->server_.stopping, version,
                              answer.contentType);
            });
        });
    }

    void reject(int status, const std::string& why) {
        busy_ = true;
        if (server_.settings.rejected) server_.settings.rejected(status, why, client_);
        const char* const text = status == 413 ? "The request is too large" : "The request could not be read";
        respond(status, protocol::reply::failureBody(text), false, 11);
    }

    void respond(int status, std::string body, bool keepAlive, unsigned version,
                 const char* contentType = "application/json") {
        response_ = {};
        response_.version(version);
        response_.result(static_cast<http::status>(status));
        response_.set(http::field::content_type, contentType);
        response_.set(http::field::cache_control, "no-store");
        response_.keep_alive(keepAlive);
        response_.body() = std::move(body);
        response_.prepare_payload();
        giveTime(server_.settings.idleTimeout);
        http::async_write(stream_, response_, [self = this->shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
            self->busy_ = false;
            if (ec || !keepAlive) return self->close();
            self->read();
        });
    }

    void close() {
        closing_ = true;
        if constexpr (kTls) {
            giveTime(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::error_code ignored;
                beast::get_lowest_layer(self->stream_).socket().close(ignored);
            });
        } else {
            beast::error_code ignored;
            stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            stream_.socket().close(ignored);
        }
    }

    HttpServer::Impl& server_;
    Stream stream_;
    std::string client_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    bool busy_ = false;
    bool closing_ = false;
    std::atomic<Clock::rep> deadline_{Clock::time_point::max().time_since_epoch().count()};
};

}  // namespace

template <typename Stream>
void HttpServer::Impl::startSession(Stream stream, std::string client) {
    std::make_shared<Session<Stream>>(*this, std::move(stream), std::move(client))->run();
}

void HttpServer::Impl::accept() {
    acceptor.async_accept(net::make_strand(pool.next()), [this](beast::error_code ec, tcp::socket socket) {
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (!ec) {
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            const auto peer = socket.remote_endpoint(ignored);
            std::string client = ignored ? std::string("?") : peer.address().to_string();
            if (tls) startSession(beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls), std::move(client));
            else startSession(beast::tcp_stream(std::move(socket)), std::move(client));
        }
        // Out of descriptors and the like: the next accept may work again.
        accept();
    });
}

void HttpServer::Impl::sweep() {
    sweeper.expires_after(std::chrono::milliseconds(250));
    sweeper.async_wait([this](beast::error_code ec) {
        if (ec || stopping) return;
        const auto now = Clock::now();
        {
            const std::lock_guard lock(sessionsLock);
            for (SessionBase* session : sessions) session->closeIfLate(now);
        }
        sweep();
    });
}

HttpServer::HttpServer(HttpSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::start(std::string& error) {
    Impl& s = *impl_;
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
    s.accept();
    s.sweep();
    s.pool.start();
    s.running = true;
    return true;
}

std::uint16_t HttpServer::port() const { return impl_->port; }

std::size_t HttpServer::openConnections() const {
    const std::lock_guard lock(impl_->sessionsLock);
    return impl_->sessions.size();
}

void HttpServer::stop(std::chrono::milliseconds drainTimeout) {
    Impl& s = *impl_;
    if (!s.running) return;
    s.running = false;
    s.stopping = true;
    net::post(s.pool.first(), [&s] {
        beast::error_code ignored;
        s.acceptor.close(ignored);
        s.sweeper.cancel();
    });
    const auto deadline = std::chrono::steady_clock::now() + drainTimeout;
    for (;;) {
        {
            const std::lock_guard lock(s.sessionsLock);
            if (s.sessions.empty()) break;
            for (SessionBase* session : s.sessions) session->closeIfIdle();
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    s.pool.stop();
}

}  // namespace service
