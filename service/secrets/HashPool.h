// The threads that hash and check passwords. Argon2id takes tens of milliseconds and 19 MiB a
// time on purpose, so it runs here rather than on the threads that serve connections: a flood of
// sign-ups or logins waits in a queue of bounded length, and what does not fit is turned away
// at once (the caller answers "try again"), never held. Depends on nothing.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace service {

class HashPool {
public:
    // threads 0: half the machine's cores, at least one and at most four.
    HashPool(unsigned threads, std::size_t queueLength);
    // Runs what is queued, then joins: every queued job owes someone an answer.
    ~HashPool();
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    // False, and job dropped, when the queue is full.
    bool submit(std::function<void()> job);
    // Jobs queued and not yet started.
    std::size_t waiting();

    static unsigned defaultThreads();

private:
    void work();

    const std::size_t queueLength_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace service
