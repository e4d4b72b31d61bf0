// The splash scene: its picture and animation, the volumes, the silent device-key client and
// the menu one second later (not counting time in the background).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/actions/Animate.h"
#include "engine/platform/Audio.h"
#include "engine/platform/SettingsStore.h"
#include "game/ShellFixture.h"
#include "game/scores/LeaderboardScene.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/AppInit.h"
#include "game/shell/DebugLog.h"
#include "game/shell/SplashScene.h"
#include "game/shell/gameData.h"

namespace {

// Runs the splash scene frame by frame in the headless engine and checks what it leaves in the
// node tree, the journal, the player record and the settings store. On entry the splash asks for a
// device key if none is stored; the tests then play the server by handing replies to the Java
// part. A good key is stored and followed by one backup request. The client that listens is kept
// in the static SplashScene::leaderboard and so outlives its scene, which is why the fixture
// releases it after each test.
constexpr const char* kDevkeyRequest = R"(["/Score.svc/Rest/devid","{\"game\":\"zorbo\"}","devkey"])";

class SplashTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        useFilesDir();
        putPicture("loading1.png");
    }
    // Statics survive from one test to the next, so the delegate, the reference held in
    // leaderboard and UIType, which the splash sets to 3, are all put back here. This comes before
    // the base class takes down the engine they belong to.
    void TearDown() override {
        zorbolt_app_shutdown();
        if (SplashScene::leaderboard != nullptr) SplashScene::leaderboard->release();
        SplashScene::leaderboard = nullptr;
        LeaderboardScene::UIType = 0;
        ShellFixture::TearDown();
    }

    // The splash as the first scene, entered by one frame.
    SplashScene* runSplash() {
        // The frame that enters the scene is used up here, so the frame counts in the tests start
        // after it.
        engine::Director::instance().runWithScene(SplashScene::scene());
        frames(1);
        return dynamic_cast<SplashScene*>(engine::Director::instance().runningScene()->children().front());
    }

    // A failed ASSERT_TRUE leaves only this helper; the calling test goes on after it.
    void reply(const std::string& tag, const std::string& body) {
        std::string error;
        ASSERT_TRUE(part_->reply(tag, body, error)) << error;
    }

    // The animation changes the sprite's picture, so it is found by the prefix "loading" and not
    // by a full name. The background's name starts the same way and has to be left out.
    static engine::Sprite* loadingSprite(SplashScene* splash) {
        for (engine::Node* child : splash->children())
            if (auto* sprite = dynamic_cast<engine::Sprite*>(child); sprite && sprite->image().starts_with("loading"))
                if (sprite->image() != "loadingbg.png") return sprite;
        return nullptr;
    }
};

TEST_F(SplashTest, ShowsItsPicturesAndSetsTheVolumes) {
    gameData::getData()->fMusicVolume = 0.8f;  // what the options slider shows
    SplashScene* splash = runSplash();
    ASSERT_NE(splash, nullptr);
    ASSERT_EQ(splash->childCount(), 2u);
    const auto* background = dynamic_cast<engine::Sprite*>(splash->children()[0]);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->image(), "loadingbg.png");
    engine::Sprite* loading = loadingSprite(splash);
    ASSERT_NE(loading, nullptr);
    // Top-left corner at (800 / 2 - 139, 865) for a 100 × 50 picture.
    EXPECT_EQ(loading->position(), engine::Vec2(261 + 50, 1280 - 865 - 25));
    // The effects are expected at full volume, while the music takes the 0.8 set in the record
    // before the splash ran.
    EXPECT_FLOAT_EQ(engine::Audio::instance().effectsVolume(), 1.0f);
    EXPECT_FLOAT_EQ(engine::Audio::instance().musicVolume(), 0.8f);
}

TEST_F(SplashTest, LoadingAnimationCyclesEvery1point3Seconds) {
    SplashScene* splash = runSplash();
    // Without this the menu would replace the splash after 60 frames, and the loop below would go
    // on reading a sprite of a scene that is gone.
    splash->unschedule("changeMainScene");  // to watch more than one cycle
    engine::Sprite* loading = loadingSprite(splash);
    ASSERT_NE(loading, nullptr);
    // (frame, picture) at every change: 0.325 s a picture, the first one back after 1.3 s (78 frames).
    std::vector<std::pair<int, std::string>> changes;
    // The picture is noted before each step, so entry 0 is what runSplash() left on the screen.
    for (int frame = 0; frame <= 160; ++frame) {
        if (changes.empty() || changes.back().second != loading->image()) changes.emplace_back(frame, loading->image());
        frames(1);
    }
    // At 60 frames a second a picture lasts 0.325 × 60 = 19.5 frames. The changes fall due at
    // 19.5, 39, 58.5 and 78 and show in the next whole frame: 20, 39, 59 and 78.
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "loading1.png"},  {20, "loading2.png"},  {39, "loading3.png"},  {59, "loading4.png"},  {78, "loading1.png"},
        {98, "loading2.png"}, {117, "loading3.png"}, {137, "loading4.png"}, {156, "loading1.png"}};
    EXPECT_EQ(changes, expected);
}

TEST_F(SplashTest, MenuFollowsOneSecondAfterInit) {
    runSplash();
    // 59 frames are still short of the second; the 60th completes it and brings the menu.
    frames(59);
    EXPECT_EQ(runningLayer(), "SplashScene");
    frames(1);
    EXPECT_EQ(runningLayer(), "menuscene");
    const std::vector<std::string> scenes = journalLines("scene");
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_NE(scenes[1].find(R"("op":"replace","layer":"menuscene","transition":null)"), std::string::npos);
}

TEST_F(SplashTest, TimeInTheBackgroundDoesNotCount) {
    // The scene is run directly and not by launch(); the delegate is made only to pass on the
    // background and foreground calls.
    zorbolt_app_init(nullptr);
    runSplash();
    frames(30);
    appDelegate()->enterBackground();
    // Ten seconds' worth of frames must add nothing: 30 before and 29 after make 59, and one more
    // reaches the 60 of an uninterrupted splash.
    frames(600);
    appDelegate()->enterForeground();
    frames(29);
    EXPECT_EQ(runningLayer(), "SplashScene");
    frames(1);
    EXPECT_EQ(runningLayer(), "menuscene");
}

TEST_F(SplashTest, AsksForADeviceKeyWhenNoneIsStored) {
    runSplash();
    EXPECT_EQ(javaCalls("ExecuteRequest"), std::vector<std::string>{kDevkeyRequest});
    EXPECT_EQ(LeaderboardScene::UIType, 3);
    ASSERT_NE(SplashScene::leaderboard, nullptr);
    EXPECT_TRUE(SplashScene::leaderboard->bSilent);
    EXPECT_EQ(SplashScene::leaderboard->childCount(), 0u);  // the silent client builds no screen
}

TEST_F(SplashTest, SendsNothingWhenADeviceKeyIsStored) {
    // This has to be stored before runSplash(), because the splash decides on entry whether to
    // ask.
    engine::SettingsStore::instance().setString("devid", "D-7");
    runSplash();
    // Running past the change to the menu at frame 60 also catches a request sent late.
    frames(70);
    EXPECT_TRUE(javaCalls("ExecuteRequest").empty());
    ASSERT_NE(SplashScene::leaderboard, nullptr);  // kept all the same
    EXPECT_FALSE(SplashScene::leaderboard->bSilent);
}

TEST_F(SplashTest, StoresTheDeviceKeyThenPostsTheProfileOnceWithEmptyData) {
    engine::SettingsStore::instance().setString("name", "Ann");
    engine::SettingsStore::instance().setString("city", "Oslo");
    engine::SettingsStore::instance().setString("country", "NO");
    engine::SettingsStore::instance().setFloat("nBestScore", 1500);
    runSplash();
    reply("devkey", R"({"status":"success","devid":"D-42"})");

    EXPECT_EQ(gameData::getData()->devid, "D-42");
    EXPECT_EQ(engine::SettingsStore::instance().getString("devid", ""), "D-42");
    const std::vector<std::string> requests = javaCalls("ExecuteRequest");
    ASSERT_EQ(requests.size(), 2u);
    // The second argument is JSON text inside a JSON array, hence the escaped quotes. It carries
    // the key that has just arrived, and the best score as the float 1500.0.
    EXPECT_EQ(requests[1], R"(["/Score.svc/Rest/backup",)"
                           R"("{\"game\":\"zorbo\",\"did\":\"D-42\",\"name\":\"Ann\",\"city\":\"Oslo\",)"
                           R"(\"cont\":\"NO\",\"data\":\"\",\"scr\":1500.0}","backup"])");
    const std::vector<std::string> logged = logTexts(kDebugLogTag);
    EXPECT_NE(std::find(logged.begin(), logged.end(), "devkey: D-42"), logged.end());

    // The client has stopped listening: neither its own backup reply nor a second key changes anything.
    reply("backup", R"({"status":"success"})");
    reply("devkey", R"({"status":"success","devid":"D-43"})");
    EXPECT_EQ(gameData::getData()->devid, "D-42");
    EXPECT_EQ(javaCalls("ExecuteRequest").size(), 2u);
}

TEST_F(SplashTest, RepliesThatAreNotAGoodDeviceKeyChangeNothing) {
    struct Case {
        const char* tag;
        const char* body;
        // Whether a good key that comes after this reply is still accepted. A devkey reply with
        // any content ends the listening, even a failed one; an empty reply or one with another
        // tag does not.
        bool stillListening;
    };
    const Case cases[] = {
        {"devkey", R"({"status":"Success","devid":"X"})", false},  // other capitals fail
        {"devkey", R"({"status":"error","error":"no"})", false},
        {"devkey", "not json", false},
        {"devkey", "", true},  // no reply data: nothing at all, silently
        {"login", R"({"status":"success","devid":"X"})", true},
        {"backup", R"({"status":"success"})", true},
    };
    for (const Case& c : cases) {
        restart();
        runSplash();
        reply(c.tag, c.body);
        EXPECT_EQ(gameData::getData()->devid, "") << c.tag << " " << c.body;
        // The single request is the one sent on entry; a second would be a backup sent without a
        // good key.
        EXPECT_EQ(javaCalls("ExecuteRequest").size(), 1u) << c.tag << " " << c.body;
        reply("devkey", R"({"status":"success","devid":"LATER"})");
        EXPECT_EQ(gameData::getData()->devid, c.stillListening ? "LATER" : "") << c.tag << " " << c.body;
        // The next case expects an empty key after its own reply, so a "LATER" left in the record
        // would make it fail.
        gameData::getData()->devid.clear();
    }
}

TEST_F(SplashTest, ALaterSplashTakesOverTheSilentClient) {
    runSplash();
    engine::Director::instance().replaceScene(SplashScene::scene());
    frames(1);
    EXPECT_EQ(javaCalls("ExecuteRequest").size(), 2u);  // both asked
    reply("devkey", R"({"status":"success","devid":"D-1"})");
    // Two key requests and one backup make 3. A count of 4 would mean that the first splash's
    // client had answered the key as well.
    EXPECT_EQ(javaCalls("ExecuteRequest").size(), 3u);  // but one backup follows
}

}  // namespace
