#include "service/http/RequestLog.h"

#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace service {
namespace {

constexpr std::size_t kWriteAt = 32 * 1024;
constexpr auto kFlushEvery = std::chrono::milliseconds(100);

void writeAll(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // standard error is gone: nothing better to do with the line
        done += static_cast<std::size_t>(written);
    }
}

// One thread's lines; its lock is taken by its thread and, every 100 ms, by the flusher.
struct Buffer {
    std::mutex lock;
    std::string text;
    std::time_t stampSecond = -1;
    char stamp[32] = {};
};

}  // namespace

struct RequestLog::Impl {
    std::mutex buffersLock;
    std::vector<std::shared_ptr<Buffer>> buffers;
    // Held while gathering and writing, so that what one flush took goes out before the next.
    std::mutex writing;

    Impl() {
        std::thread([this] {
            for (;;) {
                std::this_thread::sleep_for(kFlushEvery);
                flush();
            }
        }).detach();
    }

    Buffer& mine() {
        thread_local std::shared_ptr<Buffer> buffer;
        if (!buffer) {
            buffer = std::make_shared<Buffer>();
            const std::lock_guard guard(buffersLock);
            buffers.push_back(buffer);
        }
        return *buffer;
    }

    static void append(Buffer& buffer, std::string_view line) {
        const std::time_t now = std::time(nullptr);
        if (now != buffer.stampSecond) {
            std::tm utc{};
            gmtime_r(&now, &utc);
            std::strftime(buffer.stamp, sizeof buffer.stamp, "%Y-%m-%dT%H:%M:%SZ ", &utc);
            buffer.stampSecond = now;
        }
        buffer.text.append(buffer.stamp).append(line).push_back('\n');
    }

    void flush() {
        const std::lock_guard writer(writing);
        std::vector<std::shared_ptr<Buffer>> all;
        {
            const std::lock_guard guard(buffersLock);
            // A buffer only this list holds belongs to a thread that has ended: written a last time.
            all = buffers;
            std::erase_if(buffers, [](const std::shared_ptr<Buffer>& b) { return b.use_count() == 2; });
        }
        std::string text;
        for (const auto& buffer : all) {
            const std::lock_guard guard(buffer->lock);
            text.append(buffer->text);
            buffer->text.clear();
        }
        writeAll(text);
    }
};

RequestLog::RequestLog() : impl_(new Impl) {}

RequestLog& RequestLog::instance() {
    static RequestLog* const log = new RequestLog;
    return *log;
}

void RequestLog::write(std::string_view line) {
    Buffer& buffer = impl_->mine();
    bool full = false;
    {
        const std::lock_guard guard(buffer.lock);
        Impl::append(buffer, line);
        full = buffer.text.size() >= kWriteAt;
    }
    if (full) flush();
}

void RequestLog::writeNow(std::string_view line) {
    {
        Buffer& buffer = impl_->mine();
        const std::lock_guard guard(buffer.lock);
        Impl::append(buffer, line);
    }
    flush();
}

void RequestLog::flush() { impl_->flush(); }

}  // namespace service
