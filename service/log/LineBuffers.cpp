#include "service/log/LineBuffers.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace service {
namespace {

constexpr std::size_t kWriteAt = 32 * 1024;
constexpr auto kFlushEvery = std::chrono::milliseconds(100);

std::atomic<std::uint64_t> nextId{1};

}  // namespace

// One thread's lines; its lock is taken by its thread and, at a flush, by the flusher.
struct LineBuffers::Buffer {
    std::mutex lock;
    std::string text;
};

LineBuffers::LineBuffers(Sink sink) : sink_(std::move(sink)), id_(nextId++) {
    flusher_ = std::thread([this] {
        std::unique_lock lock(stopLock_);
        while (!stopping_.wait_for(lock, kFlushEvery, [this] { return stopped_; })) {
            lock.unlock();
            flush();
            lock.lock();
        }
    });
}

LineBuffers::~LineBuffers() {
    {
        const std::lock_guard lock(stopLock_);
        stopped_ = true;
    }
    stopping_.notify_all();
    flusher_.join();
    flush();
}

LineBuffers::Buffer& LineBuffers::mine() {
    struct Mine {
        std::uint64_t owner = 0;
        std::shared_ptr<Buffer> buffer;
    };
    thread_local Mine mine;
    if (mine.owner != id_) {
        mine.buffer = std::make_shared<Buffer>();
        mine.owner = id_;
        const std::lock_guard guard(buffersLock_);
        buffers_.push_back(mine.buffer);
    }
    return *mine.buffer;
}

void LineBuffers::write(std::string_view line) {
    Buffer& buffer = mine();
    bool full = false;
    {
        const std::lock_guard guard(buffer.lock);
        buffer.text.append(line).push_back('\n');
        full = buffer.text.size() >= kWriteAt;
    }
    if (full) flush();
}

void LineBuffers::flush() {
    const std::lock_guard writer(writing_);
    std::vector<std::shared_ptr<Buffer>> all;
    {
        const std::lock_guard guard(buffersLock_);
        all = buffers_;
        // A buffer only this list (and the copy) holds belongs to a thread that has ended, or
        // moved on to another object: written a last time.
        std::erase_if(buffers_, [](const std::shared_ptr<Buffer>& b) { return b.use_count() == 2; });
    }
    std::string text;
    for (const auto& buffer : all) {
        const std::lock_guard guard(buffer->lock);
        text.append(buffer->text);
        buffer->text.clear();
    }
    if (!text.empty()) sink_(text);
}

}  // namespace service
