// The desktop program run headless on scripts: exit statuses, and the formats of the dump,
// the store dump, the journal and the screenshot that outside checks rely on.
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>

#include <fstream>

#include "support/DumpQuery.h"
#include "support/ProgramRun.h"

namespace {

TEST(Program, BadScriptLineExitsTwoWithFileLineAndReason) {
    ProgramRun run;
    EXPECT_EQ(run.run("frames 1\ntap 10\n"), 2);
    EXPECT_NE(run.read("stderr").find("script.txt:2: tap needs two numbers X Y"), std::string::npos)
        << run.read("stderr");
    // Nothing ran: no data directory was even made.
    EXPECT_FALSE(std::filesystem::exists(run.path("data")));
}

TEST(Program, BadCommandLineExitsTwo) {
    ProgramRun run;
    EXPECT_EQ(run.run("quit\n", "--bridge phone"), 2);
    EXPECT_NE(run.read("stderr").find("--bridge must be desktop, record or none"), std::string::npos);
}

// With no script nothing ends a headless run but the game; the program says so at once.
TEST(Program, HeadlessWithoutAScriptSaysItRunsUntilInterrupted) {
    ProgramRun run;
    const std::string command = "timeout -s INT 3 '" + std::string(ZORBOLT_PROGRAM) + "' --headless --consent 0 --data-dir '" +
                                run.path("data") + "' 2>'" + run.path("stderr") + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 124) << status;  // still running when interrupted
    EXPECT_NE(run.read("stderr").find("running until interrupted"), std::string::npos) << run.read("stderr");
}

// Ctrl+C ends such a run as the game's own end does: exit 0, the store closed with what it holds.
TEST(Program, HeadlessCtrlCEndsTheRunCleanly) {
    ProgramRun run;
    const std::string command = "timeout --preserve-status -s INT 3 '" + std::string(ZORBOLT_PROGRAM) +
                                "' --headless --consent 0 --data-dir '" + run.path("data") + "' 2>'" + run.path("stderr") + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << run.read("stderr");
    // The next run finds the settings the interrupted one stored.
    ASSERT_EQ(run.run("store " + run.path("store.txt") + "\nquit\n"), 0) << run.read("stderr");
    EXPECT_NE(run.read("store.txt").find("\"sound\""), std::string::npos) << run.read("store.txt");
}

// With no display at all SDL would fall back to a driver that shows nothing; the player is told.
TEST(Program, NoUsableDisplaySaysSoAndExits) {
    ProgramRun run;
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 60 '" +
                                std::string(ZORBOLT_PROGRAM) + "' --data-dir '" + run.path("data") + "' 2>'" +
                                run.path("stderr") + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(run.read("stderr").find("no usable display"), std::string::npos) << run.read("stderr");
}

TEST(Program, UnusableDataDirectoryOrConfigurationExitsTwoWithTheReason) {
    ProgramRun run;
    const struct {
        std::string options;
        std::string reason;
    } cases[] = {
        {"--data-dir ''", "--data-dir needs a folder, not \"\""},
        {"--config '" + run.path("missing.conf") + "'",
         "cannot read the configuration " + run.path("missing.conf") + ": No such file or directory"},
        {"--config '" + run.dir.string() + "'", "cannot read the configuration " + run.dir.string() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run.run("quit\n", c.options), 2) << c.options;
        EXPECT_NE(run.read("stderr").find(c.reason), std::string::npos) << run.read("stderr");
        EXPECT_FALSE(std::filesystem::exists(run.path("data")));
    }
}

TEST(Program, DumpsSceneStoreAndJournal) {
    ProgramRun run;
    ASSERT_EQ(run.run("frames 3\nwait 0.5\ndump @/d.json\nstore @/s.json\njournal @/j.txt\nquit\nframes 100\n"), 0)
        << run.read("stderr");

    rapidjson::Document dump = run.json("d.json");
    ASSERT_TRUE(dump.IsObject());
    EXPECT_EQ(dump["frame"].GetInt64(), 33);
    EXPECT_NEAR(dump["time"].GetDouble(), 33.0 / 60.0, 1e-6);
    EXPECT_TRUE(dump["stack"].IsInt());
    EXPECT_TRUE(dump["transition"].IsBool());
    const auto& scene = dump["scene"];
    ASSERT_TRUE(scene.IsObject());
    for (const char* key : {"type", "tag", "x", "y", "z", "ax", "ay", "w", "h", "sx", "sy", "rot", "flipX", "visible",
                            "color", "opacity", "bbox", "actions", "children"}) {
        EXPECT_TRUE(scene.HasMember(key)) << key;
    }
    EXPECT_EQ(scene["bbox"].Size(), 4u);

    EXPECT_TRUE(run.json("s.json").IsObject());

    auto app = run.journal("j.txt", "app");
    ASSERT_FALSE(app.empty());
    EXPECT_STREQ(app[0]["op"].GetString(), "launch");
    EXPECT_TRUE(app[0].HasMember("t") && app[0].HasMember("frame"));
    EXPECT_FALSE(run.journal("j.txt", "scene").empty());
}

TEST(Program, ScreenshotIsADesignSizedPicture) {
    ProgramRun run;
    ASSERT_EQ(run.run("frames 2\nscreenshot @/shot.png\n"), 0) << run.read("stderr");
    SDL_Surface* shot = IMG_Load(run.path("shot.png").c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 800);
    EXPECT_EQ(shot->h, 1280);
    SDL_FreeSurface(shot);
}

TEST(Program, ReplyReachesTheGameAsTheEnvelopeEvent) {
    ProgramRun run;
    ASSERT_EQ(run.run("reply login {\"status\":\"success\"}\njournal @/j.txt\n"), 0) << run.read("stderr");
    auto native = run.journal("j.txt", "native");
    ASSERT_EQ(native.size(), 1u);
    EXPECT_STREQ(native[0]["method"].GetString(), "ApiHTTPResponse");
    bool envelope = false;
    for (const auto& e : run.journal("j.txt", "event")) {
        if (std::string(e["name"].GetString()) == "httpresponse" && e["payload"].IsString())
            envelope = std::string(e["payload"].GetString()) ==
                       "{\"data\":\"{\\\"status\\\":\\\"success\\\"}\",\"command\":\"login\"}";
    }
    EXPECT_TRUE(envelope);
}

TEST(Program, ALoginResultsPasswordReachesTheJournalMasked) {
    ProgramRun run;
    ASSERT_EQ(run.run("call ApiLoginResult [\"runner\",\"Pa55-w0rd\",\"42\",true]\njournal @/j.txt\nstore @/s.json\n"), 0)
        << run.read("stderr");
    EXPECT_EQ(run.read("j.txt").find("Pa55-w0rd"), std::string::npos);
    EXPECT_EQ(run.read("s.json").find("Pa55-w0rd"), std::string::npos);
    const auto native = run.journal("j.txt", "native");
    ASSERT_EQ(native.size(), 1u);
    const auto& args = native[0]["args"];
    ASSERT_TRUE(args.IsArray() && args.Size() == 4);
    EXPECT_STREQ(args[0].GetString(), "runner");
    EXPECT_STREQ(args[1].GetString(), "<secret>");
    EXPECT_STREQ(args[2].GetString(), "42");
}

TEST(Program, FailingCommandsExitOneNamingTheLine) {
    struct Case { const char* script; const char* options; const char* reason; };
    const Case cases[] = {
        {"frames 1\ncall NoSuchCallback []\n", "--seed 1", "script.txt:2:"},
        {"reply login {}\n", "--bridge none", "reply needs --bridge record"},
        {"dump /nonexistent-dir/d.json\n", "--seed 1", "cannot write /nonexistent-dir/d.json"},
        {"frames 1\nstore /dev/full\n", "--seed 1", "script.txt:2: cannot write /dev/full: No space left on device"},
        {"journal /dev/full\n", "--seed 1", "script.txt:1: cannot write /dev/full: No space left on device"},
        {"dump /dev/full\n", "--seed 1", "script.txt:1: cannot write /dev/full: No space left on device"},
        {"screenshot /dev/full\n", "--seed 1", "script.txt:1: cannot write /dev/full: No space left on device"},
    };
    for (const Case& c : cases) {
        ProgramRun run;
        EXPECT_EQ(run.run(c.script, c.options), 1) << c.script;
        EXPECT_NE(run.read("stderr").find(c.reason), std::string::npos) << run.read("stderr");
    }
}

// libcurl, SDL2_mixer and OpenSSL (with the libraries they pull in) are opened on first use: a
// call to any of them that bypasses its lazy stand-in would load it at start-up, which the
// dynamic loader's own report shows. libpq is not in the game at all: its embedded service keeps
// SQLite.
TEST(Program, AHeadlessStartLoadsNeitherTheNetworkNorTheSoundNorTheCryptoNorTheDatabaseClientLibrary) {
    ProgramRun run;
    ASSERT_EQ(run.runThrough("env LD_DEBUG=files LD_DEBUG_OUTPUT='" + run.path("loader") + "'", "frames 5\n",
                             "--bridge record --seed 1"),
              0)
        << run.read("stderr");
    std::string loaded;
    for (const auto& entry : std::filesystem::directory_iterator(run.dir))
        if (entry.path().filename().string().starts_with("loader.")) loaded += run.read(entry.path().filename().string());
    ASSERT_NE(loaded.find("file=libSDL2-2.0.so"), std::string::npos) << "the loader reported nothing";
    EXPECT_EQ(loaded.find("file=libcurl"), std::string::npos);
    EXPECT_EQ(loaded.find("file=libSDL2_mixer"), std::string::npos);
    EXPECT_EQ(loaded.find("file=libpq"), std::string::npos);
    EXPECT_EQ(loaded.find("file=libcrypto"), std::string::npos);
    EXPECT_EQ(loaded.find("file=libssl"), std::string::npos);
}

TEST(Program, SameSeedSameDump) {
    const std::string script = "wait 3\ntap 400 640\nwait 2\ndump @/d.json\n";
    ProgramRun a, b;
    ASSERT_EQ(a.run(script, "--seed 11"), 0);
    ASSERT_EQ(b.run(script, "--seed 11"), 0);
    EXPECT_EQ(a.read("d.json"), b.read("d.json"));
}

}  // namespace

// The desktop opens the social page only when one is configured; without one the menu leaves
// the social button out rather than show a button that does nothing.
TEST(Program, TheMenuShowsTheSocialButtonOnlyWithASocialPage) {
    for (const bool withPage : {false, true}) {
        SCOPED_TRACE(withPage ? "with link.social" : "without link.social");
        ProgramRun run;
        std::ofstream(run.path("links.conf")) << (withPage ? "link.social = https://social.example/zorbolt\n" : "");
        ASSERT_EQ(run.run("frames 1\ntap 770 1248\nframes 70\ndump @/menu.json\nquit\n",
                          "--bridge desktop --seed 5 --consent 0 --config " + run.path("links.conf")),
                  0)
            << run.read("stderr");
        const rapidjson::Document menu = run.json("menu.json");
        EXPECT_EQ(dumpq::withImage(menu["scene"], "4.png") != nullptr, withPage);
        EXPECT_NE(dumpq::withImage(menu["scene"], "1.png"), nullptr);
    }
}
