// Log lines gathered without one lock that every request thread queues on: each thread keeps
// whole lines in a buffer of its own, handed to the sink together when it holds 32 KiB, by a
// flusher thread every 100 ms, and on flush(). Lines of different threads never mix within a
// line; the sink is called by one thread at a time. A line may wait up to 100 ms (lost with
// the process on SIGKILL). Depends on nothing.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace service {

class LineBuffers {
public:
    using Sink = std::function<void(const std::string& lines)>;
    explicit LineBuffers(Sink sink);
    // Writes what waits and stops the flusher.
    ~LineBuffers();
    LineBuffers(const LineBuffers&) = delete;
    LineBuffers& operator=(const LineBuffers&) = delete;

    // Keeps the line (a newline is added) in this thread's buffer.
    void write(std::string_view line);
    // Hands every thread's waiting lines to the sink now.
    void flush();

    struct Buffer;

private:
    Buffer& mine();

    const Sink sink_;
    const std::uint64_t id_;  // tells this object's buffers from an earlier one's at the same address
    std::mutex buffersLock_;
    std::vector<std::shared_ptr<Buffer>> buffers_;
    std::mutex writing_;  // held while gathering and writing: what one flush took goes out first
    std::mutex stopLock_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::thread flusher_;
};

}  // namespace service
