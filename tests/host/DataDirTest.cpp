// The data directory one copy of the program claims: private to the player, and one copy at a time.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/backend/sdl/WindowState.h"
#include "host/app/DataDir.h"
#include "host/desktop/DeviceServices.h"
#include "host/desktop/EmbeddedService.h"
#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

TEST(DataDir, IsMadePrivateAndTightensWhatAnEarlierVersionLeftOpen) {
    ProgramRun run;
    const fs::path data = run.path("data");
    ASSERT_EQ(run.run("frames 1\nquit\n"), 0) << run.read("stderr");
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(data / "zorbolt.db"), 0600u);

    fs::permissions(data, fs::perms(0755));
    fs::permissions(data / "zorbolt.db", fs::perms(0644));
    std::ofstream(data / "zorbolt.conf") << "# mine\n";
    fs::permissions(data / "zorbolt.conf", fs::perms(0664));
    ASSERT_EQ(run.run("frames 1\nquit\n"), 0) << run.read("stderr");
    EXPECT_EQ(modeOf(data), 0700u);
    EXPECT_EQ(modeOf(data / "zorbolt.db"), 0600u);
    EXPECT_EQ(modeOf(data / "zorbolt.conf"), 0600u);
}

// What the program itself makes in the folder later: the window's state, the game's files
// directory and the built-in service's mail outbox (mails that hold a new password).
TEST(DataDir, WhatTheProgramMakesInItIsPrivateToo) {
    ProgramRun run;
    const fs::path data = run.path("data");
    fs::create_directories(data);
    engine::WindowOptions state;
    state.x = 10;
    state.y = 20;
    ASSERT_TRUE(engine::saveWindowState((data / "window.txt").string(), state));
    EXPECT_EQ(modeOf(data / "window.txt"), 0600u);

    fs::create_directories(data / "files");
    fs::permissions(data / "files", fs::perms(0755));  // as an earlier version made it
    EXPECT_EQ(host::filesDirectory(data), (data / "files/").string());
    EXPECT_EQ(modeOf(data / "files"), 0700u);

    std::string error;
    auto service = host::EmbeddedService::start(data / "service", error);
    ASSERT_NE(service, nullptr) << error;
    EXPECT_EQ(modeOf(data / "service"), 0700u);
    EXPECT_EQ(modeOf(data / "service" / "outbox"), 0700u);
}

TEST(DataDir, OneCopyAtATime) {
    ProgramRun run;
    std::string error;
    const auto first = host::DataDir::claim(run.path("data"), error);
    ASSERT_TRUE(first) << error;
    EXPECT_FALSE(host::DataDir::claim(run.path("data"), error));
    EXPECT_EQ(error, "another copy of Zorbolt is using the data directory " + run.path("data"));

    // A second program on the same data stops before it touches anything.
    EXPECT_EQ(run.run("frames 1\nstore @/s.json\n"), 1);
    EXPECT_NE(run.read("stderr").find("zorbolt: another copy of Zorbolt is using the data directory"), std::string::npos)
        << run.read("stderr");
    EXPECT_FALSE(fs::exists(run.path("s.json")));
    EXPECT_FALSE(fs::exists(fs::path(run.path("data")) / "zorbolt.db"));
}

TEST(DataDir, IsFreeAgainOnceTheCopyHoldingItEnds) {
    ProgramRun run;
    std::string error;
    { const auto held = host::DataDir::claim(run.path("data"), error); }
    EXPECT_TRUE(host::DataDir::claim(run.path("data"), error)) << error;
    EXPECT_EQ(run.run("frames 1\nquit\n"), 0) << run.read("stderr");
}

TEST(DataDir, AStoreThatCannotBeWrittenIsToldOnScreen) {
    ProgramRun run;
    fs::create_directories(fs::path(run.path("data")) / "zorbolt.db");  // no file can take its place
    ASSERT_EQ(run.run("wait 2\ndump @/d.json\n", "--seed 7 --consent 0"), 0) << run.read("stderr");
    EXPECT_NE(run.read("d.json").find(R"("text":"Your progress cannot be saved!")"), std::string::npos);
}

}  // namespace
