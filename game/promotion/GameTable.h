// The shipped table of the maker's games for the more-games list: a data file of one game a
// line (title, store package identifier, icon picture, separated by tabs), found through the
// resource search paths, so a copy in the app's files directory replaces the packaged one.
// Depends on the engine's files and log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct GameRow {
    std::string title;
    std::string storeId;
    std::string iconPath;
};

namespace gameTable {

inline constexpr const char* kFile = "config/games.tsv";

// The rows of the file in their order; a missing file gives none. Empty lines and lines
// starting with '#' are skipped; a line without exactly three non-empty fields is logged
// with its number and skipped.
std::vector<GameRow> load(const std::string& file = kFile);
std::vector<GameRow> parse(std::string_view text, const std::string& file);

}  // namespace gameTable
