// A thread that gives the answers of batches a store's writer has committed, so that the writer
// goes on to its next batch at once: the answers' own work (their log lines, the counters, the
// hand-off to each connection's I/O thread, waking those threads) is done here meanwhile. The
// runs queued while one is being answered are answered together, inside one AnswerBatch.
// Depends on AnswerBatch.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace service {

class AnswerRelay {
public:
    AnswerRelay();
    // Answers every run handed to it before it goes.
    ~AnswerRelay();
    AnswerRelay(const AnswerRelay&) = delete;
    AnswerRelay& operator=(const AnswerRelay&) = delete;

    // Called once, on the relay's thread, after the runs handed before it.
    void hand(std::function<void()> answerAll);

private:
    void serve();

    std::mutex lock_;
    std::condition_variable handed_;
    std::vector<std::function<void()>> runs_;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace service
