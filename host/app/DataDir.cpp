// Claiming the data directory: permissions, then the lock.
#include "host/app/DataDir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace host {
namespace {

namespace fs = std::filesystem;

// Other users keep no way in: the player id, the device key and the profile live here.
void makePrivate(const fs::path& dir) {
    std::error_code ignored;
    fs::permissions(dir, fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, ignored);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ignored)) {
        if (entry.is_symlink(ignored)) continue;
        fs::permissions(entry.path(), fs::perms::group_all | fs::perms::others_all, fs::perm_options::remove, ignored);
    }
}

}  // namespace

std::unique_ptr<DataDir> DataDir::claim(const std::string& path, std::string& error) {
    const auto fail = [&](const std::string& why) {
        error = "cannot use the data directory " + path + ": " + why;
        return nullptr;
    };
    std::error_code ec;
    const fs::path dir(path);
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return fail(std::strerror(errno));
    if (!fs::is_directory(dir, ec)) return fail("it is not a folder");

    const std::string lockPath = (dir / "zorbolt.lock").string();
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // A folder no copy can write to needs no lock: the game runs on what it can read, keeps
    // the rest in memory and tells the player so.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) return std::unique_ptr<DataDir>(new DataDir(-1));
    if (fd < 0) return fail(std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int why = errno;
        ::close(fd);
        if (why == EWOULDBLOCK) {
            error = "another copy of Zorbolt is using the data directory " + path;
            return nullptr;
        }
        return fail(std::strerror(why));
    }
    makePrivate(dir);
    return std::unique_ptr<DataDir>(new DataDir(fd));
}

// Closing the file gives the lock up; the file stays for the next copy.
DataDir::~DataDir() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

}  // namespace host
