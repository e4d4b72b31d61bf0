// Answers readiness checks (GET /readyz) without holding the I/O threads and without letting a
// flood of them multiply the store's work: one probe runs at a time on a thread of its own, the
// checks that arrive meanwhile share its result, and a probe that outlasts the deadline answers
// "not ready" while it finishes (or hangs) on its own. Depends on nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace service {

class Readiness {
public:
    Readiness(std::function<bool()> probe, std::chrono::milliseconds deadline);
    ~Readiness();
    Readiness(const Readiness&) = delete;
    Readiness& operator=(const Readiness&) = delete;

    // answer(ready) is called once, from the readiness threads.
    void check(std::function<void(bool ready)> answer);

private:
    void answerLoop();
    void probeLoop();

    const std::function<bool()> probe_;
    const std::chrono::milliseconds deadline_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::function<void(bool)>> waiting_;
    bool probeWanted_ = false;
    bool probing_ = false;
    bool probeDone_ = false;
    bool probeResult_ = false;
    bool stopping_ = false;
    std::thread answerer_;
    std::thread prober_;
};

}  // namespace service
