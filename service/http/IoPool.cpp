#include "service/http/IoPool.h"

#include <algorithm>

namespace service {

IoPool::IoPool(unsigned threads) {
    // One thread per context: Asio may leave out the locking a shared context needs.
    for (unsigned i = 0; i < std::max(1u, threads); ++i) contexts_.push_back(std::make_unique<boost::asio::io_context>(1));
}

void IoPool::start(const std::function<void(boost::asio::io_context&)>& run) {
    for (auto& context : contexts_) {
        threads_.emplace_back([&context, run] {
            // Kept running while it has no connection (its loop would end at once).
            const auto work = boost::asio::make_work_guard(*context);
            run(*context);
        });
    }
}

void IoPool::stop() {
    for (auto& context : contexts_) context->stop();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
}

}  // namespace service
