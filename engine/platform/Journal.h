// The journal: one JSON object a line for everything the system asked of its platforms
// (Java calls, callbacks, events, scene changes, audio, log lines, app state). The desktop
// host writes it out; tests read it. Depends on nothing but the standard library.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Builds one journal line. Keys keep their insertion order; "t" and "frame" come first.
class JournalEntry {
public:
    explicit JournalEntry(std::string_view kind);
    JournalEntry& set(std::string_view key, std::string_view value);
    JournalEntry& set(std::string_view key, const char* value) { return set(key, std::string_view(value)); }
    JournalEntry& set(std::string_view key, double value);
    // A float prints in its own shortest form (0.1f as 0.1, not 0.10000000149011612).
    JournalEntry& set(std::string_view key, float value);
    JournalEntry& set(std::string_view key, int value) { return set(key, static_cast<double>(value)); }
    JournalEntry& set(std::string_view key, bool value);
    JournalEntry& setNull(std::string_view key);
    // value is already a serialised JSON value (an array of arguments, say).
    JournalEntry& setRaw(std::string_view key, std::string_view json);
    // Hands the line to the journal; does nothing when the journal is off.
    void commit();

private:
    std::string kind_;
    std::vector<std::pair<std::string, std::string>> fields_;  // key -> serialised value
};

class Journal {
public:
    static Journal& instance();

    // Off by default; a host or test turns it on to collect lines.
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    // Where "t" (engine seconds) and "frame" come from; the director installs it.
    void setClock(std::function<std::pair<double, long long>()> clock) { clock_ = std::move(clock); }

    void add(std::string line) { lines_.push_back(std::move(line)); }
    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }
    std::pair<double, long long> now() const { return clock_ ? clock_() : std::pair<double, long long>{0.0, 0}; }

    // JSON text of a string, with quotes and escapes; bytes that are not UTF-8 become U+FFFD.
    static std::string quote(std::string_view text);
    // JSON text of a number: whole numbers without a fraction, others in the shortest form
    // that reads back the same; NaN and infinities (which JSON lacks) as null.
    static std::string number(double value);
    static std::string number(float value);

private:
    bool enabled_ = false;
    std::function<std::pair<double, long long>()> clock_;
    std::vector<std::string> lines_;
};

}  // namespace engine
