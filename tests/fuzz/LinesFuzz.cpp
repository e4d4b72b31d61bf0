// Fuzzes the browser's settings file as the next start finds it: the store of checksummed lines
// opening any bytes. Nothing may crash, and what it reads (repairing a damaged file on the way)
// reads back the same after a commit and a restart.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <type_traits>

#include "engine/platform/SettingsStore.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Store = engine::SettingsStore;
constexpr const char* kWritten = "fuzz-written";

// The entries but the one this target writes.
auto readBack(const Store& store) {
    auto entries = store.entries();
    std::erase_if(entries, [](const auto& entry) { return entry.first == kWritten; });
    return entries;
}

bool isNan(const Store::Value& value) {
    return std::visit(
        [](auto v) {
            if constexpr (std::is_floating_point_v<decltype(v)>) return std::isnan(v);
            else return false;
        },
        value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::filesystem::remove_all(fuzz::tempDir() / "lines");
    std::filesystem::create_directories(fuzz::tempDir() / "lines");
    const std::string path = fuzz::writeFile("lines/zorbolt.db", fuzz::asText(data, size)).string();

    Store store(Store::Format::lines);
    if (!store.open(path)) return 0;
    const auto read = readBack(store);
    store.setInt(kWritten, 1);
    store.endFrame();
    store.close();
    if (!store.open(path) || store.getInt(kWritten, 0) != 1) std::abort();
    // A NaN never equals itself, and its payload need not survive: a NaN matches a NaN.
    const auto same = [](const auto& a, const auto& b) {
        return a.first == b.first && a.second.index() == b.second.index() &&
               (a.second == b.second || (isNan(a.second) && isNan(b.second)));
    };
    const auto again = readBack(store);
    if (!std::equal(read.begin(), read.end(), again.begin(), again.end(), same)) std::abort();
    store.close();
    return 0;
}
