// Every picture, font and sound the game's code names is found through the game's search
// paths, so no screen draws a hole; and every file the asset manifest lists is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/platform/Files.h"

namespace {

namespace fs = std::filesystem;

class AssetNames : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Files::instance().setAssetRoot(ZORBOLT_ASSET_DIR);
        engine::Files::instance().setSearchPaths({"ads1", "gfx", "fonts"});
    }
    void TearDown() override { engine::Files::instance().setSearchPaths({}); }
};

// Quoted names ending in a picture, font or sound extension in the game's sources.
std::set<std::string> namesInGameCode() {
    const std::regex quoted("\"([^\"\\\\]*\\.(png|ttf|mp3))\"");
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ZORBOLT_TEST_DIR) / ".." / "game")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        for (std::sregex_iterator it(source.begin(), source.end(), quoted), end; it != end; ++it)
            names.insert((*it)[1].str());
    }
    return names;
}

// "bg%d.png" stands for a numbered series: its first member must exist.
std::string firstOfSeries(std::string name) {
    for (const char* format : {"%d", "%i"}) {
        if (std::size_t at = name.find(format); at != std::string::npos) name.replace(at, 2, "1");
    }
    return name;
}

TEST_F(AssetNames, EveryNameTheGameAsksForExists) {
    const std::set<std::string> names = namesInGameCode();
    ASSERT_GT(names.size(), 20u) << "the scan found too few names to be looking at the game";
    // Some names are joined to a folder prefix at run time ("%s%s" with "leaderboard/" or
    // "sfx/"); a fragment such as ".png" is only a suffix.
    const char* prefixes[] = {"", "leaderboard/", "sfx/"};
    for (const std::string& name : names) {
        if (name.find("%s") != std::string::npos || name.front() == '.') continue;
        const std::string first = firstOfSeries(name);
        const bool found = std::any_of(std::begin(prefixes), std::end(prefixes), [&](const char* prefix) {
            return engine::Files::instance().exists(prefix + first);
        });
        EXPECT_TRUE(found) << name;
    }
}

TEST_F(AssetNames, EveryManifestEntryExists) {
    std::ifstream manifest(fs::path(ZORBOLT_ASSET_DIR) / "manifest.txt");
    ASSERT_TRUE(manifest) << "assets/manifest.txt";
    int count = 0;
    for (std::string line; std::getline(manifest, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::string name = line.substr(0, line.find('\t'));
        EXPECT_TRUE(engine::Files::instance().exists(name)) << name;
        ++count;
    }
    EXPECT_GT(count, 100);
}

}  // namespace
