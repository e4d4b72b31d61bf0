// Remembered font matches: what one run found, the next finds without fontconfig, as long as
// the file and fontconfig's state are the same; a broken or foreign file remembers nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/render/FontMatchCache.h"

using engine::FontMatchCache;

namespace {

namespace fs = std::filesystem;

class FontMatchCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zorbolt-font-matches-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        font = dir / "Some-Bold.ttf";
        std::ofstream(font) << "not really a font, but a file";
        file = dir / "cache" / "font-matches";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir, font, file;
};

TEST_F(FontMatchCacheTest, AMatchIsFoundAgainByTheNextRun) {
    FontMatchCache(file).remember("Arial Bold", font.string());
    FontMatchCache next(file);
    EXPECT_EQ(next.find("Arial Bold"), font.string());
    EXPECT_EQ(next.find("Arial"), "");
}

TEST_F(FontMatchCacheTest, NothingHoldsOnceTheFontIsGoneOrFontconfigChanged) {
    FontMatchCache(file).remember("Arial Bold", font.string());
    fs::remove(font);
    EXPECT_EQ(FontMatchCache(file).find("Arial Bold"), "");

    std::ofstream(font) << "back again";
    FontMatchCache(file).remember("Arial Bold", font.string());
    // The same entry under another fingerprint, as after fonts were installed.
    std::ofstream(file) << "zorbolt font matches 1\n" << FontMatchCache::fingerprint() << "|changed\n"
                        << "Arial Bold\t" << font.string() << "\n";
    EXPECT_EQ(FontMatchCache(file).find("Arial Bold"), "");
}

TEST_F(FontMatchCacheTest, ABrokenFileOrNoFileRemembersNothing) {
    fs::create_directories(file.parent_path());
    for (const char* text : {"", "garbage\n", "zorbolt font matches 1\n", "zorbolt font matches 9\nx\nArial\t/x\n"}) {
        std::ofstream(file) << text;
        EXPECT_EQ(FontMatchCache(file).find("Arial"), "") << text;
    }
    FontMatchCache none("");
    none.remember("Arial", font.string());
    EXPECT_EQ(none.find("Arial"), font.string());  // for the run itself
    EXPECT_EQ(FontMatchCache("").find("Arial"), "");
}

}  // namespace
