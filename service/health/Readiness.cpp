/*
 * Answers readiness checks within a deadline even when the probe hangs. Callers queue a callback;
 * one thread starts a probe, waits for it or the deadline and answers all queued, while a second
 * thread runs the probe. Both share the flags under lock_ and wake each other through changed_.
 */
#include "service/health/Readiness.h"

namespace service {

// The threads start here, so the members their loops use must be declared before them.
Readiness::Readiness(std::function<bool()> probe, std::chrono::milliseconds deadline)
    : probe_(std::move(probe)), deadline_(deadline), answerer_([this] { answerLoop(); }), prober_([this] { probeLoop(); }) {}

Readiness::~Readiness() {
    {
        const std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Joining waits for a running probe to return, however long it takes.
    answerer_.join();
    prober_.join();
}

void Readiness::check(std::function<void(bool)> answer) {
    {
        const std::lock_guard guard(lock_);
        waiting_.push_back(std::move(answer));
    }
    changed_.notify_all();
}

void Readiness::answerLoop() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) break;
        // A probe still hung from before is not started again: these checks wait out the
        // deadline on it.
        if (!probing_) {
            probing_ = true;
            probeDone_ = false;
            probeWanted_ = true;
            changed_.notify_all();
        }
        const bool done = changed_.wait_for(guard, deadline_, [this] { return stopping_ || probeDone_; });
        const bool ready = done && !stopping_ && probeResult_;
        std::vector<std::function<void(bool)>> answers;
        answers.swap(waiting_);
        // Unlocked, so an answer may itself call check().
        guard.unlock();
        for (auto& answer : answers) answer(ready);
        guard.lock();
    }
    std::vector<std::function<void(bool)>> answers;
    answers.swap(waiting_);
    guard.unlock();
    for (auto& answer : answers) answer(false);
}

void Readiness::probeLoop() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return stopping_ || probeWanted_; });
        if (stopping_) return;
        probeWanted_ = false;
        // Without the lock, checks can queue and the deadline can pass during a slow probe.
        guard.unlock();
        const bool ready = probe_();
        guard.lock();
        probeResult_ = ready;
        probeDone_ = true;
        probing_ = false;
        changed_.notify_all();
    }
}

}  // namespace service
