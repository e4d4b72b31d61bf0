/*
 * Gathers the answers a thread gives while a batch is open on it and posts them when the batch
 * closes. keep() reaches the open batch through a thread_local pointer and files the sink under
 * its io_context. Only the outermost batch sets that pointer, clears it and posts.
 */
#include "service/http/AnswerBatch.h"

#include <boost/asio/execution/context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>

#include <algorithm>

namespace service {
namespace {

thread_local AnswerBatch* open = nullptr;

}  // namespace

AnswerBatch::AnswerBatch() : outer_(open) {
    if (outer_ == nullptr) open = this;
}

AnswerBatch::~AnswerBatch() {
    if (outer_ != nullptr) return;
    open = nullptr;
    for (Thread& thread : threads_) {
        try {
            // The task owns the shared_ptrs, so the sinks live until their answers are sent, after
            // the batch is gone.
            boost::asio::post(thread.executor, [sinks = std::move(thread.sinks)] {
                for (const auto& sink : sinks) sink->sendAnswer();
            });
        } catch (const std::exception&) {
            // Out of memory: these connections time out as any stuck one does.
        }
    }
}

bool AnswerBatch::keep(const boost::asio::any_io_executor& executor, std::shared_ptr<AnswerSink> sink) {
    if (open == nullptr) return false;
    const void* const context = &boost::asio::query(executor, boost::asio::execution::context);
    auto& threads = open->threads_;
    auto thread = std::find_if(threads.begin(), threads.end(), [context](const Thread& t) { return t.context == context; });
    if (thread == threads.end()) thread = threads.insert(threads.end(), Thread{context, executor, {}});
    thread->sinks.push_back(std::move(sink));
    return true;
}

}  // namespace service
