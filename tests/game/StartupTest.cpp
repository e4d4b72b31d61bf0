// Start-up: the app-init hook and the delegate's owner, the launch steps with the rules for
// the first scene, background and foreground, and the delegate's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/Audio.h"
#include "engine/platform/Files.h"
#include "engine/platform/Jni.h"
#include "game/ShellFixture.h"
#include "game/promotion/CrossAds.h"
#include "game/shell/AppDelegate.h"
#include "game/shell/AppInit.h"
#include "game/shell/SplashScene.h"
#include "game/scores/LeaderboardScene.h"

namespace {

// Takes the application through its life: zorbolt_app_init makes the delegate, launch() prepares
// the engine and runs the first scene, the background and foreground calls pause and resume it,
// and zorbolt_app_shutdown ends it. The first scene is the promotion only if adverts are
// supported, all four of its pictures are found and the consent text is not exactly "0"; otherwise
// it is the splash. Consent is asked for last, so the tests also check that no question goes out
// when an earlier condition has already decided. Results are read from the engine's singletons and
// the journal.
class StartupTest : public ShellFixture {
protected:
    // Shutting down must also work when a test has already done it or never made a delegate. The
    // leaderboard client is static and exists only if a splash was entered, hence the null check.
    void TearDown() override {
        zorbolt_app_shutdown();
        if (SplashScene::leaderboard != nullptr) SplashScene::leaderboard->release();
        SplashScene::leaderboard = nullptr;
        ShellFixture::TearDown();
    }

    void putPromotionPictures() const {
        for (const char* name : {"crossad1.png", "crossad2.png", "crossad3.png", "crossad4.png"}) putPicture(name);
    }

    // The scene is only built and looked at, not run, so the choice can be tested without a
    // launch.
    static std::string firstLayer(bool adSupported) {
        const engine::Scene* scene = AppDelegate::firstScene(adSupported);
        return scene->children().empty() ? "" : scene->children().front()->typeName();
    }

    static std::vector<std::string> audioOps() {
        std::vector<std::string> ops;
        for (const std::string& line : journalLines("audio")) {
            // Cuts the value out of the journal line as text: the 6 skips the characters of "op":"
            // and the copy ends at the next quote, so "op":"end" gives end.
            const auto at = line.find("\"op\":\"") + 6;
            ops.push_back(line.substr(at, line.find('"', at) - at));
        }
        return ops;
    }
};

TEST_F(StartupTest, ConsentDecidesBetweenPromotionAndSplash) {
    struct Case {
        const char* consent;
        const char* layer;
    };
    // Consent is compared as exact text and not as a number: "00" and a "0" with a blank beside it
    // lead to the promotion, as the empty text does.
    const Case cases[] = {{"0", "SplashScene"}, {"00", "CrossAds"}, {"1", "CrossAds"}, {" 0", "CrossAds"},
                          {"", "CrossAds"},     {"0 ", "CrossAds"}};
    // With a picture missing every case would end in the splash, whatever the consent.
    putPromotionPictures();
    useFilesDir();
    for (const Case& c : cases) {
        installJavaPart(c.consent);
        EXPECT_EQ(firstLayer(true), c.layer) << "consent \"" << c.consent << '"';
    }
}

TEST_F(StartupTest, WithoutAdvertsTheSplashComesWithoutAsking) {
    // The pictures are in place and the Java part would answer "1", so the missing advert support
    // is the only reason left for the splash.
    putPromotionPictures();
    useFilesDir();
    EXPECT_EQ(firstLayer(false), "SplashScene");
    EXPECT_TRUE(javaCalls("QueryConsent").empty());
}

TEST_F(StartupTest, AnyMissingPromotionPictureMeansSplashWithoutAsking) {
    engine::Files::instance().setSearchPaths({filesDir().string() + "/"});  // not the packaged ones
    for (int missing = 1; missing <= 4; ++missing) {
        // The folder is emptied each round, or the picture left out now would still be there from
        // the round before.
        std::filesystem::remove_all(filesDir());
        for (int i = 1; i <= 4; ++i)
            if (i != missing) putPicture("crossad" + std::to_string(i) + ".png");
        EXPECT_FALSE(CrossAds::isAdready()) << "crossad" << missing << ".png missing";
        EXPECT_EQ(firstLayer(true), "SplashScene");
    }
    // The journal covers all four rounds, so this one check holds for each missing picture.
    EXPECT_TRUE(javaCalls("QueryConsent").empty());
}

TEST_F(StartupTest, AppInitLogsAndKeepsOneDelegate) {
    zorbolt_app_init(nullptr);
    AppDelegate* first = appDelegate();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine::Application::instance(), first);
    EXPECT_EQ(logTexts("main").size(), 1u);
    EXPECT_NE(journalLines("log").front().find("\"prio\":3"), std::string::npos);

    // Cleared so that the audio entries below belong to the second init alone.
    engine::Journal::instance().clear();
    zorbolt_app_init(nullptr);
    // The new delegate is not compared with the first pointer, since a freed address may be used
    // again; the single "end" entry is what shows that the earlier one was destroyed.
    EXPECT_NE(appDelegate(), nullptr);
    EXPECT_EQ(engine::Application::instance(), appDelegate());
    EXPECT_EQ(audioOps(), std::vector<std::string>{"end"});  // the earlier delegate is gone

    engine::Journal::instance().clear();
    zorbolt_app_shutdown();
    EXPECT_EQ(appDelegate(), nullptr);
    EXPECT_EQ(engine::Application::instance(), nullptr);
    EXPECT_EQ(audioOps(), std::vector<std::string>{"end"});
}

TEST_F(StartupTest, AppInitKeepsTheJavaVmOfItsEnvironmentWhenNoneIsKept) {
    JNIEnv* env = part_->vm().env();
    // The pointer is kept before the engine's copy is cleared. The init must find the same VM
    // again through env, which also leaves the engine as the other tests expect it.
    JavaVM* vm = engine::Jni::vm();
    engine::Jni::setVM(nullptr);
    zorbolt_app_init(env);
    EXPECT_EQ(engine::Jni::vm(), vm);
}

TEST_F(StartupTest, DelegateAsksForTheDrawingSurface) {
    zorbolt_app_init(nullptr);
    // The attributes are available as soon as the delegate exists, before any launch.
    const engine::GLContextAttrs attrs = appDelegate()->glContextAttrs();
    EXPECT_EQ(std::vector<int>({attrs.red, attrs.green, attrs.blue, attrs.alpha, attrs.depth, attrs.stencil}),
              std::vector<int>({8, 8, 8, 8, 24, 8}));
    EXPECT_FALSE(attrs.multisampling);
}

TEST_F(StartupTest, LaunchSetsUpTheViewPathsAndFrameRateAndRunsTheFirstScene) {
    engine::Director& director = engine::Director::instance();
    // The view is taken away and the interval set to an odd value, so that what is found after the
    // launch can only have been set by it.
    director.setView(nullptr);
    director.setAnimationInterval(0.5);
    zorbolt_app_init(nullptr);
    ASSERT_TRUE(appDelegate()->launch());

    ASSERT_NE(director.view(), nullptr);
    EXPECT_EQ(director.view()->name(), "My Game");
    EXPECT_EQ(director.view()->frameSize(), engine::Size(800, 1280));
    EXPECT_EQ(director.designSize(), engine::Size(800, 1280));
    EXPECT_EQ(director.view()->resolutionPolicy(), engine::ResolutionPolicy::ExactFit);
    EXPECT_EQ(engine::Files::instance().searchPaths(),
              (std::vector<std::string>{filesDir().string() + "/", "ads1", "gfx", "fonts"}));
    EXPECT_DOUBLE_EQ(director.animationInterval(), 1.0 / 60);
    const std::vector<std::string> scenes = journalLines("scene");
    // Exactly one entry, a "run": the launch starts its scene directly and replaces none.
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_NE(scenes[0].find("\"op\":\"run\""), std::string::npos);
}

TEST_F(StartupTest, LaunchKeepsAViewThePlatformMadeAndStretchesTheDesignOverIt) {
    // The view must be there before launch(), which makes its own only when it finds none.
    engine::Director::instance().setView(engine::View::create("platform", {1080, 1920}));
    putPromotionPictures();
    zorbolt_app_init(nullptr);
    appDelegate()->launch();
    frames(1);
    EXPECT_EQ(engine::Director::instance().view()->name(), "platform");
    EXPECT_EQ(engine::Director::instance().view()->frameSize(), engine::Size(1080, 1920));
    // The design size stays the same on a larger surface; the picture is stretched by 1080 / 800 =
    // 1.35 across and 1920 / 1280 = 1.5 down.
    EXPECT_EQ(engine::Director::instance().visibleSize(), engine::Size(800, 1280));
    EXPECT_EQ(runningLayer(), "CrossAds");  // the pictures in the files directory are found
}

// No consent text at all is not "0": the packaged promotion pictures are shown.
TEST_F(StartupTest, WithoutAJavaPartLaunchStillSetsEveryPathAndShowsThePromotion) {
    part_->installNone();
    zorbolt_app_init(nullptr);
    appDelegate()->launch();
    frames(1);
    // Without a Java part there is no files directory to name, but its place at the front stays
    // and the packaged paths keep their order.
    EXPECT_EQ(engine::Files::instance().searchPaths(), (std::vector<std::string>{"", "ads1", "gfx", "fonts"}));
    EXPECT_EQ(runningLayer(), "CrossAds");
}

TEST_F(StartupTest, BackgroundPausesMusicAndEffectsForegroundResumesMusicOnly) {
    zorbolt_app_init(nullptr);
    appDelegate()->launch();
    frames(1);
    // Drops whatever the launch and the first scene did to the audio, so that the lists below hold
    // only the effect of each call.
    engine::Journal::instance().clear();

    appDelegate()->enterBackground();
    EXPECT_FALSE(engine::Director::instance().isAnimating());
    EXPECT_EQ(audioOps(), (std::vector<std::string>{"pauseMusic", "pauseEffects"}));

    engine::Journal::instance().clear();
    appDelegate()->enterForeground();
    EXPECT_TRUE(engine::Director::instance().isAnimating());
    // The whole list is compared, so a "resumeEffects" beside the music would fail here.
    EXPECT_EQ(audioOps(), std::vector<std::string>{"resumeMusic"});
}

}  // namespace
