/*
 * Writes bytes to a file and syncs them, removing the file again when a step fails. Both public
 * writers open a descriptor, one by exclusive creation and one under a temporary name, and hand it
 * to fill, which closes it whatever happens.
 */
#include "core/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace core {
namespace {

std::string systemError(const std::string& what, const std::string& path, int code) {
    return what + " " + path + ": " + std::strerror(code);
}

// Writes, syncs and closes fd; on failure the file at path goes and errno tells why.
bool fill(int fd, const std::string& path, std::string_view bytes, std::string& error) {
    int code = writeAll(fd, bytes);
    if (code == 0 && ::fsync(fd) != 0) code = errno;
    // Closed even after a failure, but the first error is the one kept.
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code == 0) return true;
    error = systemError("cannot write", path, code);
    ::unlink(path.c_str());
    // Building the message and unlinking may both have changed errno.
    errno = code;
    return false;
}

}  // namespace

int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : ENOSPC;
        // After a short write the next round continues with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

bool writeNewPrivateFile(const std::string& path, std::string_view bytes, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error = systemError("cannot create", path, errno);
        return false;
    }
    return fill(fd, path, bytes, error);
}

bool replacePrivateFile(const std::string& path, std::string_view bytes, std::string& error) {
    // The same directory keeps both names on one file system, which rename needs.
    std::string temporary = path + ".XXXXXX";
    // The real name replaces the X's in temporary, which the later steps use.
    const int fd = ::mkstemp(temporary.data());  // creates the file 0600
    if (fd < 0) {
        error = systemError("cannot create", temporary, errno);
        return false;
    }
    if (!fill(fd, temporary, bytes, error)) return false;
    if (::rename(temporary.c_str(), path.c_str()) == 0) return true;
    // The message is built first, because unlink can change errno.
    error = systemError("cannot put in place", path, errno);
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace core
