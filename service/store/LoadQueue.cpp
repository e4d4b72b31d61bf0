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
    }
    changed_.notify_one();
}

void LoadQueue::run() {
    if (first_) first_();
    std::unique_lock lock(lock_);
    while (!closing_) {
        changed_.wait(lock, [this] { return closing_ || !asked_.empty(); });
        if (closing_) break;
        const BoardId board = *asked_.begin();
        lock.unlock();
        load_(board);
        lock.lock();
        // Asked again while it loaded: the load has it (or failed, and a later read asks again).
        asked_.erase(board);
    }
}

}  // namespace service
