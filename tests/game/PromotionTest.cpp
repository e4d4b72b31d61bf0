// Cross-promotion: the start screen's tiles, slide-in, pulse, promotion calls and ways on;
// the more-games list's shipped table, shuffle, grid, store-page calls, cancel and exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/Random.h"
#include "engine/platform/SettingsStore.h"
#include "engine/widgets/TableView.h"
#include "game/ShellFixture.h"
#include "game/promotion/CrossAds.h"
#include "game/promotion/GameTable.h"
#include "game/promotion/GamesLayer.h"
#include "game/shell/GameConfig.h"
#include "game/scores/LeaderboardScene.h"
#include "game/shell/DebugLog.h"
#include "game/shell/SplashScene.h"
#include "game/shell/gameData.h"

namespace {

// Runs the start screen and the games list inside the engine's director and checks them from
// outside: node positions, recorded Java calls, the journal and the log. The fixtures put the
// pictures in the files directory before a scene is built, then step time with frames() and press
// buttons with tap() at screen coordinates. Static state such as the leaderboard pointer, the exit
// flag, the random seed and the game configuration outlives a scene, so the tests set it before
// opening a screen, and the teardowns or the test itself put back what later tests could trip
// over.
class CrossAdsTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        useFilesDir();
        for (const char* name : {"crossadmain1.png", "adclose1.png", "adbar1.png", "crossad1.png", "crossad2.png",
                                 "crossad3.png", "crossad4.png"})
            putPicture(name);
    }
    void TearDown() override {
        // The pointer is static, so it outlives the scene. It is nulled after the release, so the
        // next teardown's null check cannot release it a second time.
        if (SplashScene::leaderboard != nullptr) SplashScene::leaderboard->release();
        SplashScene::leaderboard = nullptr;
        LeaderboardScene::UIType = 0;
        ShellFixture::TearDown();
    }

    CrossAds* runCrossAds() {
        // The cast below relies on the layer being the scene's first child. The single frame also
        // means that callers get a screen whose animations have already advanced by one step.
        engine::Director::instance().runWithScene(CrossAds::scene());
        frames(1);
        return static_cast<CrossAds*>(engine::Director::instance().runningScene()->children().front());
    }

    static std::vector<engine::MenuItemImage*> tiles(CrossAds* screen) {
        // The menu items sit one level below the screen's own children, hence the nested loop. Tag
        // t goes to slot t - 1, and a tag that is not found leaves a null, which callers must
        // check before use.
        std::vector<engine::MenuItemImage*> found(4, nullptr);
        for (engine::Node* child : screen->children())
            for (engine::Node* item : child->children())
                if (item->tag() >= 1 && item->tag() <= 4) found[item->tag() - 1] = static_cast<engine::MenuItemImage*>(item);
        return found;
    }
};

TEST_F(CrossAdsTest, TilesSlideInTurnedAndSlightlySmall) {
    CrossAds* screen = runCrossAds();
    const std::vector<engine::MenuItemImage*> tile = tiles(screen);
    // Places of 100 × 50 pictures with their top-left corners at (50, 630), (450, 630), (50, 930), (450, 930).
    const engine::Vec2 places[] = {{100, 625}, {500, 625}, {100, 325}, {500, 325}};
    // Left tiles start 400 units left of their places (100 - 400 = -300) and right ones 400 units
    // right (500 + 400 = 900). The lower pair also starts 300 units down, at 25 instead of 325.
    const engine::Vec2 starts[] = {{-300, 625}, {900, 625}, {-300, 25}, {900, 25}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(tile[i], nullptr);
        EXPECT_EQ(tile[i]->image(), "crossad" + std::to_string(i + 1) + ".png");
        EXPECT_FLOAT_EQ(tile[i]->rotation(), 90);
        EXPECT_FLOAT_EQ(tile[i]->scaleX(), 0.98f);
        EXPECT_NEAR(tile[i]->position().x, starts[i].x, 14) << i;  // one frame into the slide
        EXPECT_NEAR(tile[i]->position().y, starts[i].y, 14) << i;
    }
    // The comparison of places is exact, so the slide must be over within these frames and end on
    // the target itself, not merely near it.
    frames(60);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tile[i]->position(), places[i]) << i;
}

TEST_F(CrossAdsTest, CloseButtonAndBarSitInTheirCorners) {
    CrossAds* screen = runCrossAds();
    engine::MenuItemImage* close = nullptr;
    engine::Label* title = nullptr;
    for (engine::Node* child : screen->children()) {
        // Buttons are found by picture inside the menus, whereas the label is a direct child of
        // the screen, so the two need separate searches.
        for (engine::Node* item : child->children())
            if (auto* button = dynamic_cast<engine::MenuItemImage*>(item); button && button->image() == "adclose1.png")
                close = button;
        if (auto* label = dynamic_cast<engine::Label*>(child)) title = label;
    }
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->position(), engine::Vec2(780, 1263));
    EXPECT_FLOAT_EQ(close->scaleX(), 0.6f);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->string(), "More Games");
    EXPECT_EQ(title->position(), engine::Vec2(400, 620));
    EXPECT_FLOAT_EQ(title->fontSize(), 19 * 1.1f);
}

TEST_F(CrossAdsTest, OneRandomTilePulsesAfterTheSlideIn) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        engine::Random::instance().seed(seed);
        // Predicts the choice by taking the first number of the seed, then seeds again so the
        // screen meets the same sequence. This holds as long as neither restart() nor the screen
        // draws another number before choosing its tile; an extra draw there would break the test.
        const int expected = static_cast<int>(engine::Random::instance().next() % 4);
        engine::Random::instance().seed(seed);
        restart();
        CrossAds* screen = runCrossAds();
        ASSERT_EQ(screen->highlightedAd, tiles(screen)[expected]) << seed;
        frames(72);  // 1.2 s: the pulse starts
        frames(60);  // a second into the pulse: fully grown
        // The growth multiplies the tile's resting scale: 0.98 × 1.08 = 1.0584. The three other
        // tiles must stay at 0.98.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(tiles(screen)[i]->scaleX(), i == expected ? 0.98f * 1.08f : 0.98f, 1e-3) << seed;
        // A further second brings the tile back to its resting scale, so one full pulse takes two
        // seconds.
        frames(60);
        EXPECT_NEAR(screen->highlightedAd->scaleX(), 0.98f, 1e-3);
    }
}

TEST_F(CrossAdsTest, TileOpensItsPromotionEachTimeAndTheScreenStays) {
    runCrossAds();
    frames(60);
    tap({100, 325});  // tile 3
    tap({100, 325});
    // The recorded arguments are the tile's number and 1. Two equal entries show that a tile is
    // not disabled after its first tap.
    EXPECT_EQ(javaCalls("showCrossAd"), (std::vector<std::string>{"[3,1]", "[3,1]"}));
    frames(1);
    EXPECT_EQ(runningLayer(), "CrossAds");
    // JNI local references taken for the calls must all be given back, or they would pile up with
    // repeated taps.
    EXPECT_EQ(part_->liveLocalRefs(), 0u);
}

TEST_F(CrossAdsTest, WithoutTheJavaMethodATileDoesNothing) {
    // The signature is part of the key: two ints and no result, matching the two arguments
    // recorded for a tile. With the method gone, the lookup fails and the tap must end in a log
    // line, with no local reference left behind.
    part_->remove("showCrossAd", "(II)V");
    runCrossAds();
    frames(60);
    tap({500, 625});
    const std::vector<std::string> logged = logTexts("JavaInvoke");
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), "Failed to find static method id of showCrossAd");
    EXPECT_EQ(part_->liveLocalRefs(), 0u);
}

TEST_F(CrossAdsTest, BackKeyCloseButtonAndMainPictureGoOnToTheSplashAtOnce) {
    const engine::Vec2 taps[] = {{770, 1262}, {50, 1255}};
    for (const engine::Vec2& point : taps) {
        // Each way out gets a fresh start, because the previous round has already replaced the
        // screen with the splash.
        restart();
        runCrossAds();
        tap(point);  // before the slide-in has finished
        frames(1);
        EXPECT_EQ(runningLayer(), "SplashScene");
        // A null transition in the journal means a plain replacement, which is why one frame is
        // enough for the splash to be the running layer.
        EXPECT_NE(journalLines("scene").back().find(R"("op":"replace","layer":"SplashScene","transition":null)"),
                  std::string::npos);
    }
    restart();
    runCrossAds();
    // Back goes down but key 42 comes up, so neither the press of back alone nor the release of
    // another key may leave the screen.
    engine::driver::keyDown(engine::kKeyBack);
    engine::driver::keyUp(42);
    frames(1);
    EXPECT_EQ(runningLayer(), "CrossAds");  // other keys are ignored
    pressBack();
    frames(1);
    EXPECT_EQ(runningLayer(), "SplashScene");
}

// Fixture for the games list: it supplies the button pictures and 21 icons, games/g01.png to
// games/g21.png, and turns exit mode on. A test that wants the other mode clears the flag before
// it opens the list.
class GamesLayerTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        useFilesDir();
        putPicture("leaderboard/btexit.png");
        putPicture("leaderboard/btcancel.png");
        char icon[32];
        for (int i = 1; i <= 21; ++i) {
            std::snprintf(icon, sizeof icon, "games/g%02d.png", i);
            putPicture(icon, true);
        }
        GamesLayer::bExitAd = true;
    }
    void TearDown() override {
        GamesLayer::bExitAd = false;
        ShellFixture::TearDown();
    }

    // The menu underneath, then the list pushed over it.
    GamesLayer* openList() {
        // A bare node stands for the menu, which is why the tests expect the running layer to be
        // "Node" once the list has been popped.
        runScene({engine::Node::create()});
        engine::Director::instance().pushScene(GamesLayer::scene());
        frames(1);
        return static_cast<GamesLayer*>(engine::Director::instance().runningScene()->children().front());
    }

    static std::vector<std::string> titles(const GamesLayer* list) {
        std::vector<std::string> out;
        for (const auto& game : list->games) out.push_back(game->title);
        return out;
    }

    // Gives null for a cell without children and also when the first child is of another type, so
    // callers assert on the result first.
    static GraphicsBase* tilesOf(engine::TableViewCell* cell) {
        return cell->children().empty() ? nullptr : dynamic_cast<GraphicsBase*>(cell->children().front());
    }
};

TEST_F(GamesLayerTest, ShippedTableHas21DistinctGamesWithThisOneAmongThem) {
    // Without search paths the table comes from the shipped data, not from a file in the test's
    // files directory.
    engine::Files::instance().setSearchPaths({});
    const std::vector<GameRow> rows = gameTable::load();
    ASSERT_EQ(rows.size(), 21u);
    std::set<std::string> titles, ids, icons;
    for (const GameRow& row : rows) {
        titles.insert(row.title);
        ids.insert(row.storeId);
        icons.insert(row.iconPath);
        EXPECT_TRUE(row.iconPath.starts_with("games/")) << row.iconPath;
    }
    // Sets drop duplicates, so a size equal to the row count proves that no title, id or icon
    // occurs twice.
    EXPECT_EQ(titles.size(), 21u);
    EXPECT_EQ(ids.size(), 21u);
    EXPECT_EQ(icons.size(), 21u);
    EXPECT_TRUE(titles.contains("Zorbolt"));
    EXPECT_TRUE(ids.contains(gameData::packageID));
}

TEST_F(GamesLayerTest, TableRowsNeedThreeFieldsAndSkipComments) {
    const std::vector<GameRow> rows = gameTable::parse(
        "# comment\n\nA\tcom.a\tgames/a.png\r\nB\tcom.b\n\tcom.c\tgames/c.png\nD\tcom.d\tgames/d.png\textra\nE\tcom.e\tgames/e.png",
        "games.tsv");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "A");
    EXPECT_EQ(rows[0].iconPath, "games/a.png");  // the line's CR is dropped
    EXPECT_EQ(rows[1].storeId, "com.e");
    const std::vector<std::string> logged = logTexts("GamesLayer");
    EXPECT_EQ(logged, (std::vector<std::string>{"games.tsv:4: not a game row (title, store id, icon)",
                                                "games.tsv:5: not a game row (title, store id, icon)",
                                                "games.tsv:6: not a game row (title, store id, icon)"}));
}

TEST_F(GamesLayerTest, DialogLayout) {
    // The stored avatar number picks the background, bg3.png here, so it has to be set before the
    // list is built.
    engine::SettingsStore::instance().setInt("avatar", 3);
    GamesLayer* list = openList();
    // Drawn in this order; the grid, added last at order 0, right above the background.
    const std::vector<engine::Node*>& children = list->children();
    ASSERT_EQ(children.size(), 6u);
    EXPECT_EQ(children[1], list->tableView);
    const auto* background = dynamic_cast<engine::Sprite*>(children[0]);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->image(), "bg3.png");
    const auto* title = dynamic_cast<engine::Label*>(children[2]);
    const auto* invitation = dynamic_cast<engine::Label*>(children[3]);
    ASSERT_TRUE(title && invitation);
    EXPECT_EQ(title->string(), "Exit Game");
    EXPECT_EQ(title->position(), engine::Vec2(400, 1230));
    EXPECT_FLOAT_EQ(title->fontSize(), 28 * 1.1f);
    EXPECT_EQ(title->color(), engine::kBlack);
    EXPECT_EQ(invitation->string(), "More games from same developer, tap icon to download");
    EXPECT_EQ(invitation->position(), engine::Vec2(400, 1130));
    EXPECT_FLOAT_EQ(invitation->fontSize(), 17 * 1.1f);
    const auto* exit = static_cast<engine::MenuItemImage*>(children[4]->children().front());
    const auto* cancel = static_cast<engine::MenuItemImage*>(children[5]->children().front());
    EXPECT_EQ(exit->image(), "leaderboard/btexit.png");
    EXPECT_EQ(exit->position(), engine::Vec2(673, 1240));
    EXPECT_FLOAT_EQ(exit->scaleX(), 1.1f);
    EXPECT_EQ(cancel->position(), engine::Vec2(77, 1240));
    EXPECT_FLOAT_EQ(cancel->scaleX(), 1.3f);
    ASSERT_NE(list->tableView, nullptr);
    EXPECT_EQ(list->tableView->position(), engine::Vec2(0, 130));
    EXPECT_EQ(list->tableView->viewSize(), engine::Size(800, 950));
    // Three games to a cell: 21 / 3 = 7 full cells, plus one more that stays empty.
    EXPECT_EQ(list->numberOfCellsInTableView(list->tableView), 8);
    // 800 / 3 rounded down. The column centres follow from it: 133, then 133 + 266 = 399 and 665.
    EXPECT_EQ(list->columnWidth, 266);
    EXPECT_EQ(list->rowHeight, 250);
    const std::vector<std::string> logged = logTexts(kDebugLogTag);
    EXPECT_EQ(logged, (std::vector<std::string>{"GamesLayer", "GamesLayer 1", "GamesLayer 2"}));
}

// A host that opens the games' pages in a browser has the list say so under its invitation, in
// its style and between it and the grid; without one the list is as it was (see DialogLayout).
TEST_F(GamesLayerTest, TheHostsLineOnWhereTheGamesOpenSitsUnderTheInvitation) {
    const GameConfig before = gameConfig();
    GameConfig withNote = before;
    withNote.linkNote = "Pages open in the browser";
    configureGame(withNote);
    GamesLayer* list = openList();
    // Restored as soon as the list is built and before the first assertion: a failing ASSERT
    // returns at once and would leave the note in the shared configuration for later tests.
    configureGame(before);
    const engine::Label* note = nullptr;
    for (engine::Node* child : list->children())
        if (const auto* label = dynamic_cast<const engine::Label*>(child); label && label->string() == "Pages open in the browser")
            note = label;
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(list->children().size(), 7u);
    EXPECT_EQ(note->position(), engine::Vec2(400, 1102));
    EXPECT_FLOAT_EQ(note->fontSize(), 15 * 1.1f);
    EXPECT_EQ(note->color(), engine::kBlack);
    // The grid ends at 130 + 950 = 1080. The note is 16.5 high around 1102, so it spans 1093.75 to
    // 1110.25, clear of the grid and of the invitation, whose lower edge is at 1130 - 9.35 =
    // 1120.65.
    const float gridTop = list->tableView->position().y + list->tableView->viewSize().height;
    EXPECT_GT(note->position().y - note->fontSize() / 2, gridTop);
    EXPECT_LT(note->position().y + note->fontSize() / 2, 1130 - 17 * 1.1f / 2);
}

TEST_F(GamesLayerTest, ShuffleSwapsEachPlaceWithOneOfAllButTheLast) {
    engine::Files::instance().setSearchPaths({});
    std::vector<std::string> expected;
    for (const GameRow& row : gameTable::load()) expected.push_back(row.title);
    const std::size_t n = expected.size();
    engine::Random::instance().seed(77);
    // Replays the list's shuffle draw by draw, so direction, modulus and number of draws must all
    // match. With 21 games the partner is one of places 0 to 19: the first step moves the last
    // game away from place 20, and no later step touches that place again. The test before the
    // decrement lets the unsigned index reach 0 without wrapping.
    for (std::size_t i = n; i-- > 0;) std::swap(expected[i], expected[engine::Random::instance().next() % (n - 1)]);

    engine::Random::instance().seed(77);
    GamesLayer* first = openList();
    EXPECT_EQ(titles(first), expected);
    // Not seeded again, so this list continues the sequence and gets a different order; the set
    // size below shows that no game was lost or doubled.
    const std::vector<std::string> again = titles(GamesLayer::create());
    EXPECT_NE(again, expected);  // each opening draws a new order
    EXPECT_EQ(std::set<std::string>(again.begin(), again.end()).size(), n);
}

TEST_F(GamesLayerTest, CellsHoldThreeTilesAndTheLastIsEmpty) {
    GamesLayer* list = openList();
    GraphicsBase* tiles = tilesOf(list->tableView->cellAtIndex(1));
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->contentSize(), engine::Size(800, 250));
    ASSERT_EQ(tiles->childCount(), 9u);  // card, icon, title for each of three games
    const int columns[] = {133, 399, 665};
    for (int c = 0; c < 3; ++c) {
        const auto* card = dynamic_cast<engine::Sprite*>(tiles->children()[3 * c]);
        const auto* icon = dynamic_cast<engine::MenuItemImage*>(tiles->children()[3 * c + 1]->children().front());
        const auto* title = dynamic_cast<engine::Label*>(tiles->children()[3 * c + 2]);
        ASSERT_TRUE(card && icon && title);
        EXPECT_EQ(card->image(), "games/gamebase.png");
        // The tag is the game's index in the shuffled list, not in the table: cell 1 holds games
        // 3, 4 and 5.
        EXPECT_EQ(icon->tag(), 3 + c);
        EXPECT_EQ(icon->image(), list->games[3 + c]->iconPath);
        EXPECT_EQ(icon->position(), engine::Vec2(columns[c], 250 - 58));
        EXPECT_FLOAT_EQ(icon->scaleX(), 1.6f);
        EXPECT_EQ(title->string(), list->games[3 + c]->title);
        EXPECT_EQ(title->position(), engine::Vec2(columns[c], 75));
        EXPECT_FLOAT_EQ(title->fontSize(), 26 * 1.1f);
        EXPECT_EQ(title->color(), engine::kBlack);
    }
    // Cell 7 would begin at game 21, one past the last index, so its tile holder exists but has no
    // children.
    EXPECT_EQ(tilesOf(list->tableCellAtIndex(list->tableView, 7))->childCount(), 0u);
}

TEST_F(GamesLayerTest, IconOpensTheStorePageOfItsGame) {
    GamesLayer* list = openList();
    // The grid's top is at 1080, a row is 250 high and an icon sits 192 above its row's bottom,
    // giving y = 1022 here and 772 in the second row. The game index is row × 3 + column: 1 and 5.
    tap({399, 1080 - 250 + 192});  // the middle icon of the top row
    tap({665, 1080 - 500 + 192});  // the right icon of the second row
    EXPECT_EQ(javaCalls("showAppDownload"),
              (std::vector<std::string>{"[\"" + list->games[1]->storeId + "\",1]",
                                        "[\"" + list->games[5]->storeId + "\",1]"}));
    frames(1);
    EXPECT_EQ(runningLayer(), "GamesLayer");
}

TEST_F(GamesLayerTest, CancelReturnsToTheMenuAndAsksForAnAdvert) {
    openList();
    tap({77, 1240});
    frames(1);
    EXPECT_EQ(runningLayer(), "Node");
    // Leaving by cancel makes a single advert request, and the application must go on running.
    EXPECT_EQ(javaCalls("showAds"), std::vector<std::string>{"[1]"});
    EXPECT_FALSE(engine::Director::instance().hasEnded());
}

TEST_F(GamesLayerTest, ExitEndsTheApplicationOrPopsOutsideExitMode) {
    openList();
    tap({673, 1240});
    frames(1);
    EXPECT_TRUE(engine::Director::instance().hasEnded());

    restart();
    // Outside exit mode the same button at the same place only pops the list, back to the node
    // beneath it.
    GamesLayer::bExitAd = false;
    openList();
    tap({673, 1240});
    frames(1);
    EXPECT_FALSE(engine::Director::instance().hasEnded());
    EXPECT_EQ(runningLayer(), "Node");
}

TEST_F(GamesLayerTest, ATableOfOneGameIsShownUnshuffled) {
    std::filesystem::create_directories(filesDir() / "config");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the list reads it. It is used in place of the shipped table.
    std::ofstream(filesDir() / "config/games.tsv") << "Solo\tcom.kelto.solo\tgames/g01.png\n";
    GamesLayer* list = openList();
    // With one game the shuffle's modulus n - 1 would be 0, and a remainder by zero is undefined,
    // so a single row must bypass the shuffle. The cell count is then 1 / 3 + 1 = 1.
    EXPECT_EQ(titles(list), std::vector<std::string>{"Solo"});
    EXPECT_EQ(list->numberOfCellsInTableView(list->tableView), 1);
    EXPECT_FALSE(logTexts("GamesLayer").empty());
}

}  // namespace
