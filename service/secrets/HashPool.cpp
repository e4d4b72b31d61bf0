/*
 * A fixed set of threads takes jobs from one bounded queue, oldest first. The mutex guards the
 * queue and the closing flag; submit() wakes one sleeping thread, while the destructor wakes them
 * all and joins them once the queue has drained.
 */
#include "service/secrets/HashPool.h"

#include <algorithm>

namespace service {

// hardware_concurrency() may be 0 when the count is unknown, and the clamp still gives one thread;
// 12 cores halve to 6, cut to 4.
unsigned HashPool::defaultThreads() { return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u); }

HashPool::HashPool(unsigned threads, std::size_t queueLength) : queueLength_(std::max<std::size_t>(queueLength, 1)) {
    const unsigned count = threads != 0 ? threads : defaultThreads();
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

HashPool::~HashPool() {
    {
        const std::lock_guard guard(lock_);
        closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

std::size_t HashPool::waiting() {
    const std::lock_guard guard(lock_);
    return queue_.size();
}

bool HashPool::submit(std::function<void()> job) {
    {
        const std::lock_guard guard(lock_);
        if (closing_ || queue_.size() >= queueLength_) return false;
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void HashPool::work() {
    std::unique_lock guard(lock_);
    for (;;) {
        wake_.wait(guard, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;  // closing, and nothing left owed
        std::function<void()> job = std::move(queue_.front());
        queue_.pop_front();
        // The job runs without the lock, so that others can queue and take jobs meanwhile.
        guard.unlock();
        job();
        guard.lock();
    }
}

}  // namespace service
