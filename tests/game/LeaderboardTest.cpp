// The leaderboard scene as the player sees it: the frame and its tab row, switching screens,
// the list screens with their requests, replies and table rows, and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/nodes/NineSlice.h"
#include "engine/widgets/TableView.h"
#include "game/LeaderboardFixture.h"
#include "game/bridge/EventNames.h"
#include "game/scores/score.h"

namespace {

using engine::Vec2;

// Plays the leaderboard from the outside: taps on its tabs, canned JSON replies handed to it, then
// checks on the labels, table cells, requests and scene changes that follow. A test calls open()
// first, which makes board usable; a tap on a list tab then builds that screen and sends its
// request, and only after that do scoreList, listTable, listStatusLabel and myRankLabel belong to
// a list. The list screens share one scoreList, so opening a new one empties the rows of the one
// before. Tests call clearJournal() before the step they measure, so that requests() holds that
// step alone.
class LeaderboardTest : public LeaderboardFixture {
protected:
    // A Week reply of three rows.
    static constexpr const char* kThreeRows =
        R"({"status":"success","rank":"7","list":[{"name":"Ann","city":"Oslo","cont":"NO","pid":"1","scr":"1500.6"},)"
        R"({"name":"Bo","city":"Rome","cont":"IT","scr":"900"},{"name":"Cy","scr":"12"}]})";

    // Keeps the labels in the order in which all() walks the tree. Callers compare the whole
    // vector, so a cell that adds its texts in another order, or adds an extra one, fails the
    // test.
    static std::vector<std::string> texts(engine::Node* root) {
        std::vector<std::string> out;
        for (const engine::Label* found : all<engine::Label>(root)) out.push_back(found->string());
        return out;
    }
};

// Positions from topLeftIn() are measured from the top left corner of a frame 1280 high, with y
// growing downwards, whereas position() elsewhere in these tests is the engine's own, with y
// growing upwards.
TEST_F(LeaderboardTest, FrameHasItsBackgroundHeaderAndFiveTabsFromMinusTen) {
    open();
    const auto pictures = all<engine::NineSlice>(board);
    ASSERT_GE(pictures.size(), 2u);
    EXPECT_EQ(pictures[0]->image(), "leaderboard/bg21.png");
    EXPECT_EQ(pictures[0]->contentSize(), engine::Size(800, 1280));
    EXPECT_EQ(pictures[1]->image(), "leaderboard/header.png");
    EXPECT_EQ(topLeftIn(pictures[1], 0, 1280), Vec2(0, 0));
    EXPECT_FLOAT_EQ(board->fontSize, 31.5f);

    // This array and the captions are paired by index, and the index also gives the place in the
    // row, so all three orders have to agree.
    const engine::MenuItemImage* tabs[] = {board->submitTab, board->todayTab, board->weekTab, board->aheadTab,
                                           board->allTimeTab};
    const char* captions[] = {"Submit", "Today", "Week", "Ahead Players", "AllTime"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(captions[i]);
        ASSERT_NE(tabs[i], nullptr);
        // The row starts 10 to the left of the frame and each tab is 160 wide: tab 0 is at x =
        // -10, tab 2 at 310 and tab 4 at 630, ending at 790.
        EXPECT_EQ(topLeftIn(tabs[i], 0, 1280), Vec2(-10 + 160.0f * i, 29));
        EXPECT_EQ(tabs[i]->contentSize(), engine::Size(160, 85));
        const engine::Label* caption = label(board, captions[i]);
        ASSERT_NE(caption, nullptr);
        // The caption is a label of its own and not part of the button picture, so its centre is
        // compared with the centre of the tab.
        EXPECT_EQ(centre(caption), centre(tabs[i]));
    }
    EXPECT_EQ(board->activeTab, board->submitTab);
    // An active tab has button1 as its normal picture. The others rest on button3 and turn to
    // button1 while pressed.
    EXPECT_EQ(board->submitTab->normalImage(), "leaderboard/button1.png");
    EXPECT_EQ(board->todayTab->normalImage(), "leaderboard/button3.png");
    EXPECT_EQ(board->todayTab->selectedImage(), "leaderboard/button1.png");
    EXPECT_EQ(board->nCurrentScreen, LeaderboardScene::kSubmitScreen);
    EXPECT_TRUE(screenShown(LeaderboardScene::kSubmitScreen, true));
}

TEST_F(LeaderboardTest, EachListTabAsksForItsOwnList) {
    struct Case {
        int screen;
        const char* report;
        int cat;
    };
    // Ahead Players and AllTime both ask for the report "all". Only cat tells them apart: 2 for
    // the players ahead and 1 for the other lists.
    const Case cases[] = {{1, "daily", 1}, {2, "weekly", 1}, {3, "all", 2}, {4, "all", 1}};
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        clearJournal();
        // The null in front lets the screen number serve as the index: screen 1 is todayTab and
        // screen 4 is allTimeTab.
        const engine::MenuItemImage* tabs[] = {nullptr, board->todayTab, board->weekTab, board->aheadTab,
                                               board->allTimeTab};
        tapOn(tabs[c.screen]);
        const auto sent = requests();
        // Exactly one request, so the tap neither repeats it nor sends one for another list.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].command, "topscores");
        EXPECT_EQ(sent[0].path, "/Score.svc/Rest/topscores");
        // The body is compared as text, so the order of the fields and the lack of spaces count
        // too. The Week tab has to send
        // {"game":"zorbo","report":"weekly","did":"D-1","count":10,"asc":0,"cat":1}.
        EXPECT_EQ(sent[0].body, std::string(R"({"game":"zorbo","report":")") + c.report +
                                    R"(","did":"D-1","count":10,"asc":0,"cat":)" + std::to_string(c.cat) + "}");
        EXPECT_EQ(board->nCurrentScreen, c.screen);
        EXPECT_EQ(board->activeTab, tabs[c.screen]);
        // The two pictures of the active tab are swapped against those of a resting tab.
        EXPECT_EQ(tabs[c.screen]->normalImage(), "leaderboard/button1.png");
        EXPECT_EQ(tabs[c.screen]->selectedImage(), "leaderboard/button3.png");
        EXPECT_TRUE(screenShown(c.screen, true));
        EXPECT_TRUE(screenShown(LeaderboardScene::kSubmitScreen, false));
    }
    // The tab left behind is drawn plain again.
    EXPECT_EQ(board->todayTab->normalImage(), "leaderboard/button3.png");
    EXPECT_EQ(board->submitTab->normalImage(), "leaderboard/button3.png");
}

TEST_F(LeaderboardTest, ScreensAreBuiltOnceAndShownAgainWithoutANewRequest) {
    open();
    // These two taps build the Week and Today screens. The journal is cleared after them, so a
    // request found later can only come from showing a screen again.
    tapOn(board->weekTab);
    tapOn(board->todayTab);
    EXPECT_TRUE(screenShown(LeaderboardScene::kWeekScreen, false));
    clearJournal();
    tapOn(board->weekTab);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(screenShown(LeaderboardScene::kWeekScreen, true));
    EXPECT_TRUE(screenShown(LeaderboardScene::kTodayScreen, false));

    // Tapping the tab that is already active must not hide its own screen on the way to showing
    // it.
    tapOn(board->weekTab);  // the active tab again
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(screenShown(LeaderboardScene::kWeekScreen, true));
    tapOn(board->submitTab);
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(screenShown(LeaderboardScene::kSubmitScreen, true));
    EXPECT_TRUE(screenShown(LeaderboardScene::kWeekScreen, false));
}

TEST_F(LeaderboardTest, ListScreenLayout) {
    open();
    tapOn(board->weekTab);
    // No reply has been given yet, so these are the texts a list screen is built with.
    EXPECT_EQ(board->listStatusLabel->string(), "Loading info...");
    EXPECT_EQ(board->listStatusLabel->color(), engine::kBlack);
    // Half of the frame's width of 800.
    EXPECT_EQ(centre(board->listStatusLabel).x, 400);
    EXPECT_EQ(board->myRankLabel->string(), "MY RANK: ");
    EXPECT_EQ(board->myRankLabel->position(), Vec2(266, 195));
    EXPECT_EQ(board->listTable->position(), Vec2(35, 250));
    EXPECT_EQ(board->listTable->viewSize(), engine::Size(730, 1280 - 457));
    // The column titles are found by their text and share one line, 170 below the top edge, which
    // is y = 1110 in engine coordinates.
    for (const char* title : {"Score", "Player", "City / Country"}) {
        const engine::Label* found = label(board, title);
        ASSERT_NE(found, nullptr) << title;
        EXPECT_EQ(found->color(), engine::kWhite);
        EXPECT_EQ(found->horizontalAlignment(), engine::TextHAlign::Left);
        EXPECT_EQ(found->position().y, 1280 - 170);
    }
    const engine::Sprite* header = sprite(board, "leaderboard/popupheader.png");
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(topLeftIn(header, 0, 1280), Vec2(35, 135));
}

TEST_F(LeaderboardTest, ListReplyFillsTheTableInReplyOrderAndTheRankLine) {
    open();
    tapOn(board->weekTab);
    reply("topscores", kThreeRows);
    ASSERT_EQ(board->scoreList->count(), 3u);
    // The names stand in the order of the reply. Its scores happen to fall in the same order,
    // 1500.6, 900 and 12.
    const char* names[] = {"Ann", "Bo", "Cy"};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<const score*>(board->scoreList->at(i))->name, names[i]);
    EXPECT_EQ(board->myRankLabel->string(), "MY RANK: 7");
    EXPECT_EQ(board->listStatusLabel->string(), "");

    ASSERT_EQ(board->listTable->cellsInView(), 3u);
    engine::TableViewCell* top = board->listTable->cellAtIndex(0);
    ASSERT_NE(top, nullptr);
    // The stripes alternate, starting with liststripe2 at index 0 and liststripe1 at index 1.
    EXPECT_NE(sprite(top, "leaderboard/liststripe2.png"), nullptr);
    // The place is the index plus one, the score is rounded to a whole number (1500.6 shows as
    // 1501), and city and country are joined by a slash.
    EXPECT_EQ(texts(top), (std::vector<std::string>{"1.", "1501", "Ann", "Oslo / NO"}));
    EXPECT_EQ(label(top, "1.")->position(), Vec2(20, 32));
    // Each text starts at its column and keeps to one line short of the next column.
    EXPECT_EQ(label(top, "Oslo / NO")->position(), Vec2(588, 32));
    for (const char* text : {"1501", "Ann", "Oslo / NO"}) EXPECT_TRUE(label(top, text)->oneLine()) << text;
    EXPECT_FLOAT_EQ(label(top, "Ann")->fontSize(), 24.5f);
    engine::TableViewCell* second = board->listTable->cellAtIndex(1);
    EXPECT_NE(sprite(second, "leaderboard/liststripe1.png"), nullptr);
    EXPECT_EQ(texts(second), (std::vector<std::string>{"2.", "900", "Bo", "Rome / IT"}));
    // Cy came without city and country. Missing fields read as empty texts, but the separator
    // between them stays.
    EXPECT_EQ(texts(board->listTable->cellAtIndex(2)), (std::vector<std::string>{"3.", "12", "Cy", " / "}));
    // The first cell sits at the top of the table.
    EXPECT_GT(top->worldBoundingBox().origin.y, second->worldBoundingBox().origin.y);

    // A later reply without a rank adds its rows and leaves the rank line as it is.
    board->getTopScorer(gameData::gameName, 10, 0, "weekly", "D-1", 1);
    reply("topscores", R"({"status":"success","rank":"","list":[{"name":"Di","scr":"5"}]})");
    EXPECT_EQ(board->scoreList->count(), 4u);
    EXPECT_EQ(board->myRankLabel->string(), "MY RANK: 7");
}

// Both screens get the same empty reply, so the difference in the text comes from the screen that
// is shown.
TEST_F(LeaderboardTest, AnEmptyListSaysSoAndAheadPlayersSaysThePlayerIsFirst) {
    open();
    tapOn(board->aheadTab);
    reply("topscores", R"({"status":"success","rank":"1","list":[]})");
    EXPECT_EQ(board->listStatusLabel->string(), "Nobody is ahead of you:\nyou are first!");
    EXPECT_EQ(board->myRankLabel->string(), "MY RANK: 1");
    tapOn(board->todayTab);
    reply("topscores", R"({"status":"success","rank":"1","list":[]})");
    EXPECT_EQ(board->listStatusLabel->string(), "No scores yet");
}

TEST_F(LeaderboardTest, BadListRepliesShowTheirMessageAndAddNothing) {
    struct Case {
        const char* body;
        const char* message;  // null: the list stays empty and the line says so
    };
    // The status must be exactly "success", since "Success" is refused, and the outermost value
    // must be an object. A list that is absent or is not an array counts as an empty list and not
    // as an error.
    const Case cases[] = {
        {"", "Error! unable to connect"},
        {R"({"status":"error","error":"boom"})", "Error! while retrieving list\nboom"},
        {R"({"status":"Success","list":[{"name":"Ann"}]})", "Error! while retrieving list"},
        {"not json at all", "Error! while retrieving list"},
        {R"([{"status":"success"}])", "Error! while retrieving list"},
        {R"({"status":"success","list":{"name":"Ann"}})", nullptr},
        {R"({"status":"success","list":"Ann","rank":7})", nullptr},
        {R"({"status":"success"})", nullptr},
    };
    open();
    tapOn(board->todayTab);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Puts the line back to its first text, so that the message of the previous case cannot
        // pass for this one's.
        board->listStatusLabel->setString("Loading info...");
        board->getTopScorer(gameData::gameName, 10, 0, "daily", "D-1", 1);
        dispatch(board, "topscores", c.body);
        frames(1);
        EXPECT_EQ(board->scoreList->count(), 0u);
        EXPECT_EQ(board->listStatusLabel->string(), c.message ? c.message : "No scores yet");
        if (c.message) {
            EXPECT_EQ(board->listStatusLabel->color(), engine::kRed);
        }
        // This holds for the case with "rank":7 as well: a rank given as a number and not as a
        // text leaves the line alone.
        EXPECT_EQ(board->myRankLabel->string(), "MY RANK: ");
    }
    // List elements that are not objects read as empty rows.
    board->getTopScorer(gameData::gameName, 10, 0, "daily", "D-1", 1);
    // The element 3 becomes a row with score 0 and no texts. Such rows still count and still get
    // their place number.
    dispatch(board, "topscores", R"({"status":"success","list":[3,null,{"scr":{"x":1}}]})");
    frames(1);
    ASSERT_EQ(board->scoreList->count(), 3u);
    EXPECT_EQ(texts(board->listTable->cellAtIndex(0)), (std::vector<std::string>{"1.", "0", "", " / "}));
}

TEST_F(LeaderboardTest, AListReplyAddsAtMostTheRowsAskedForAndOnlyFiniteScores) {
    open();
    tapOn(board->todayTab);
    std::string rows;
    // Builds R0 to R14 with the scores 100 down to 86, each score written as a text, as in the
    // other replies.
    for (int i = 0; i < 15; ++i) rows += (i ? "," : "") + std::string(R"({"name":"R)") + std::to_string(i) + R"(","scr":")" + std::to_string(100 - i) + "\"}";
    reply("topscores", R"({"status":"success","list":[)" + rows + "]}");
    // The request asked for 10, so the rows are taken from the front and R9 is the last one kept.
    ASSERT_EQ(board->scoreList->count(), 10u);
    EXPECT_EQ(static_cast<const score*>(board->scoreList->at(9))->name, "R9");

    tapOn(board->weekTab);
    // 1e39 is an ordinary number in the text but lies beyond the largest float, about 3.4e38, so
    // it is dropped together with inf, nan and -infinity. The whole row goes, not just its score.
    reply("topscores", R"({"status":"success","list":[{"name":"a","scr":"inf"},{"name":"b","scr":"nan"},)"
                       R"({"name":"c","scr":"1e39"},{"name":"d","scr":"-infinity"},{"name":"e","scr":"12"}]})");
    // One row and not eleven: opening the Week tab emptied the ten that Today had put in the
    // shared list.
    ASSERT_EQ(board->scoreList->count(), 1u);
    EXPECT_EQ(static_cast<const score*>(board->scoreList->at(0))->name, "e");

    // Rows and a rank with texts the service would never have taken from a submit screen.
    tapOn(board->allTimeTab);
    const std::string rank = R"(,"rank":")" + std::string(50000, '7') + "\"";
    reply("topscores", R"({"status":"success")" + rank + R"(,"list":[{"name":")" + std::string(21, 'n') +
                           R"(","scr":"1"},{"name":"a\u001b[2J","scr":"2"},{"city":")" + std::string(17, 'c') +
                           R"(","scr":"3"},{"name":"ok","scr":"4"}]})");
    ASSERT_EQ(board->scoreList->count(), 1u);
    EXPECT_EQ(static_cast<const score*>(board->scoreList->at(0))->name, "ok");
    // A rank of 50000 digits is not shown, yet the rows of the same reply are still taken.
    EXPECT_EQ(board->myRankLabel->string(), "MY RANK: ");
}

TEST_F(LeaderboardTest, ListRepliesBeforeAnyListScreenChangeNothing) {
    open();
    dispatch(board, "topscores", kThreeRows);
    // The list does not exist until a list screen has been built, so a reply that comes earlier
    // has nowhere to put its rows.
    EXPECT_FALSE(board->scoreList);
    EXPECT_EQ(board->statusLabel->string(), "");
    dispatch(board, "unknown", R"({"status":"success"})");
    EXPECT_EQ(board->statusLabel->string(), "");
}

TEST_F(LeaderboardTest, AnEarlierTableAskingPastASharedShorterListGetsEmptyRows) {
    open();
    tapOn(board->weekTab);
    reply("topscores", kThreeRows);
    // Held in a local so that the checks below stay on Week's table, whatever board->listTable
    // points to once Today is open.
    engine::TableView* weekTable = board->listTable;
    tapOn(board->todayTab);  // empties the shared list
    EXPECT_EQ(board->scoreList->count(), 0u);
    tapOn(board->weekTab);
    // Going back to Week sends no new request, so its reloaded table reads the emptied list and
    // has no cells.
    weekTable->reloadData();
    EXPECT_EQ(weekTable->cellsInView(), 0u);
    // Asked directly, as a table still holding its old count would.
    engine::RefPtr<engine::TableViewCell> cell = board->tableCellAtIndex(weekTable, 2);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->children().empty());
}

TEST_F(LeaderboardTest, SubmitScreenHidesAndShowsOnTheFlagWhicheverTabIsShown) {
    open();
    post(events::enabledisbalelead, "0");
    EXPECT_TRUE(screenShown(LeaderboardScene::kSubmitScreen, false));
    post(events::enabledisbalelead, "1");
    EXPECT_TRUE(screenShown(LeaderboardScene::kSubmitScreen, true));

    // Leaves the submit screen hidden behind AllTime. The flag then brings it back without hiding
    // AllTime, so the two are shown together.
    tapOn(board->allTimeTab);
    post(events::enabledisbalelead, "1");
    EXPECT_TRUE(screenShown(LeaderboardScene::kSubmitScreen, true));
    EXPECT_TRUE(screenShown(LeaderboardScene::kAllTimeScreen, true));
    // Only "1" is seen to show the screen; another text, such as "yes", hides it just as "0" does.
    post(events::enabledisbalelead, "yes");
    EXPECT_TRUE(screenShown(LeaderboardScene::kSubmitScreen, false));
}

TEST_F(LeaderboardTest, CloseOnAListScreenPopsAndEndsEveryObservation) {
    open();
    tapOn(board->todayTab);
    // Counted after the list screen is built and before it closes, so the difference below covers
    // just what closing ends.
    const std::size_t observersWhileOpen = engine::NotificationHub::instance().observerCount();
    tapOn(buttons(board, "leaderboard/button1.png").back());  // the list's Close, the last label button
    frames(1);
    // The journal names the scene that is returned to, here a plain Node.
    EXPECT_EQ(sceneOps(), std::vector<std::string>{"pop Node"});
    EXPECT_EQ(engine::NotificationHub::instance().observerCount(), observersWhileOpen - 3);
}

TEST_F(LeaderboardTest, TabsAndCloseStayQuietWhileADialogIsOpen) {
    open();
    // The flag is set by hand, which tests the guard without a real dialog lying over the buttons
    // and catching the touch.
    board->bDialogShown = true;
    tapOn(board->weekTab);
    // Called directly, so it is the callback itself that has to respect the flag.
    board->closeCallback(nullptr);
    frames(1);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(board->nCurrentScreen, LeaderboardScene::kSubmitScreen);
    EXPECT_TRUE(sceneOps().empty());
}

TEST_F(LeaderboardTest, SilentClientBuildsNothing) {
    // UIType is static and steers what create() builds, so it is set before the call.
    LeaderboardScene::UIType = 3;
    engine::RefPtr<LeaderboardScene> silent = LeaderboardScene::create();
    // Creation still succeeds. The scene is merely empty: it has no children, no screenNodes and
    // no request sent.
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->children().empty());
    EXPECT_FALSE(silent->screenNodes);
    EXPECT_TRUE(requests().empty());
}

}  // namespace
