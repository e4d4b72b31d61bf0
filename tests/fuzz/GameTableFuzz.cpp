// Fuzzes the reader of the more-games table: any text gives rows of three non-empty fields.
#include <cstdint>
#include <cstdlib>

#include "game/promotion/GameTable.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const GameRow& row : gameTable::parse(fuzz::asText(data, size), "config/games.tsv")) {
        if (row.title.empty() || row.storeId.empty() || row.iconPath.empty()) std::abort();
    }
    return 0;
}
