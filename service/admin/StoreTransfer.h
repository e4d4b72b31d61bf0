// The whole store as JSON lines, one record a line, the same for SQLite and PostgreSQL, so that
// a store moves from one kind to the other: a first line naming the format, then accounts,
// devices, scores in the order they were posted, and bans. An import replays the records
// through the store's own operations into an empty store, so the boards come out as the
// posts made them. Depends on the store and RapidJSON.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "service/store/Store.h"

namespace service {

struct TransferCounts {
    std::int64_t accounts = 0;
    std::int64_t devices = 0;
    std::int64_t scores = 0;
    std::int64_t bans = 0;
};
std::string describe(const TransferCounts& counts);

// Writes each line (with its '\n') to out.
Result<TransferCounts> exportStore(Store& store, const std::function<void(const std::string& line)>& out);

// Reads lines until readLine returns false. Fails without writing when the store is not empty;
// a bad line stops the import with its number in the detail (what came before it stays).
Result<TransferCounts> importStore(Store& store, const std::function<bool(std::string& line)>& readLine);

}  // namespace service
