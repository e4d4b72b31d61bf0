// A thread of its own that loads the boards asked for into memory, one at a time in the order
// first asked and each once however often it is asked meanwhile, so that no read waits for a
// load: the stores answer from the database until the board is in. Depends on BoardIndex's BoardId.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "service/store/BoardIndex.h"

namespace service {

class LoadQueue {
public:
    // first runs on the thread before any board is loaded (when given); load must not throw.
    LoadQueue(std::function<void()> first, std::function<void(const BoardId&)> load);
    // Waits for the load in progress; what was asked and not loaded yet is dropped.
    ~LoadQueue();
    LoadQueue(const LoadQueue&) = delete;
    LoadQueue& operator=(const LoadQueue&) = delete;

    void ask(const BoardId& board);

private:
    void run();

    std::function<void()> first_;
    std::function<void(const BoardId&)> load_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::set<BoardId> asked_;    // waiting or loading
    std::deque<BoardId> order_;  // the same, first asked first
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace service
