// The whole game driven through the desktop program (`zorbolt --headless --bridge record`) on
// scripts: launch, cross-promotion, splash, menu, a run with a life taken, lost and given back,
// game over, again, pause, a second game over, the menu again, options, help, the more-games
// list and the end, checked on dumps, the store and the journal at every step. Also the launch
// without consent, background time, repeatability, the demo player's record, and window runs.
//
// The taps are worked out once from dumps of a run with seed 5 and written down here; every tap
// on a button is preceded by a dump, and ButtonsUnderEveryTap fails naming the tap when a layout
// has moved so that the point no longer reaches that button.
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/DumpQuery.h"
#include "support/ProgramRun.h"

namespace {

using dumpq::field;
using dumpq::Node;

// A script written in frames counted from launch, remembering for every button tap the
// dump taken just before it and the picture of the button it means to hit.
class FlowScript {
public:
    struct Aim {
        std::string dump;
        float x, y;
        std::string image;
    };

    // Runs frames up to the given frame number (the dumps' "frame").
    FlowScript& at(long long frame) {
        if (frame > now_) text_ << "frames " << frame - now_ << "\n";
        now_ = std::max(now_, frame);
        return *this;
    }
    FlowScript& dump(const std::string& name) { return line("dump @/" + name + ".json"); }
    FlowScript& store(const std::string& name) { return line("store @/" + name + ".json"); }
    FlowScript& tapButton(const std::string& name, float x, float y, const std::string& image) {
        aims_.push_back({name, x, y, image});
        dump(name);
        text_ << "tap " << x << " " << y << "\n";
        return *this;
    }
    // A tap in the middle of the shaft, where the game scene has no button: a leap.
    FlowScript& leap() { return line("tap 400 760"); }
    FlowScript& line(const std::string& command) {
        text_ << command << "\n";
        return *this;
    }

    std::string text() const { return text_.str(); }
    const std::vector<Aim>& aims() const { return aims_; }

private:
    std::ostringstream text_;
    std::vector<Aim> aims_;
    long long now_ = 0;
};

// Frames of the whole flow (seed 5) at which the script acts and the tests look.
constexpr long long kPlayTap = 67;
constexpr long long kFirstOver = 2629;   // the first game-over dialog is up
constexpr long long kSecondOver = 3100;  // and the second
constexpr long long kMenuTap = kSecondOver + 2;
constexpr long long kOptionsTap = kMenuTap + 40;
constexpr long long kHelpTap = kOptionsTap + 4;
constexpr long long kExitTap = kHelpTap + 4;

// Launch with consent "1" to the end through the more-games list's exit button. With seed 5
// and no leap the runner on the left wall takes an extra life at about frame 1050 and the blade
// after it would end the run; the leap right at 1062 dodges that blade, the leap back at 1249
// meets a hut on the left wall, which costs the life, and the respawned runner stands on the
// right wall until a blade ends the run. In the second run a leap at 2990 meets a blade at once.
// The back key goes down on both game-over dialogs and on the options dialog, where it must do
// nothing, and on the help screen, where it does nothing either.
FlowScript wholeFlow() {
    FlowScript s;
    s.at(1).dump("promo").tapButton("promo-close", 770, 1248, "adclose1.png");
    s.at(2).dump("splash");
    s.at(60).dump("splash-late");
    s.at(63).dump("menu");
    s.at(kPlayTap).tapButton("menu-play", 400, 600, "play.png");
    s.at(kPlayTap + 1).dump("fade");
    s.at(103).dump("game");
    s.at(1062).dump("life-taken").leap();
    s.at(1249).dump("right-wall").leap();
    s.at(1300).dump("back-left");
    s.at(1360).dump("hut-hit");
    s.at(1440).dump("respawned");
    s.at(kFirstOver).dump("over1").store("over1-store").line("key back");
    s.tapButton("over1-again", 309, 496, "again.png");
    s.tapButton("over1-again-advert", 309, 496, "again.png");
    s.dump("restarted");
    s.at(kFirstOver + 60).line("key back");
    s.at(kFirstOver + 61).tapButton("paused", 409, 596, "play.png");
    s.at(kFirstOver + 62).dump("resumed");
    s.at(2990).leap();
    s.at(kSecondOver).store("over2-store").line("key back").tapButton("over2", 336, 291, "2.png");
    s.at(kSecondOver + 1).tapButton("over2-help", 730, 1210, "close.png");
    s.at(kMenuTap).tapButton("over2-again-shown", 311, 399, "menu.png");
    s.at(kMenuTap + 1).dump("slide");
    s.at(kOptionsTap).tapButton("menu2", 400, 460, "option.png");
    s.at(kOptionsTap + 1).line("key back").tapButton("options", 521, 871, "gui/chekboxnonfocus.png");
    s.at(kOptionsTap + 2).store("sound-off").tapButton("options-sound-off", 521, 871, "gui/chekbox.png");
    s.at(kOptionsTap + 3).store("sound-on").tapButton("options-sound-on", 401, 364, "exit.png");
    s.at(kHelpTap).tapButton("options-closed", 335, 295, "2.png");
    s.at(kHelpTap + 1).line("key back");
    s.at(kHelpTap + 2).tapButton("help", 730, 1210, "close.png");
    s.at(kHelpTap + 3).dump("menu3").line("key back");
    s.at(kExitTap).tapButton("games", 698, 1215, "leaderboard/btexit.png");
    // The end takes effect at the next frame: the journal still sees the scene stack's last word.
    s.line("journal @/journal.txt").store("end-store");
    s.at(kExitTap + 2).dump("after-end");
    return s;
}

// "what @frame", as calls() writes it.
std::string on(long long frame, const std::string& what) { return what + " @" + std::to_string(frame); }

// The game layer's head-up display: the height (the red label) and the spare lives.
std::string hudText(const Node& game, bool height) {
    if (!game.HasMember("children")) return "?";
    for (const Node& child : game["children"].GetArray()) {
        if (dumpq::type(child) != "Label") continue;
        const bool red = child["color"][0].GetInt() == 255 && child["color"][1].GetInt() == 0;
        if (red == height) return dumpq::text(child);
    }
    return "?";
}

// The runner: the game layer's sprite showing a running, leaping or dying picture.
const Node* runnerOf(const Node& game) {
    if (!game.HasMember("children")) return nullptr;
    for (const Node& child : game["children"].GetArray()) {
        const std::string image = dumpq::image(child);
        if (image.starts_with("Run_") || image.starts_with("flip") || image.starts_with("die_")) return &child;
    }
    return nullptr;
}

// The texts of a dialog's labels in drawing order (on the game-over dialog: height, best, total).
std::vector<std::string> labelsOf(const Node& dialog) {
    std::vector<std::string> texts;
    for (const Node* label : dumpq::findAll(dialog, [](const Node& n) { return dumpq::type(n) == "Label"; }))
        texts.push_back(dumpq::text(*label));
    return texts;
}

// A Java call or scene change of the journal in brief, as "showAds (I)V 1 @62" or
// "replace menuscene @62", for readable comparisons.
std::string brief(const rapidjson::Value& line) {
    std::string s = field(line, "kind") == "scene" ? field(line, "op") : field(line, "method") + " " + field(line, "sig");
    if (!field(line, "layer").empty()) s += " " + field(line, "layer");
    if (line.HasMember("args") && line["args"].IsArray() && line["args"].Size() == 1 && line["args"][0].IsInt())
        s += " " + std::to_string(line["args"][0].GetInt());
    return on(line["frame"].GetInt64(), s);
}

// What QueryConsent answered at launch; "(not asked)" when it was not asked.
std::string consentAnswer(const ProgramRun& run, const std::string& journal) {
    for (const auto& line : run.journal(journal, "java"))
        if (field(line, "method") == "QueryConsent") return field(line, "result");
    return "(not asked)";
}

class WholeFlow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        script_ = std::make_unique<FlowScript>(wholeFlow());
        run_ = std::make_unique<ProgramRun>();
        status_ = run_->run(script_->text(), "--bridge record --seed 5");
    }
    static void TearDownTestSuite() {
        run_.reset();
        script_.reset();
    }

    void SetUp() override { ASSERT_EQ(status_, 0) << run_->read("stderr"); }

    static rapidjson::Document dump(const std::string& name) {
        rapidjson::Document d = run_->json(name + ".json");
        if (!d.IsObject() || !d.HasMember("scene")) {
            ADD_FAILURE() << "no dump " << name;
            d.Parse(R"({"frame":0,"time":0,"stack":0,"transition":false,"scene":{"type":"Scene","children":[]}})");
        }
        return d;
    }
    static const Node& game(const rapidjson::Document& d) {
        const Node* layer = dumpq::layer(d);
        EXPECT_TRUE(layer && dumpq::type(*layer) == "HelloWorld") << "not the game scene";
        static const rapidjson::Value empty(rapidjson::kObjectType);
        return layer ? *layer : empty;
    }
    // The Java calls and scene changes of frames from..to, in brief and in order.
    static std::vector<std::string> calls(long long from, long long to) {
        std::vector<std::string> out;
        for (const auto& line : run_->journalOf("journal.txt", {"java", "scene"})) {
            const long long f = line["frame"].GetInt64();
            if (f >= from && f <= to) out.push_back(brief(line));
        }
        return out;
    }
    static double stored(const std::string& storeName, const char* key) {
        const rapidjson::Document s = run_->json(storeName + ".json");
        return s.IsObject() && s.HasMember(key) && s[key].IsNumber() ? s[key].GetDouble() : -1;
    }

    static std::unique_ptr<FlowScript> script_;
    static std::unique_ptr<ProgramRun> run_;
    static int status_;
};

std::unique_ptr<FlowScript> WholeFlow::script_;
std::unique_ptr<ProgramRun> WholeFlow::run_;
int WholeFlow::status_ = -1;

TEST_F(WholeFlow, ButtonsUnderEveryTap) {
    for (const FlowScript::Aim& aim : script_->aims()) {
        const rapidjson::Document d = dump(aim.dump);
        EXPECT_EQ(dumpq::buttonAt(d["scene"], aim.x, aim.y), aim.image)
            << "the tap at (" << aim.x << ", " << aim.y << ") after dump \"" << aim.dump << "\" on "
            << dumpq::layerType(d) << " misses " << aim.image;
    }
}

TEST_F(WholeFlow, LaunchShowsTheCrossPromotionThenTheSplashThenTheMenu) {
    EXPECT_EQ(dumpq::layerType(dump("promo")), "CrossAds");
    EXPECT_EQ(dumpq::layerType(dump("splash")), "SplashScene");
    EXPECT_EQ(dumpq::layerType(dump("splash-late")), "SplashScene");
    const rapidjson::Document menu = dump("menu");
    EXPECT_EQ(dumpq::layerType(menu), "menuscene");
    EXPECT_EQ(menu["stack"].GetInt(), 1);

    const auto app = run_->journal("journal.txt", "app");
    ASSERT_FALSE(app.empty());
    EXPECT_EQ(field(app[0], "op"), "launch");
    // The splash entered at frame 2 and stays 60 frames (1.0 s); the menu asks for its banner
    // when built and for an interstitial once shown.
    EXPECT_EQ(calls(0, 62), (std::vector<std::string>{
                                "getFileDir ()Ljava/lang/String; @0", "QueryConsent ()Ljava/lang/String; @0",
                                "run CrossAds @0",
                                "ExecuteRequest (Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V @1",
                                "replace SplashScene @1", "showAds (I)V 1 @62", "replace menuscene @62",
                                "showAds ()V @62"}));
    EXPECT_EQ(consentAnswer(*run_, "journal.txt"), "1");
}

TEST_F(WholeFlow, PlayFadesIntoTheGameScene) {
    const rapidjson::Document fade = dump("fade");
    EXPECT_TRUE(fade["transition"].GetBool());
    EXPECT_EQ(calls(63, 102), (std::vector<std::string>{on(kPlayTap, "replace HelloWorld")}));
    for (const auto& line : run_->journal("journal.txt", "scene")) {
        if (line["frame"].GetInt64() != kPlayTap) continue;
        EXPECT_EQ(field(line, "transition"), "fade-tr");
        EXPECT_TRUE(line["duration"].IsNumber() && line["duration"].GetDouble() == 0.5);
    }
    const rapidjson::Document d = dump("game");
    ASSERT_FALSE(d["transition"].GetBool());
    const Node& g = game(d);
    EXPECT_EQ(hudText(g, false), "0");
    EXPECT_GT(std::stoi(hudText(g, true)), 0) << "the height counts up as the shaft moves";
    const Node* runner = runnerOf(g);
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ((*runner)["x"].GetFloat(), 143);
    EXPECT_TRUE((*runner)["flipX"].GetBool());
}

TEST_F(WholeFlow, ALifeIsTakenLostToAHutAndTheRunnerRespawns) {
    const rapidjson::Document taken = dump("life-taken");
    EXPECT_EQ(hudText(game(taken), false), "1");

    // The two leaps: to the right wall, and back to the left into a hut.
    const rapidjson::Document rightWall = dump("right-wall");
    const Node* right = runnerOf(game(rightWall));
    ASSERT_NE(right, nullptr);
    EXPECT_EQ((*right)["x"].GetFloat(), 665);
    const rapidjson::Document left = dump("back-left");
    const Node* back = runnerOf(game(left));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ((*back)["x"].GetFloat(), 135);
    EXPECT_EQ(hudText(game(left), false), "1");

    const rapidjson::Document hit = dump("hut-hit");
    const Node* dying = runnerOf(game(hit));
    ASSERT_NE(dying, nullptr);
    EXPECT_TRUE(dumpq::image(*dying).starts_with("die_")) << dumpq::image(*dying);
    EXPECT_EQ(hudText(game(hit), false), "0");
    EXPECT_EQ(dumpq::ofType(game(hit), "ExitLayer"), nullptr) << "a spare life means no game over";

    // A new runner (drawn above everything added before it) on the other wall, with 1000 off the height.
    const rapidjson::Document again = dump("respawned");
    const Node* reborn = runnerOf(game(again));
    ASSERT_NE(reborn, nullptr);
    EXPECT_TRUE(dumpq::image(*reborn).starts_with("Run_")) << dumpq::image(*reborn);
    EXPECT_GT((*reborn)["z"].GetInt(), (*dying)["z"].GetInt());
    EXPECT_EQ((*reborn)["x"].GetFloat(), 657);
    EXPECT_FALSE((*reborn)["flipX"].GetBool());
    const int before = std::stoi(hudText(game(hit), true));
    const int after = std::stoi(hudText(game(again), true));
    EXPECT_GE(after, before - 1000);
    EXPECT_LT(after, before - 900);
    EXPECT_EQ(hudText(game(again), false), "0");
}

TEST_F(WholeFlow, GameOverRecordsTheRunAndAgainRestartsAfterOneAdvert) {
    const rapidjson::Document over = dump("over1");
    const Node* dialog = dumpq::ofType(game(over), "ExitLayer");
    ASSERT_NE(dialog, nullptr) << "no game-over dialog";
    const std::string height = hudText(game(over), true);
    EXPECT_EQ(labelsOf(*dialog), (std::vector<std::string>{height, height, height}));
    EXPECT_EQ(stored("over1-store", "nBestScore"), std::stod(height));
    EXPECT_EQ(stored("over1-store", "ntotalScore"), std::stod(height));

    // The back key leaves the dialog as it is (no pause dialog over it); the first "again"
    // only asks for an interstitial and the dialog stays.
    const rapidjson::Document afterBack = dump("over1-again");
    EXPECT_EQ(dumpq::findAll(game(afterBack), [](const Node& n) { return dumpq::type(n) == "ExitLayer"; }).size(), 1u);
    EXPECT_EQ(dumpq::withImage(game(afterBack), "GamePaused.png"), nullptr);
    EXPECT_NE(dumpq::ofType(game(dump("over1-again-advert")), "ExitLayer"), nullptr);
    EXPECT_EQ(calls(kFirstOver, kFirstOver), (std::vector<std::string>{on(kFirstOver, "showAds ()V")}));

    const rapidjson::Document restarted = dump("restarted");
    EXPECT_EQ(dumpq::ofType(game(restarted), "ExitLayer"), nullptr);
    EXPECT_EQ(hudText(game(restarted), true), "0");
    EXPECT_EQ(hudText(game(restarted), false), "0");
    const Node* runner = runnerOf(game(restarted));
    ASSERT_NE(runner, nullptr);
    EXPECT_TRUE(dumpq::image(*runner).starts_with("Run_"));
}

TEST_F(WholeFlow, BackKeyPausesAndTheSecondGameOverKeepsTheBestAndAddsToTheTotal) {
    const rapidjson::Document paused = dump("paused");
    const Node* dialog = dumpq::ofType(game(paused), "ExitLayer");
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(dumpq::withImage(*dialog, "GamePaused.png"), nullptr);
    const rapidjson::Document resumed = dump("resumed");
    EXPECT_EQ(dumpq::ofType(game(resumed), "ExitLayer"), nullptr);
    EXPECT_EQ(std::stoi(hudText(game(resumed), true)), std::stoi(hudText(game(paused), true)) + 1);

    const rapidjson::Document over = dump("over2");
    const Node* gameOver = dumpq::ofType(game(over), "ExitLayer");
    ASSERT_NE(gameOver, nullptr);
    const double first = stored("over1-store", "nBestScore");
    const int second = std::stoi(hudText(game(over), true));
    ASSERT_LT(second, first) << "the second run must be the shorter one for this check";
    const auto label = [](double v) { return std::to_string(static_cast<long long>(v)); };
    EXPECT_EQ(labelsOf(*gameOver), (std::vector<std::string>{label(second), label(first), label(first + second)}));
    EXPECT_EQ(stored("over2-store", "nBestScore"), first);
    EXPECT_EQ(stored("over2-store", "ntotalScore"), first + second);
    EXPECT_EQ(stored("end-store", "ntotalScore"), first + second);
}

TEST_F(WholeFlow, HelpFromTheGameOverDialogReturnsToIt) {
    EXPECT_EQ(dumpq::layerType(dump("over2-help")), "help");
    const rapidjson::Document back = dump("over2-again-shown");
    const Node* dialog = dumpq::ofType(game(back), "ExitLayer");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labelsOf(*dialog), labelsOf(*dumpq::ofType(game(dump("over2")), "ExitLayer")));
    EXPECT_EQ(back["stack"].GetInt(), 1);
    // The back key before it did nothing.
    EXPECT_EQ(calls(kSecondOver, kMenuTap - 1),
              (std::vector<std::string>{on(kSecondOver, "showAds (I)V 0"), on(kSecondOver, "push help"),
                                        on(kSecondOver + 1, "showAds (I)V 1"), on(kSecondOver + 1, "pop HelloWorld")}));
}

TEST_F(WholeFlow, MenuButtonSlidesInANewMenu) {
    EXPECT_TRUE(dump("slide")["transition"].GetBool());
    EXPECT_EQ(dumpq::layerType(dump("menu2")), "menuscene");
    for (const auto& line : run_->journal("journal.txt", "scene")) {
        if (line["frame"].GetInt64() != kMenuTap) continue;
        EXPECT_EQ(field(line, "transition"), "slide-in-r");
        EXPECT_TRUE(line["duration"].IsNumber() && line["duration"].GetDouble() == 0.5);
    }
    // The interstitial comes once the slide (30 frames) has finished.
    EXPECT_EQ(calls(kMenuTap, kOptionsTap - 1),
              (std::vector<std::string>{on(kMenuTap, "showAds (I)V 1"), on(kMenuTap, "replace menuscene"),
                                        on(kMenuTap + 31, "showAds ()V")}));
}

TEST_F(WholeFlow, OptionsOpenOverTheMenuSwitchTheSoundAndClose) {
    const rapidjson::Document open = dump("options");
    EXPECT_EQ(dumpq::layerType(open), "menuscene");
    const Node* dialog = dumpq::ofType(open["scene"], "ExitLayer");
    ASSERT_NE(dialog, nullptr) << "no options dialog";
    EXPECT_NE(dumpq::withText(*dialog, "Sound"), nullptr);
    EXPECT_NE(dumpq::ofType(*dialog, "Slider"), nullptr);

    const rapidjson::Document off = run_->json("sound-off.json");
    const rapidjson::Document on = run_->json("sound-on.json");
    ASSERT_TRUE(off.IsObject() && on.IsObject());
    EXPECT_FALSE(off["sound"].GetBool());
    EXPECT_TRUE(on["sound"].GetBool());
    std::vector<std::string> audio;
    for (const auto& line : run_->journal("journal.txt", "audio"))
        if (line["frame"].GetInt64() > kOptionsTap && line["frame"].GetInt64() < kHelpTap) audio.push_back(field(line, "op"));
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(audio.front(), "end") << "switching the sound off shuts the audio engine down";
    EXPECT_NE(std::find(audio.begin(), audio.end(), "playMusic"), audio.end()) << "switching it on plays the music";

    EXPECT_EQ(dumpq::ofType(dump("options-closed")["scene"], "ExitLayer"), nullptr);
    // The back key while the dialog was open opened nothing, and the switches call no Java.
    EXPECT_EQ(calls(kOptionsTap, kHelpTap - 1), std::vector<std::string>{});
}

TEST_F(WholeFlow, HelpIsPushedAndPoppedAndTheBackKeyOpensTheMoreGamesListWhoseExitEnds) {
    const rapidjson::Document help = dump("help");
    EXPECT_EQ(dumpq::layerType(help), "help");
    EXPECT_EQ(help["stack"].GetInt(), 2);
    EXPECT_EQ(dumpq::layerType(dump("menu3")), "menuscene");

    const rapidjson::Document games = dump("games");
    EXPECT_EQ(dumpq::layerType(games), "GamesLayer");
    EXPECT_NE(dumpq::withText(games["scene"], "Exit Game"), nullptr);
    std::set<std::string> icons;
    for (const Node* icon : dumpq::findAll(games["scene"], [](const Node& n) {
             return dumpq::image(n).starts_with("games/") && dumpq::type(n) == "MenuItemImage";
         }))
        EXPECT_TRUE(icons.insert(dumpq::image(*icon)).second) << "shown twice: " << dumpq::image(*icon);
    EXPECT_GE(icons.size(), 9u);

    // The back key on the help screen does nothing; the menu's interstitial follows the pop;
    // the list is pushed after the banner is hidden; its exit ends the game.
    const long long close = kHelpTap + 2, back = kHelpTap + 3;
    EXPECT_EQ(calls(kHelpTap, kExitTap + 1),
              (std::vector<std::string>{on(kHelpTap, "showAds (I)V 0"), on(kHelpTap, "push help"),
                                        on(close, "showAds (I)V 1"), on(close, "pop menuscene"),
                                        on(back, "showAds ()V"), on(back, "showAds (I)V 0"),
                                        on(back, "push GamesLayer"), on(kExitTap, "end")}));
    EXPECT_FALSE(std::filesystem::exists(run_->path("after-end.json"))) << "the script ran on after the end";
}

// Every dump and store that run a wrote, byte for byte the same in run b.
void expectSameDumpsAndStores(const ProgramRun& a, const ProgramRun& b) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(a.dir)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".json")) continue;
        ++files;
        EXPECT_EQ(a.read(name), b.read(name)) << name;
    }
    EXPECT_GT(files, 30);
}

// Twice the same script and seed: every dump and store the same, byte for byte, and the
// journal the same but for the run's own directory.
TEST(Flow, SameSeedSameDumpsStoresAndJournal) {
    const FlowScript script = wholeFlow();
    ProgramRun a, b;
    ASSERT_EQ(a.run(script.text(), "--bridge record --seed 5"), 0) << a.read("stderr");
    ASSERT_EQ(b.run(script.text(), "--bridge record --seed 5"), 0) << b.read("stderr");
    expectSameDumpsAndStores(a, b);
    const auto withoutDir = [](const ProgramRun& r) {
        std::string journal = r.read("journal.txt");
        const std::string dir = r.dir.string();
        for (std::size_t at = journal.find(dir); at != std::string::npos; at = journal.find(dir, at))
            journal.replace(at, dir.size(), "@");
        return journal;
    };
    EXPECT_EQ(withoutDir(a), withoutDir(b));
}

// Consent "0": straight to the splash. Frames in the background do not run, and the splash's
// second counts only frames in the foreground.
TEST(Flow, WithoutConsentTheSplashComesFirstAndBackgroundTimeDoesNotCount) {
    ProgramRun run;
    ASSERT_EQ(run.run("frames 30\nbackground\nframes 120\ndump @/away.json\nforeground\n"
                      "wait 0.5\ndump @/splash.json\nwait 0.05\ndump @/menu.json\njournal @/j.txt\n",
                      "--bridge record --consent 0 --seed 5"),
              0)
        << run.read("stderr");
    const rapidjson::Document away = run.json("away.json");
    EXPECT_EQ(away["frame"].GetInt64(), 30);
    EXPECT_EQ(dumpq::layerType(away), "SplashScene");
    EXPECT_EQ(dumpq::layerType(run.json("splash.json")), "SplashScene");
    EXPECT_EQ(dumpq::layerType(run.json("menu.json")), "menuscene");

    const auto scenes = run.journal("j.txt", "scene");
    ASSERT_GE(scenes.size(), 2u);
    EXPECT_EQ(brief(scenes[0]), "run SplashScene @0");
    EXPECT_EQ(brief(scenes[1]), "replace menuscene @61") << "60 frames after the splash entered at frame 1";
    EXPECT_EQ(consentAnswer(run, "j.txt"), "0");

    // Away: music and effects pause; back: the music resumes, the effects stay paused.
    std::vector<std::string> atThirty;
    for (const auto& line : run.journalOf("j.txt", {"app", "audio"}))
        if (line["frame"].GetInt64() == 30) atThirty.push_back(field(line, "kind") + " " + field(line, "op"));
    EXPECT_EQ(atThirty, (std::vector<std::string>{"app background", "audio pauseMusic", "audio pauseEffects",
                                                 "app foreground", "audio resumeMusic"}));
}

// The demo player over five minutes of game time: it starts runs from the menu, restarts
// after each game over and prints each run's height; the store keeps the best and the sum.
TEST(Flow, DemoPlayerRunsAreRecorded) {
    ProgramRun run;
    ASSERT_EQ(run.run("wait 300\nstore @/s.json\n", "--bridge record --consent 0 --autoplay --seed 5"), 0)
        << run.read("stderr");
    std::vector<int> heights;
    std::istringstream out(run.read("stdout"));
    for (std::string line; std::getline(out, line);) {
        std::size_t number = 0;
        int height = 0;
        if (std::sscanf(line.c_str(), "run %zu: height %d", &number, &height) != 2) continue;
        EXPECT_EQ(number, heights.size() + 1);
        heights.push_back(height);
    }
    ASSERT_GE(heights.size(), 2u) << run.read("stdout");
    const rapidjson::Document store = run.json("s.json");
    ASSERT_TRUE(store.IsObject());
    EXPECT_EQ(store["nBestScore"].GetDouble(), *std::max_element(heights.begin(), heights.end()));
    double total = 0;
    for (int h : heights) total += h;
    EXPECT_EQ(store["ntotalScore"].GetDouble(), total);
}

// The program with a window on a virtual display; these tests skip where xvfb-run (package
// xvfb) is missing. A window brings in the display's D-Bus and GL libraries, which keep two
// allocations to the end of the process (libdbus's read buffer from SDL's video start-up, and
// one of Mesa's GL driver, which is unloaded before the leak check). The driver's frames can
// only be named with full stack unwinding, under which the window's screenshot run does not
// finish, so window runs leave leak checking off; the headless runs check the program's
// memory in full.
class FlowWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    }
    static int runInWindow(ProgramRun& run, const std::string& script, const std::string& options) {
        return run.runInWindow("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" xvfb-run -a", script,
                               options);
    }
};

// Frames in a window are the same frames: the whole flow writes what it writes headless.
TEST_F(FlowWindow, WholeFlowWritesWhatItWritesHeadless) {
    const FlowScript script = wholeFlow();
    ProgramRun window, headless;
    ASSERT_EQ(runInWindow(window, script.text(), "--bridge record --seed 5"), 0) << window.read("stderr");
    ASSERT_EQ(headless.run(script.text(), "--bridge record --seed 5"), 0) << headless.read("stderr");
    expectSameDumpsAndStores(headless, window);
}

TEST_F(FlowWindow, ScreenshotOfTheWindowIsDesignSizedAndNotBlank) {
    ProgramRun run;
    ASSERT_EQ(runInWindow(run, "wait 0.5\nscreenshot @/shot.png\n", "--bridge record --consent 0"), 0)
        << run.read("stderr");
    SDL_Surface* loaded = IMG_Load(run.path("shot.png").c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, 800);
    EXPECT_EQ(shot->h, 1280);
    // The splash's picture: many colours, not one flat fill.
    std::set<std::uint32_t> colours;
    for (int y = 0; y < shot->h; y += 16) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(shot->pixels) + y * shot->pitch);
        for (int x = 0; x < shot->w; x += 16) colours.insert(row[x]);
    }
    SDL_FreeSurface(shot);
    EXPECT_GT(colours.size(), 20u);
}

}  // namespace
