// The stores the service's tests run against. Every test that takes a store is run once per
// entry: "sqlite" always; another store adds an entry in TestStores.cpp that makes an empty
// database of its kind for each test and names it by URL.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace servicetest {

struct TestStore {
    std::string name;  // shown in the test's name
    // An empty database for one test, as a store URL; tempDir is the test's own folder.
    std::function<std::string(const std::filesystem::path& tempDir)> makeUrl;
};

const std::vector<TestStore>& testStores();

// Names the test instances after their store.
struct StoreName {
    template <typename Param>
    std::string operator()(const Param& info) const { return info.param.name; }
};

}  // namespace servicetest
