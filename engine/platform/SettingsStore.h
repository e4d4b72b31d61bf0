// The key-value settings store, kept in a file in the data directory: SQLite on the desktop, a
// file of checksummed lines in the browser. Writes made during a frame are committed together
// at its end (endFrame), so a save is all-or-nothing and a crash loses at most the current
// frame. Depends on SQLite (the desktop's build) and zlib.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class SettingsStore {
public:
    using Value = std::variant<bool, int, float, double, std::string>;
    // How the file is kept. The browser's build has only lines, and opens every store so.
    enum class Format { sqlite, lines };
#ifdef __EMSCRIPTEN__
    static constexpr Format kPlatformFormat = Format::lines;
#else
    static constexpr Format kPlatformFormat = Format::sqlite;
#endif

    static SettingsStore& instance();

    // Opens (creating when needed) the file; commits and closes any earlier one.
    // Returns false and logs when the file cannot be opened; the store then keeps values
    // in memory only.
    bool open(const std::string& path);
    void close();

    // A missing key, or one stored with another type that does not convert, gives the default.
    bool getBool(const std::string& key, bool fallback) const;
    int getInt(const std::string& key, int fallback) const;
    float getFloat(const std::string& key, float fallback) const;
    double getDouble(const std::string& key, double fallback) const;
    std::string getString(const std::string& key, const std::string& fallback) const;

    void setBool(const std::string& key, bool value);
    void setInt(const std::string& key, int value);
    void setFloat(const std::string& key, float value);
    void setDouble(const std::string& key, double value);
    void setString(const std::string& key, const std::string& value);

    // Commits the writes of this frame in one transaction; the director calls it.
    void endFrame();
    // Writes reach the file: one is open and its latest commit went through. False while the
    // values are kept in memory only.
    bool persists() const;
    // How many frames' writes have reached the file since the process began: a host that
    // must copy the file elsewhere after each commit (the browser's storage) watches it.
    std::uint64_t commits() const;

    // Every key with its value as stored, sorted by key (the store dump).
    std::vector<std::pair<std::string, Value>> entries() const;

    explicit SettingsStore(Format format = kPlatformFormat);
    ~SettingsStore();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
