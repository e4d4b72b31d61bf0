#include "support/TestStores.h"

namespace servicetest {

const std::vector<TestStore>& testStores() {
    static const std::vector<TestStore> stores = {
        {"sqlite", [](const std::filesystem::path& dir) { return "sqlite:" + (dir / "service.db").string(); }},
    };
    return stores;
}

}  // namespace servicetest
