// Font families as fontconfig resolved them, remembered across runs in a small file: loading
// fontconfig's configuration takes several milliseconds of every start-up, only to find the
// same file again. The entries hold while fontconfig's configuration, caches and font folders
// are unchanged (their modification times, and the variables that move them) and each entry's
// file still exists. Depends on the standard library only.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

namespace engine {

class FontMatchCache {
public:
    // file "": nothing is remembered.
    explicit FontMatchCache(std::filesystem::path file) : file_(std::move(file)) {}

    // The file remembered for a family name, or "".
    std::string find(const std::string& family);
    // Remembers it, and writes the file again (whole, so that a reader never sees half of it).
    void remember(const std::string& family, const std::string& fontFile);

    // $XDG_CACHE_HOME/zorbolt/font-matches, or under $HOME/.cache; "" without either.
    static std::filesystem::path defaultFile();
    // One line that changes whenever what fontconfig would answer may have changed.
    static std::string fingerprint();

private:
    void load();

    std::filesystem::path file_;
    bool loaded_ = false;
    std::string fingerprint_;
    std::unordered_map<std::string, std::string> entries_;
};

}  // namespace engine
