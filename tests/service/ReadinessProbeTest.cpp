// The readiness probe: checks that arrive while a probe runs share it, and a probe that hangs
// answers "not ready" once the deadline passes instead of holding the checks.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "service/health/Readiness.h"

namespace {

// A probe that waits until the test lets it answer.
class HeldProbe {
public:
    bool operator()() {
        ++runs;
        std::unique_lock lock(mutex_);
        released_.wait(lock, [this] { return open_; });
        return answer_;
    }
    void release(bool answer) {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
            answer_ = answer;
        }
        released_.notify_all();
    }
    std::atomic<int> runs{0};

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    bool answer_ = false;
};

TEST(ReadinessProbeTest, AHungProbeAnswersNotReadyAfterTheDeadlineAndIsNotStartedTwice) {
    HeldProbe probe;
    service::Readiness readiness([&] { return probe(); }, std::chrono::milliseconds(50));
    std::promise<bool> first;
    std::promise<bool> second;
    readiness.check([&](bool ready) { first.set_value(ready); });
    readiness.check([&](bool ready) { second.set_value(ready); });
    EXPECT_FALSE(first.get_future().get());
    EXPECT_FALSE(second.get_future().get());
    EXPECT_EQ(probe.runs, 1);  // still hanging: the second check did not start another

    probe.release(true);
    // Once it has finished, a check starts a fresh probe and gets its answer.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::promise<bool> later;
        readiness.check([&](bool ready) { later.set_value(ready); });
        if (later.get_future().get()) return;
    }
    ADD_FAILURE() << "never ready after the probe answered";
}

}  // namespace
