// How a store tells which unique value a write found taken: a table from what its database names
// the broken constraint (PostgreSQL: the constraint's name; SQLite: its column list) to the code
// the callers act on. Depends on Store.h only.
#pragma once

#include <span>
#include <string_view>

#include "service/store/Store.h"

namespace service {

struct UniqueClash {
    std::string_view constraint;
    StoreCode code;
};

// The code for a clash on the constraint named; any unique value not in the table (device key,
// the ids) is a taken key.
constexpr StoreCode clashCode(std::span<const UniqueClash> table, std::string_view constraint) {
    for (const auto& [name, code] : table) {
        if (name == constraint) return code;
    }
    return StoreCode::duplicateKey;
}

}  // namespace service
