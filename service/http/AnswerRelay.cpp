#include "service/http/AnswerRelay.h"

#include <sys/resource.h>
#include <unistd.h>

#include <exception>

#include "service/http/AnswerBatch.h"

namespace service {
namespace {

// As the store's writer whose work it carries on: beside a stream of backups, the request
// threads' reads come first.
constexpr int kRelayNice = 5;

}  // namespace

AnswerRelay::AnswerRelay() : thread_([this] { serve(); }) {}

AnswerRelay::~AnswerRelay() {
    {
        const std::lock_guard guard(lock_);
        closing_ = true;
    }
    handed_.notify_one();
    thread_.join();
}

void AnswerRelay::hand(std::function<void()> answerAll) {
    bool wake = false;
    {
        const std::lock_guard guard(lock_);
        wake = runs_.empty();
        runs_.push_back(std::move(answerAll));
    }
    if (wake) handed_.notify_one();
}

void AnswerRelay::serve() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kRelayNice);
    std::vector<std::function<void()>> taken;
    for (;;) {
        {
            std::unique_lock guard(lock_);
            handed_.wait(guard, [this] { return !runs_.empty() || closing_; });
            if (runs_.empty()) return;  // closing, with every run answered
            taken.swap(runs_);
        }
        {
            const AnswerBatch batch;
            for (const auto& answerAll : taken) {
                try {
                    answerAll();
                } catch (const std::exception&) {
                    // Out of memory: the connections of what is left of that run time out as
                    // any stuck one does.
                }
            }
        }
        // What the runs held (the writes, their requests' texts) goes here, not on the writer.
        taken.clear();
    }
}

}  // namespace service
