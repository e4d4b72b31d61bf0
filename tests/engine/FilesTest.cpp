// Resource look-up: search paths in order, then the asset root; absolute names and paths;
// names that would climb out of the search directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "engine/platform/Files.h"

namespace engine {
namespace {
namespace fs = std::filesystem;

// Each test looks names up through the shared Files instance in a small directory tree that SetUp
// writes to the temporary directory. The files' contents say which copy was found, so the tests
// can tell two files of the same name apart. Search paths and asset root outlive a test, which is
// why TearDown resets them before it deletes the tree.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's trees.
        dir = fs::path(::testing::TempDir()) / ("files-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        put("root/gfx/both.png", "gfx");
        put("root/ads1/both.png", "ads1");
        put("root/ads1/only-ads.png", "ads");
        put("root/top.png", "top");
        put("root/gfx/top.png", "gfx-top");
        put("outside/secret.txt", "secret");
        put("abs/both.png", "abs");
        // A directory with a font's name: a path that merely exists must not count as a file.
        fs::create_directories(dir / "root/fonts/folder.ttf");
        files.setAssetRoot((dir / "root").string());
    }
    void TearDown() override {
        files.setSearchPaths({});
        files.setAssetRoot(".");
        fs::remove_all(dir);
    }
    void put(const std::string& name, const std::string& bytes) {
        fs::create_directories((dir / name).parent_path());
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before anything reads them.
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
    // The marker keeps a missing file apart from an empty one.
    std::string found(const std::string& name) const { return files.read(name).value_or("<none>"); }

    Files& files = Files::instance();
    fs::path dir;
};

TEST_F(FilesTest, SearchPathsInOrderThenTheRoot) {
    files.setSearchPaths({"ads1", "gfx"});
    EXPECT_EQ(found("both.png"), "ads1");
    // ads1 has no top.png, so the search goes on to gfx and stops before the root's own copy.
    EXPECT_EQ(found("top.png"), "gfx-top");
    files.setSearchPaths({"gfx", "ads1"});
    EXPECT_EQ(found("both.png"), "gfx");
    EXPECT_EQ(found("only-ads.png"), "ads");
    files.setSearchPaths({});
    EXPECT_EQ(found("top.png"), "top");
    EXPECT_EQ(found("gfx/both.png"), "gfx");
    EXPECT_EQ(files.fullPathFor("gfx/both.png"), (dir / "root/gfx/both.png").string());
}

TEST_F(FilesTest, AbsolutePathsAndNamesStandAlone) {
    // An absolute search path is used as it is, not joined to the asset root.
    files.setSearchPaths({(dir / "abs").string(), "gfx"});
    EXPECT_EQ(found("both.png"), "abs");
    const std::string secret = (dir / "outside/secret.txt").string();
    EXPECT_EQ(files.fullPathFor(secret), secret);
    EXPECT_EQ(found(secret), "secret");
}

TEST_F(FilesTest, MissingDirectoriesAndEscapingNamesAreNotFound) {
    files.setSearchPaths({"gfx", "nowhere"});
    // "gfx/../top.png" would end at a real file inside the root and is refused all the same. The
    // last name has 9 bytes with a null after "top.png"; cut at the null, it would match an
    // existing file.
    for (const std::string& name : std::vector<std::string>{"missing.png", "", "fonts/folder.ttf", "fonts", "../outside/secret.txt",
                                   "gfx/../../outside/secret.txt", "gfx/../top.png", std::string("top.png\0x", 9)}) {
        EXPECT_EQ(files.fullPathFor(name), "") << name;
        EXPECT_FALSE(files.exists(name)) << name;
        EXPECT_FALSE(files.read(name).has_value()) << name;
    }
    EXPECT_TRUE(files.exists("top.png"));
}

TEST_F(FilesTest, ReadsEveryByte) {
    // The length is given because the literal holds a null byte, at which the string would
    // otherwise end after "a".
    const std::string bytes("a\0b\xff\n", 5);
    put("root/gfx/bin.dat", bytes);
    put("root/gfx/empty.dat", "");
    files.setSearchPaths({"gfx"});
    EXPECT_EQ(files.read("bin.dat"), bytes);
    // An empty file reads as an empty string, not as a missing one.
    EXPECT_EQ(files.read("empty.dat"), "");
}

}  // namespace
}  // namespace engine
