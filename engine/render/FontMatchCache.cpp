// The remembered font matches.
#include "engine/render/FontMatchCache.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace engine {
namespace {

// Keeps a map from family name to font file, backed by a text file: this header, a fingerprint
// line, then one name-tab-path line per entry. find and remember both start with load, which reads
// the file once per object and takes its entries only if header and fingerprint both match.
// remember then writes the whole map back, so a rejected file's entries are gone after the next
// write.
constexpr const char* kHeader = "zorbolt font matches 1";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The user's folder for a kind of file: $XDG_x_HOME, or the fallback under $HOME; "" without either.
std::filesystem::path userFolder(const char* variable, const char* underHome) {
    if (const std::string set = environment(variable); !set.empty()) return set;
    if (const std::string home = environment("HOME"); !home.empty()) return std::filesystem::path(home) / underHome;
    return {};
}

}  // namespace

std::filesystem::path FontMatchCache::defaultFile() {
    const std::filesystem::path cache = userFolder("XDG_CACHE_HOME", ".cache");
    // An empty folder is returned as it is: appending to it would give the relative path
    // zorbolt/font-matches, under the working directory.
    return cache.empty() ? cache : cache / "zorbolt" / "font-matches";
}

std::string FontMatchCache::fingerprint() {
    std::vector<std::filesystem::path> folders = {"/etc/fonts", "/etc/fonts/conf.d", "/usr/share/fonts",
                                                  "/usr/local/share/fonts", "/var/cache/fontconfig"};
    for (const auto& [variable, underHome, sub] :
         {std::tuple{"XDG_CONFIG_HOME", ".config", "fontconfig"}, std::tuple{"XDG_CACHE_HOME", ".cache", "fontconfig"},
          std::tuple{"XDG_DATA_HOME", ".local/share", "fonts"}})
        if (const std::filesystem::path folder = userFolder(variable, underHome); !folder.empty())
            folders.push_back(folder / sub);
    if (const std::string home = environment("HOME"); !home.empty()) folders.push_back(std::filesystem::path(home) / ".fonts");
    std::ostringstream line;
    line << environment("FONTCONFIG_FILE") << '|' << environment("FONTCONFIG_PATH");
    // A folder whose time cannot be read leaves its field empty but keeps its '|', so creating it
    // later changes the line too.
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        const auto time = std::filesystem::last_write_time(folder, error);
        line << '|';
        if (!error) line << static_cast<long long>(time.time_since_epoch().count());
    }
    return line.str();
}

void FontMatchCache::load() {
    if (loaded_) return;
    loaded_ = true;
    // Taken before the early returns because remember writes it, even when no earlier file was
    // readable.
    fingerprint_ = fingerprint();
    if (file_.empty()) return;
    std::ifstream in(file_);
    std::string header, stamp;
    if (!std::getline(in, header) || header != kHeader || !std::getline(in, stamp) || stamp != fingerprint_) return;
    for (std::string line; std::getline(in, line);)
        if (const std::size_t tab = line.find('\t'); tab != std::string::npos)
            entries_[line.substr(0, tab)] = line.substr(tab + 1);
}

std::string FontMatchCache::find(const std::string& family) {
    load();
    const auto it = entries_.find(family);
    if (it == entries_.end()) return {};
    std::error_code error;
    // A vanished file reads as unknown, so Fonts::resolve matches again and remember overwrites
    // the entry.
    return std::filesystem::is_regular_file(it->second, error) ? it->second : std::string();
}

void FontMatchCache::remember(const std::string& family, const std::string& fontFile) {
    load();
    // A name or file that would break the line format is simply not remembered.
    if (family.find_first_of("\t\n") != std::string::npos || fontFile.find('\n') != std::string::npos) return;
    entries_[family] = fontFile;
    if (file_.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    // The process id keeps two running processes from writing the same temporary file.
    const std::filesystem::path temporary = file_.string() + "." + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << kHeader << '\n' << fingerprint_ << '\n';
        for (const auto& [name, path] : entries_) out << name << '\t' << path << '\n';
        if (!out) {
            out.close();
            std::filesystem::remove(temporary, error);
            return;
        }
    }
    // The block above has closed out, so its buffer is flushed before the rename replaces the old
    // file.
    std::filesystem::rename(temporary, file_, error);
    if (error) std::filesystem::remove(temporary, error);
}

}  // namespace engine
