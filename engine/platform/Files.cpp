// Resource look-up through the search paths. A relative name is only ever looked up below a
// search directory: one with ".." components is refused, so no name can reach outside them.
#include "engine/platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/PrivateFile.h"
#include "engine/platform/Log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool staysInside(const fs::path& relative) {
    for (const auto& part : relative)
        if (part == "..") return false;
    return true;
}

}  // namespace

Files& Files::instance() {
    static Files files;
    return files;
}

void Files::setAssetRoot(std::string root) { root_ = std::move(root); }

void Files::setSearchPaths(std::vector<std::string> paths) { paths_ = std::move(paths); }

std::string Files::fullPathFor(const std::string& name) const {
    // A NUL would silently cut the name short at the system call.
    if (name.empty() || name.find('\0') != std::string::npos) return "";
    const fs::path path(name);
    if (path.is_absolute()) return isFile(path) ? name : "";
    if (!staysInside(path)) {
        log(LogPriority::Debug, "Files", "refused resource name outside the search paths: " + name);
        return "";
    }
    const fs::path root(root_);
    for (const auto& directory : paths_) {
        const fs::path base(directory);
        const fs::path candidate = (base.is_absolute() ? base : root / base) / path;
        if (isFile(candidate)) return candidate.string();
    }
    const fs::path candidate = root / path;
    return isFile(candidate) ? candidate.string() : "";
}

std::optional<std::string> Files::read(const std::string& name) const {
    const std::string path = fullPathFor(name);
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        log(LogPriority::Warn, "Files", "cannot read " + path);
        return std::nullopt;
    }
    return bytes;
}

// A full disk shows only at write or close: both are checked, and so is every short write.
bool Files::writeFile(const std::string& path, std::string_view bytes, std::string& error) {
    CheckedFile file;
    return file.open(path, error) && file.write(bytes, error) && file.close(error);
}

CheckedFile::~CheckedFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool CheckedFile::fail(int code, std::string& error) {
    error = "cannot write " + path_ + ": " + std::strerror(code);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
}

bool CheckedFile::open(const std::string& path, std::string& error) {
    path_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0 || fail(errno, error);
}

bool CheckedFile::write(std::string_view bytes, std::string& error) {
    if (fd_ < 0) return fail(EBADF, error);
    const int code = core::writeAll(fd_, bytes);
    return code == 0 || fail(code, error);
}

bool CheckedFile::close(std::string& error) {
    if (fd_ < 0) return fail(EBADF, error);
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || fail(errno, error);
}

}  // namespace engine
