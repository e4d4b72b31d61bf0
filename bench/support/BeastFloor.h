// The floor of the HTTP path when nginx is missing: a minimal Beast server that accepts, reads
// a request and answers one fixed body, keeping the connection. Depends on Boost.Beast/Asio.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace benchtools {

// Answers each HTTP request on a loopback port with the same JSON body, whatever was asked. One
// accept is pending at a time; its handler starts a Connection and accepts again. Each Connection
// then alternates between one read and one write until either fails, all on the threads that run
// context_.
class BeastFloor {
    using tcp = boost::asio::ip::tcp;

public:
    BeastFloor(unsigned threads, std::string body)
        : body_(std::move(body)), acceptor_(context_, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
        // Queued before the threads start, since run() returns at once when the context has no
        // work.
        accept();
        for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { context_.run(); });
    }
    ~BeastFloor() {
        // Pending handlers are dropped, not finished; the threads must be joined before the
        // members they use are destroyed.
        context_.stop();
        for (std::thread& thread : threads_) thread.join();
    }
    BeastFloor(const BeastFloor&) = delete;
    BeastFloor& operator=(const BeastFloor&) = delete;
    // The acceptor binds port 0, so the system's choice is read back here.
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    struct Connection : std::enable_shared_from_this<Connection> {
        boost::beast::tcp_stream stream;
        boost::beast::flat_buffer buffer;
        boost::beast::http::request<boost::beast::http::string_body> request;
        boost::beast::http::response<boost::beast::http::string_body> response;
        const std::string& body;
        Connection(tcp::socket socket, const std::string& b) : stream(std::move(socket)), body(b) {}
        void read() {
            namespace http = boost::beast::http;
            // Only the message is cleared: buffer may already hold bytes of the next request.
            request = {};
            // The captured self is what keeps the Connection alive; returning on an error releases
            // it, which closes the socket.
            http::async_read(stream, buffer, request, [self = shared_from_this()](boost::beast::error_code ec, std::size_t) {
                if (ec) return;
                self->response = {http::status::ok, self->request.version()};
                self->response.set(http::field::content_type, "application/json");
                self->response.keep_alive(self->request.keep_alive());
                self->response.body() = self->body;
                // Sets Content-Length from the body, so it must follow the assignment.
                self->response.prepare_payload();
                http::async_write(self->stream, self->response, [self](boost::beast::error_code ec, std::size_t) {
                    if (!ec) self->read();
                });
            });
        }
    };
    void accept() {
        // A strand per connection keeps its handlers from running concurrently on several threads.
        acceptor_.async_accept(boost::asio::make_strand(context_), [this](boost::beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                socket.set_option(tcp::no_delay(true));
                std::make_shared<Connection>(std::move(socket), body_)->read();
            }
            accept();
        });
    }
    // Declared before context_ to outlive it: connections still held by pending handlers refer to
    // this string.
    std::string body_;
    boost::asio::io_context context_;
    tcp::acceptor acceptor_;
    std::vector<std::thread> threads_;
};

}  // namespace benchtools
