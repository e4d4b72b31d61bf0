// One keep-alive connection of the HTTP server over any stream (TCP, TLS over TCP, or an
// in-memory stream for the fuzz target): reads requests with RequestParser, hands each to the
// server's handler, writes its answer. An exception from its reading, its handler or its
// writing closes this connection alone, with one log line. Timeouts come from the server's
// sweep over each session's deadline. Depends on Boost.Beast/Asio.
#pragma once

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <memory>
#include <optional>

#include "protocol/Replies.h"
#include "service/http/AnswerBatch.h"
#include "service/http/ClientAddress.h"
#include "service/http/Connections.h"
#include "service/http/HttpServer.h"
#include "service/http/RequestParser.h"

namespace service {

// What a session needs of its server.
struct SessionContext {
    const HttpSettings& settings;
    Connections& connections;
    std::atomic<bool> stopping{false};
};

// The few things a session does to its stream below HTTP; specialised for each kind of stream.
template <typename Stream>
struct StreamOps;

template <>
struct StreamOps<boost::beast::tcp_stream> {
    static constexpr bool kTls = false;
    static void cancel(boost::beast::tcp_stream& stream) {
        boost::beast::error_code ignored;
        stream.socket().cancel(ignored);
    }
    static void shutdownSend(boost::beast::tcp_stream& stream) {
        boost::beast::error_code ignored;
        stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
    }
    static void close(boost::beast::tcp_stream& stream) {
        shutdownSend(stream);
        boost::beast::error_code ignored;
        stream.socket().close(ignored);
    }
};

template <typename Next>
struct StreamOps<boost::beast::ssl_stream<Next>> {
    static constexpr bool kTls = true;
    static void cancel(boost::beast::ssl_stream<Next>& stream) { StreamOps<Next>::cancel(stream.next_layer()); }
    static void close(boost::beast::ssl_stream<Next>& stream) { StreamOps<Next>::close(stream.next_layer()); }
};

template <typename Stream>
class HttpSession final : public Connection, public AnswerSink, public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    using Clock = Connection::Clock;
    static constexpr std::uint32_t kMaxHeaderBytes = 8 * 1024;
    // What the read buffer may hold: a whole header or trailer (the parser needs each in one
    // piece) and then some; a trailer or chunk line that does not fit is refused.
    static constexpr std::size_t kMaxBufferBytes = 4 * kMaxHeaderBytes;
    // After a refusal, what the client still sends is read and dropped for a moment: closing
    // with it unread would reset the connection and could take the answer with it.
    static constexpr std::size_t kMaxDrainBytes = 1024 * 1024;
    static constexpr std::chrono::seconds kDrainTime{1};

    HttpSession(SessionContext& context, Stream stream, std::string peer, bool peerTrusted)
        : Connection(std::move(peer), peerTrusted), context_(context), stream_(std::move(stream)) {
        context_.connections.add(*this);
    }
    ~HttpSession() override { context_.connections.remove(*this); }

    void run() {
        boost::asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
            self->guarded("starting a connection", [&] { self->begin(); });
        });
    }

    void closeIfIdle() override {
        boost::asio::post(stream_.get_executor(), [weak = this->weak_from_this()] {
            if (const auto self = weak.lock(); self && !self->busy()) self->cancel();
        });
    }

    void closeIfLate(Clock::time_point now) override {
        if (Clock::time_point(Clock::duration(deadline_.load(std::memory_order_relaxed))) > now) return;
        boost::asio::post(stream_.get_executor(), [weak = this->weak_from_this()] {
            if (const auto self = weak.lock()) self->cancel();
        });
    }

    void evict() override {
        boost::asio::post(stream_.get_executor(), [weak = this->weak_from_this()] {
            const auto self = weak.lock();
            if (!self) return;
            // Taken for idle, it may have begun an answer since: that one goes out first.
            if (self->busy()) {
                self->closeAfterAnswer_ = true;
            } else {
                self->closing_ = true;
                StreamOps<Stream>::close(self->stream_);
            }
        });
    }

    void sendAnswer() override {
        boost::asio::dispatch(stream_.get_executor(), [self = this->shared_from_this()] {
            self->guarded("writing an answer", [&] {
                Pending& p = self->pending_;
                self->respond(p.answer.status, std::move(p.answer.body), p.keepAlive && !self->context_.stopping, p.version,
                              p.answer.contentType, p.answer.headers);
            });
        });
    }

private:
    using error_code = boost::beast::error_code;
    static constexpr bool kTls = StreamOps<Stream>::kTls;

    // The answer to the request in hand, given from any thread, until it is written.
    struct Pending {
        HttpAnswer answer;
        bool keepAlive = false;
        unsigned version = 11;
    };

    // Runs a step of the session; an exception out of it closes this connection alone.
    template <typename Step>
    void guarded(const char* where, Step&& step) noexcept {
        try {
            step();
        } catch (const std::exception& e) {
            dropOnException(where, e.what());
        } catch (...) {
            dropOnException(where, "an unknown exception");
        }
    }

    void dropOnException(const char* where, const char* what) noexcept {
        try {
            if (context_.settings.log)
                context_.settings.log(std::string("- dropped a connection on an exception in ") + where + " (" + what +
                                      ") " + address());
        } catch (...) {
        }
        closing_ = true;
        setBusy(false);
        StreamOps<Stream>::close(stream_);
    }

    void giveTime(Clock::duration time) {
        deadline_.store((Clock::now() + time).time_since_epoch().count(), std::memory_order_relaxed);
    }

    void cancel() {
        StreamOps<Stream>::cancel(stream_);
        if (closing_) StreamOps<Stream>::close(stream_);
    }

    void begin() {
        if constexpr (kTls) {
            giveTime(context_.settings.idleTimeout);
            stream_.async_handshake(boost::asio::ssl::stream_base::server, [self = this->shared_from_this()](error_code ec) {
                self->guarded("the handshake", [&] {
                    if (ec) return self->close();
                    self->read();
                });
            });
        } else {
            read();
        }
    }

    void read() {
        if (context_.stopping || closeAfterAnswer_ || closing_) return close();
        parser_.emplace(kMaxHeaderBytes, context_.settings.maxBodyBytes);
        giveTime(context_.settings.idleTimeout);
        boost::beast::http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](error_code ec, std::size_t) {
            self->guarded("reading a request", [&] { self->onRead(ec); });
        });
    }

    void onRead(error_code ec) {
        namespace http = boost::beast::http;
        if (ec == http::error::body_limit) return reject(413, "the body is larger than the limit");
        if (ec == http::error::header_limit) return reject(431, "the header or its trailer is larger than the limit");
        if (ec == http::error::buffer_overflow) return reject(431, "a header, trailer or chunk line is larger than the limit");
        if (!parser_->fault().empty()) return reject(400, "unsafe framing: " + parser_->fault());
        if (ec && ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return reject(400, "not an HTTP request: " + ec.message());
        if (ec) return close();

        setBusy(true);
        giveTime(context_.settings.idleTimeout);
        std::vector<std::string_view> forwardedFor(parser_->forwardedFor().begin(), parser_->forwardedFor().end());
        const std::string client = clientAddress(address(), trustedProxy(), forwardedFor, context_.settings.trustedProxies);
        const HttpRequest incoming{parser_->method(), parser_->target(), parser_->auth(), parser_->body(), client,
                                   parser_->acceptEncoding(), parser_->ifNoneMatch()};
        const bool keepAlive = parser_->keep_alive();
        const unsigned version = parser_->version();
        // Called once; a handler that throws after handing the answer on (or calls it twice)
        // cannot send a second one.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        Respond respond = [self = this->shared_from_this(), answered, keepAlive, version](HttpAnswer answer) {
            if (answered->exchange(true)) return;
            // The answer may come from another thread: it is written on this session's thread,
            // with the others of its batch when one is open on that thread.
            self->pending_ = Pending{std::move(answer), keepAlive, version};
            if (AnswerBatch::keep(self->stream_.get_executor(), self)) return;
            self->sendAnswer();
        };
        try {
            context_.settings.handle(incoming, std::move(respond));
        } catch (const std::exception& e) {
            handlerThrew(*answered, e.what());
        } catch (...) {
            handlerThrew(*answered, "an unknown exception");
        }
    }

    void handlerThrew(std::atomic<bool>& answered, const char* what) {
        // With its answer on the way already, the connection goes instead.
        if (answered.exchange(true)) return dropOnException("a request handler", what);
        if (context_.settings.log) context_.settings.log(std::string("- 500 the request handler threw (") + what + ") " + address());
        respond(500, protocol::reply::failureBody("The service could not answer"), false, 11);
    }

    void reject(int status, const std::string& why) {
        setBusy(true);
        refused_ = true;
        if (context_.settings.rejected) context_.settings.rejected(status, why, address());
        const char* const text = status == 413   ? "The request is too large"
                                 : status == 431 ? "The request's header is too large"
                                                 : "The request could not be read";
        respond(status, protocol::reply::failureBody(text), false, 11);
    }

    void respond(int status, std::string body, bool keepAlive, unsigned version,
                 const char* contentType = "application/json",
                 const std::vector<std::pair<std::string, std::string>>& headers = {}) {
        namespace http = boost::beast::http;
        keepAlive = keepAlive && !closeAfterAnswer_;
        response_ = {};
        response_.version(version);
        response_.result(static_cast<http::status>(status));
        response_.set(http::field::content_type, contentType);
        response_.set(http::field::cache_control, "no-store");
        for (const auto& [name, value] : headers) response_.set(name, value);
        response_.keep_alive(keepAlive);
        response_.body() = std::move(body);
        response_.prepare_payload();
        giveTime(context_.settings.idleTimeout);
        http::async_write(stream_, response_, [self = this->shared_from_this(), keepAlive](error_code ec, std::size_t) {
            self->guarded("writing an answer", [&] {
                self->setBusy(false);
                if (ec || !keepAlive) return self->refused_ && !ec ? self->drainThenClose() : self->close();
                self->read();
            });
        });
    }

    void drainThenClose() {
        closing_ = true;
        // TLS has no half-close short of its own closing exchange: the answer said "close".
        if constexpr (!kTls) StreamOps<Stream>::shutdownSend(stream_);
        giveTime(kDrainTime);
        drain(kMaxDrainBytes);
    }

    void drain(std::size_t left) {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(std::min(left, kMaxBufferBytes)),
                                [self = this->shared_from_this(), left](error_code ec, std::size_t read) {
                                    self->guarded("reading past a refusal", [&] {
                                        if (ec || read >= left) return StreamOps<Stream>::close(self->stream_);
                                        self->drain(left - read);
                                    });
                                });
    }

    void close() {
        if constexpr (kTls) {
            if (closing_) return StreamOps<Stream>::close(stream_);
            closing_ = true;
            giveTime(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](error_code) { StreamOps<Stream>::close(self->stream_); });
        } else {
            closing_ = true;
            StreamOps<Stream>::close(stream_);
        }
    }

    SessionContext& context_;
    Stream stream_;
    boost::beast::flat_buffer buffer_{kMaxBufferBytes};
    std::optional<RequestParser> parser_;
    Pending pending_;
    boost::beast::http::response<boost::beast::http::string_body> response_;
    bool closing_ = false;
    bool closeAfterAnswer_ = false;  // evicted while answering
    bool refused_ = false;           // the server turned the request away
    std::atomic<Clock::rep> deadline_{Clock::time_point::max().time_since_epoch().count()};
};

}  // namespace service
