/*
 * Callers hand boards to ask(), which only queues them, and run() takes them on its own thread;
 * lock_ guards the set, the queue and the closing flag that the two share.
 */
#include "service/store/LoadQueue.h"

#include <utility>

namespace service {

LoadQueue::LoadQueue(std::function<void()> first, std::function<void(const BoardId&)> load)
    : first_(std::move(first)), load_(std::move(load)), thread_([this] { run(); }) {}

LoadQueue::~LoadQueue() {
    {
        const std::lock_guard lock(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void LoadQueue::ask(const BoardId& board) {
    {
        const std::lock_guard lock(lock_);
        if (!asked_.insert(board).second) return;
        order_.push_back(board);
    }
    changed_.notify_one();
}

void LoadQueue::run() {
    if (first_) first_();
    std::unique_lock lock(lock_);
    while (!closing_) {
        changed_.wait(lock, [this] { return closing_ || !order_.empty(); });
        if (closing_) break;
        const BoardId board = order_.front();
        // Unlocked while loading, so ask() does not wait for a load; the board stays in order_ and
        // asked_ meanwhile, which turns away repeats.
        lock.unlock();
        load_(board);
        lock.lock();
        // Asked again while it loaded: the load has it (or failed, and a later read asks again).
        order_.pop_front();
        asked_.erase(board);
    }
}

}  // namespace service
