// The program's log: one line per event with the UTC time in front, or one JSON object per line
// with a "time" member (for log collectors), on standard error (the journal's way under systemd)
// or appended to a file that reopen() opens again after logrotate has moved it (SIGHUP).
// Request lines are gathered per thread (LineBuffers) and written in whole lines within 100 ms;
// every other line goes out at once, after all gathered before it. Depends on LineBuffers.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "service/log/LineBuffers.h"

namespace service {

class LogFile {
public:
    LogFile(std::filesystem::path path, bool json);  // an empty path: standard error
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool open(std::string& error);
    // Opens the file again by its name; the old one stays in use when that fails.
    void reopen();
    // A line that is a JSON object keeps its members, with the time put first.
    void write(const std::string& line);
    // The same for a request's line, gathered with its thread's others.
    void writeGathered(const std::string& line);

private:
    std::string stamped(const std::string& line) const;

    const std::filesystem::path path_;
    const bool json_;
    std::mutex lock_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<LineBuffers> gathered_;  // written under lock_
};

}  // namespace service
