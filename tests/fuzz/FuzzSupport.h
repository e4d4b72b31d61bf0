// What the fuzz targets share: a temporary folder of their own for the files a reader opens
// (in memory where /dev/shm is, since the settings store syncs every commit), removed when the
// process ends, and writing an input into a file there. Depends on the standard library only.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fuzz {

inline const std::filesystem::path& tempDir() {
    struct Dir {
        std::filesystem::path path;
        Dir() {
            std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/zorbolt-fuzz-XXXXXX"
                                                                            : "/tmp/zorbolt-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) std::abort();
            path = pattern;
        }
        ~Dir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Dir dir;
    return dir.path;
}

inline std::filesystem::path writeFile(const std::string& name, std::string_view bytes) {
    const std::filesystem::path path = tempDir() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) std::abort();
    return path;
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
