// Answers handed to the I/O threads in one go by a thread that finishes many requests at once
// (the store's writer, after a commit): while an AnswerBatch is open on a thread, the answers
// given there to connections wait in it, and when it closes each I/O thread gets its own as
// one task: a wake-up of that thread per batch instead of one per answer. Depends on
// Boost.Asio.
#pragma once

#include <boost/asio/any_io_executor.hpp>

#include <memory>
#include <utility>
#include <vector>

namespace service {

// A connection with an answer waiting to be written, on its own I/O thread.
class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    virtual void sendAnswer() = 0;
};

class AnswerBatch {
public:
    AnswerBatch();  // within one already open on this thread, the outer one gathers
    ~AnswerBatch();
    AnswerBatch(const AnswerBatch&) = delete;
    AnswerBatch& operator=(const AnswerBatch&) = delete;

    // Keeps sink's answer for the batch open on this thread, if there is one; false if not.
    static bool keep(const boost::asio::any_io_executor& executor, std::shared_ptr<AnswerSink> sink);

private:
    struct Thread {
        const void* context;  // the io_context its connections live on
        boost::asio::any_io_executor executor;
        std::vector<std::shared_ptr<AnswerSink>> sinks;
    };
    std::vector<Thread> threads_;
    AnswerBatch* outer_;
};

}  // namespace service
