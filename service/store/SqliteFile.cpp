#include "service/store/SqliteFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace service::sqlite {

Result<int> claimFile(const std::filesystem::path& path, std::vector<std::string>& notices) {
    const auto refused = [](std::string why) { return Result<int>::fail(StoreCode::failed, std::move(why)); };
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return refused(path.string() + " is not a regular file");
        if (info.st_size == 0)
            return refused(path.string() + " is empty (0 bytes), so it holds no store: restore it from a backup, or "
                                           "remove it to start a new, empty store");
        if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            notices.push_back("the store " + path.string() + " can be read by others; it holds password hashes and "
                              "e-mail addresses (chmod 600 it, with its -wal and -shm files)");
    }
    // Accounts, password hashes and backups are the service's alone: a new file is made for its
    // owner only, and SQLite gives the WAL and its index the same mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return refused("cannot open " + path.string() + ": " + std::strerror(errno));
    // The lock is on the open file, whatever name reached it. SQLite's own locks are POSIX
    // record locks, which flock() does not touch.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return refused("another service process is using " + path.string() +
                       " (one SQLite file serves one process; PostgreSQL serves several)");
    }
    return Result<int>{StoreCode::ok, fd, {}};
}

}  // namespace service::sqlite
