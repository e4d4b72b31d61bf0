// The HTTP server's I/O threads: each runs an io_context of its own and each connection lives
// on one of them, so that a request is read, handled and answered on one thread. (One
// io_context run by several threads hands the kernel's events from the thread that waited for
// them to another, a wake-up and a context switch for every read and write.) Depends on
// Boost.Asio.
#pragma once

#include <boost/asio/io_context.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace service {

class IoPool {
public:
    explicit IoPool(unsigned threads);
    ~IoPool() { stop(); }
    IoPool(const IoPool&) = delete;
    IoPool& operator=(const IoPool&) = delete;

    // For the acceptor and the server's own timers.
    boost::asio::io_context& first() { return *contexts_.front(); }
    // The context for the next connection, in turn.
    boost::asio::io_context& next() { return *contexts_[next_++ % contexts_.size()]; }

    // Runs each context's loop on a thread of its own (run: what the thread does with it).
    void start(const std::function<void(boost::asio::io_context&)>& run);
    // Stops every context and waits for its thread; the contexts (and what they hold) remain.
    void stop();

private:
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
    std::vector<std::thread> threads_;
    std::atomic<unsigned> next_{0};
};

}  // namespace service
