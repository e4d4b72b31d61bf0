// Resource look-up: the search paths (tried in order, then the asset root itself) and the
// file-existence test, and checked writes of files, whole or piece by piece. Relative search
// paths are relative to the asset root; absolute ones stand alone. Depends on the standard library.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Files {
public:
    static Files& instance();

    void setAssetRoot(std::string root);
    const std::string& assetRoot() const { return root_; }
    void setSearchPaths(std::vector<std::string> paths);
    const std::vector<std::string>& searchPaths() const { return paths_; }

    // The full path of the first existing file for name, or "" when there is none.
    // An absolute name is taken as it is.
    std::string fullPathFor(const std::string& name) const;
    bool exists(const std::string& name) const { return !fullPathFor(name).empty(); }
    // The bytes of a resource, or nothing when it is missing or unreadable.
    std::optional<std::string> read(const std::string& name) const;

    // Writes bytes to path, replacing what it held. False, with "cannot write PATH: REASON" in
    // error, unless every byte was written and the file was closed without an error.
    static bool writeFile(const std::string& path, std::string_view bytes, std::string& error);

private:
    std::string root_ = ".";
    std::vector<std::string> paths_;
};

// A file written piece by piece (a picture as it is encoded), every write and the close
// checked: false, with "cannot write PATH: REASON" in error, at the first one that fails.
class CheckedFile {
public:
    CheckedFile() = default;
    CheckedFile(const CheckedFile&) = delete;
    CheckedFile& operator=(const CheckedFile&) = delete;
    // Closes a file still open, without a word: a write already failed or was given up.
    ~CheckedFile();

    // Replaces what path held.
    bool open(const std::string& path, std::string& error);
    bool write(std::string_view bytes, std::string& error);
    bool close(std::string& error);

private:
    bool fail(int code, std::string& error);

    std::string path_;
    int fd_ = -1;
};

}  // namespace engine
