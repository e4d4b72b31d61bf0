// Log lines to standard error without one lock that every request thread queues on: each
// thread gathers whole lines, stamped, in a buffer of its own and hands them to the kernel in
// one write when it holds 32 KiB; a flusher thread writes what waits every 100 ms, and
// flush() writes everything now. Lines of different threads never mix within a line. A line
// may wait up to 100 ms (lost with the process on SIGKILL). Depends on POSIX write(2).
#pragma once

#include <string_view>

namespace service {

class RequestLog {
public:
    // One per process: standard error is.
    static RequestLog& instance();

    // Stamps and keeps the line; written within 100 ms.
    void write(std::string_view line);
    // Stamps the line and writes it with everything this process has kept before it.
    void writeNow(std::string_view line);
    void flush();

    struct Impl;

private:
    RequestLog();
    Impl* impl_;  // lives as long as the process: threads may log while statics are destroyed
};

}  // namespace service
