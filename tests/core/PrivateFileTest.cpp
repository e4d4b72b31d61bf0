// Private files: 0600 from their creation, complete or absent, a new one never over another,
// a replacement in one step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/PrivateFile.h"

namespace fs = std::filesystem;

namespace {

class PrivateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/zorbolt-private-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static unsigned mode(const fs::path& file) {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
    }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }

    fs::path dir;
};

TEST_F(PrivateFileTest, ANewFileHoldsEveryByteForItsOwnerAlone) {
    const std::string bytes = std::string("a\0b", 3) + std::string(100000, 'x');
    std::string error;
    ASSERT_TRUE(core::writeNewPrivateFile((dir / "key").string(), bytes, error)) << error;
    EXPECT_EQ(contents(dir / "key"), bytes);
    EXPECT_EQ(mode(dir / "key"), 0600u);
}

TEST_F(PrivateFileTest, ANewFileNeverReplacesOneThatIsThere) {
    { std::ofstream(dir / "key") << "theirs"; }
    std::string error;
    EXPECT_FALSE(core::writeNewPrivateFile((dir / "key").string(), "mine", error));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_EQ(contents(dir / "key"), "theirs");
}

TEST_F(PrivateFileTest, AReplacementTakesThePlaceOfTheOldFileAndLeavesNoTemporaryOne) {
    { std::ofstream(dir / "secrets") << "old"; }
    fs::permissions(dir / "secrets", fs::perms::all);
    std::string error;
    ASSERT_TRUE(core::replacePrivateFile((dir / "secrets").string(), "new", error)) << error;
    EXPECT_EQ(contents(dir / "secrets"), "new");
    EXPECT_EQ(mode(dir / "secrets"), 0600u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(PrivateFileTest, AReplacementThatCannotBePutInPlaceLeavesTheOldFileAlone) {
    fs::create_directory(dir / "taken");
    { std::ofstream(dir / "taken" / "inside") << "kept"; }
    std::string error;
    EXPECT_FALSE(core::replacePrivateFile((dir / "taken").string(), "new", error));
    EXPECT_NE(error.find("cannot put in place"), std::string::npos) << error;
    EXPECT_EQ(contents(dir / "taken" / "inside"), "kept");
    EXPECT_EQ(entries(), 1u);
}

TEST(WriteAll, AFullDeviceIsReportedAsSuch) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(core::writeAll(fd, "bytes"), ENOSPC);
    ::close(fd);
}

}  // namespace
