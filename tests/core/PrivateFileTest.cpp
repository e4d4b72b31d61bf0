// Private files: 0600 from their creation, complete or absent, a new one never over another,
// a replacement in one step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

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

std::atomic<int> signalsCaught{0};

// A write blocked on a full pipe is interrupted by signals that do not restart it: every byte
// still arrives once the pipe is drained.
TEST(WriteAll, ASignalDuringAWriteDoesNotCutItShort) {
    struct sigaction action {};
    action.sa_handler = [](int) { ++signalsCaught; };  // no SA_RESTART: write returns EINTR
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Fill the pipe, so that the next write blocks before it moves a byte.
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'f');
    std::size_t filled = 0;
    for (ssize_t n; (n = ::write(fds[1], filler.data(), filler.size())) > 0;) filled += static_cast<std::size_t>(n);
    ::fcntl(fds[1], F_SETFL, 0);

    const std::string bytes(10000, 'b');
    std::atomic<int> result{-1};
    // The writer closes its end when done, so the reader below sees the end of what it wrote.
    std::thread writer([&] {
        result = core::writeAll(fds[1], bytes);
        ::close(fds[1]);
    });
    // Signals while the writer waits (it cannot finish before the pipe is drained, unless a
    // signal cuts it short).
    while (signalsCaught < 5 && result == -1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (result == -1) ::pthread_kill(writer.native_handle(), SIGUSR1);
    }
    std::string received;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    writer.join();
    ::close(fds[0]);
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(received.size(), filled + bytes.size());
    EXPECT_EQ(received.substr(filled), bytes);
}

}  // namespace
