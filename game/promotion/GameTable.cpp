// Reading the more-games table.
#include "game/promotion/GameTable.h"

#include <algorithm>
#include <optional>

#include "engine/platform/Files.h"
#include "engine/platform/Log.h"

namespace gameTable {
namespace {

constexpr const char* kLogTag = "GamesLayer";

// Empty fields are kept, so two tabs in a row give an empty field between them, which parse() then
// rejects. The views point into the line and are valid only as long as its text.
std::vector<std::string_view> splitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

std::vector<GameRow> parse(std::string_view text, const std::string& file) {
    std::vector<GameRow> rows;
    int lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        // npos is the largest size_t, so a last line without a newline ends at text.size().
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before any line is skipped, so the logged number matches the file.
        ++lineNumber;
        // Windows line ends would otherwise leave a carriage return on the icon path.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::vector<std::string_view> fields = splitTabs(line);
        // The count is tested first, which makes the three index reads valid.
        if (fields.size() != 3 || fields[0].empty() || fields[1].empty() || fields[2].empty()) {
            engine::logf(engine::LogPriority::Warn, kLogTag, "%s:%d: not a game row (title, store id, icon)",
                         file.c_str(), lineNumber);
            continue;
        }
        // Copied into strings, as load() frees the text on return.
        rows.push_back({std::string(fields[0]), std::string(fields[1]), std::string(fields[2])});
    }
    return rows;
}

std::vector<GameRow> load(const std::string& file) {
    const std::optional<std::string> text = engine::Files::instance().read(file);
    if (!text) {
        engine::logf(engine::LogPriority::Warn, kLogTag, "the game table %s is missing", file.c_str());
        return {};
    }
    return parse(*text, file);
}

}  // namespace gameTable
