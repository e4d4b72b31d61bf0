/*
 * Stamps each line with the UTC time and writes it to standard error or to a file opened for
 * appending. Lines from write() go straight to file_; gathered ones wait in LineBuffers, whose
 * sink writes them later. Both take lock_ around file_, and reopen() swaps file_ under the same
 * lock. open() must have succeeded before write() or reopen() is called, as both use file_ as it
 * stands.
 */
#include "service/log/LogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace service {
namespace {

std::FILE* openForAppending(const std::filesystem::path& path) {
    // The log names clients' addresses: for the service's user only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "a");
    if (file == nullptr) ::close(fd);
    return file;
}

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

LogFile::LogFile(std::filesystem::path path, bool json) : path_(std::move(path)), json_(json) {
    gathered_ = std::make_unique<LineBuffers>([this](const std::string& lines) {
        const std::lock_guard guard(lock_);
        if (file_ == nullptr) return;
        std::fputs(lines.c_str(), file_);
        std::fflush(file_);
    });
}

LogFile::~LogFile() {
    gathered_.reset();  // its last lines, before the file closes
    if (file_ != nullptr && file_ != stderr) std::fclose(file_);
}

bool LogFile::open(std::string& error) {
    if (path_.empty()) {
        file_ = stderr;
        return true;
    }
    file_ = openForAppending(path_);
    if (file_ == nullptr) error = "cannot open the log file " + path_.string() + ": " + std::strerror(errno);
    return file_ != nullptr;
}

void LogFile::reopen() {
    if (path_.empty()) return;
    gathered_->flush();  // what was gathered before the move belongs to the moved file
    std::FILE* fresh = openForAppending(path_);
    const std::lock_guard guard(lock_);
    if (fresh == nullptr) {
        std::fprintf(file_, "cannot open the log file %s again: %s\n", path_.c_str(), std::strerror(errno));
        std::fflush(file_);
        return;
    }
    std::fclose(file_);
    file_ = fresh;
}

std::string LogFile::stamped(const std::string& line) const {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    if (!json_) return std::string(stamp) + " " + line;
    // The line's own opening brace gives way to the new one: {"a":1} becomes {"time":"...","a":1}.
    if (!line.empty() && line.front() == '{') return std::string("{\"time\":\"") + stamp + "\"," + line.substr(1);
    return std::string("{\"time\":\"") + stamp + "\",\"message\":" + jsonText(line) + "}";
}

void LogFile::write(const std::string& line) {
    const std::string text = stamped(line);
    // flush() comes before the lock, here and in reopen(): its sink takes lock_ itself, so holding
    // it already would deadlock.
    gathered_->flush();
    const std::lock_guard guard(lock_);
    std::fprintf(file_, "%s\n", text.c_str());
    std::fflush(file_);
}

// Stamped now rather than when written, so the time is the event's own; lines of different threads
// may therefore stand slightly out of time order.
void LogFile::writeGathered(const std::string& line) { gathered_->write(stamped(line)); }

}  // namespace service
