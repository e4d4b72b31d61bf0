#include "support/TestStores.h"

#include <memory>

#include "tests/support/PostgresTestCluster.h"

namespace servicetest {
namespace {

// A fresh database in the test cluster, dropped when the test program ends.
std::string postgresDatabase() {
    static std::vector<std::unique_ptr<pgtest::TestDatabase>> databases;
    databases.push_back(std::make_unique<pgtest::TestDatabase>());
    return databases.back()->url();
}

}  // namespace

const std::vector<TestStore>& testStores() {
    static const std::vector<TestStore> stores = {
        {"sqlite", [](const std::filesystem::path& dir) { return "sqlite:" + (dir / "service.db").string(); }},
        {"postgres", [](const std::filesystem::path&) { return postgresDatabase(); }},
    };
    return stores;
}

}  // namespace servicetest
