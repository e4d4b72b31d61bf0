// The more-games list and its grid of game tiles.
#include "game/promotion/GamesLayer.h"

#include <string>
#include <utility>

#include "engine/app/Director.h"
#include "engine/platform/Log.h"
#include "engine/platform/Random.h"
#include "engine/scene/Scene.h"
#include "game/bridge/javaInvoke.h"
#include "game/promotion/GameTable.h"
#include "game/shell/GameConfig.h"
#include "game/shell/DebugLog.h"
#include "game/shell/gameData.h"

using namespace engine;

// Static, so the menu can set it before a list exists; it keeps its value from one opening to the
// next.
bool GamesLayer::bExitAd = false;

namespace {

// S, the standard text size: the design width / 480 × 21.
double standardSize() { return Director::instance().designSize().width / 480.0 * 21; }

void debugLine(const char* text) { log(LogPriority::Debug, kDebugLogTag, text); }

}  // namespace

Scene* GamesLayer::scene() {
    Scene* scene = Scene::create();
    if (GamesLayer* layer = create()) scene->addChild(layer);
    return scene;
}

GamesLayer* GamesLayer::create() { return createInitialised<GamesLayer>(); }

bool GamesLayer::init() {
    if (!initBase()) return false;
    debugLine("GamesLayer");
    getPopupLayer();
    return true;
}

// The order matters: games has to be filled and shuffled before reloadData() asks this layer for
// the cell count and the tiles.
GamesLayer* GamesLayer::getPopupLayer() {
    games.clear();
    for (GameRow& row : gameTable::load()) {
        auto* item = new gameItem(std::move(row.title), std::move(row.storeId), std::move(row.iconPath));
        games.emplace_back(item);
        // Gives up the reference that came with new, leaving the list's own. Released before
        // emplace_back(), the item could be gone before the list held it.
        item->release();
    }

    // Every step draws from all but the last place, whatever i is; with fewer than two games
    // there is nothing to draw from (and nothing to shuffle).
    const std::size_t n = games.size();
    if (n >= 2) {
        // The test comes before the decrement, so the unsigned i runs from n - 1 down to 0 without
        // wrapping. With three games i is 2, 1, 0 and j is 0 or 1 each time.
        for (std::size_t i = n; i-- > 0;) {
            const std::size_t j = Random::instance().next() % (n - 1);
            std::swap(games[i], games[j]);
        }
    } else {
        log(LogPriority::Warn, "GamesLayer", "the game table needs at least two games; the list is not shuffled");
    }
    debugLine("GamesLayer 1");

    // At a design width of 800 this is 35, and the labels take a part of it cut to a whole number:
    // 0.5 gives 17.
    const double size = standardSize();
    const std::string background = "bg" + std::to_string(gameData::getData()->nTheme) + ".png";
    addGraphics(0, 0, background.c_str(), nullptr);
    addLabel(static_cast<float>(nWidth / 2), 50, "Exit Game", "Arial Bold", static_cast<int>(size * 0.8), nullptr)
        ->setColor(kBlack);
    addLabel(400, 150, "More games from same developer, tap icon to download", "Arial Bold",
             static_cast<int>(size * 0.5), nullptr)
        ->setColor(kBlack);
    if (const std::string& note = gameConfig().linkNote; !note.empty())
        addLabel(400, 178, note.c_str(), "Arial Bold", static_cast<int>(size * 0.45), nullptr)->setColor(kBlack);
    debugLine("GamesLayer 2");
    addButton(static_cast<float>(nWidth - 177), 15, "leaderboard/btexit.png", nullptr, nullptr,
              [this](Ref* sender) { menuCloseCallback(sender); }, nullptr)
        ->setScale(1.1f);
    addButton(27, 15, "leaderboard/btcancel.png", nullptr, nullptr,
              [this](Ref* sender) { menuCancelCallback(sender); }, nullptr)
        ->setScale(1.3f);

    // The view is as wide as a cell, and its height of 950 shows 3.8 rows of 250.
    tableView = TableView::create(this, Size(800, 950));
    tableView->setDirection(ScrollDirection::Vertical);
    tableView->setPosition(0, 130);
    tableView->setVerticalFillOrder(VerticalFillOrder::TopDown);
    tableView->setDelegate(this);
    // Both are needed before reloadData(), because tableCellAtIndex() places the tiles by them.
    // The divisions are whole: 250 / 1 is 250 and 800 / 3 is 266.
    rowHeight = cellHeight / rowsPerCell;
    columnWidth = cellWidth / columnsPerCell;
    addChild(tableView);
    tableView->reloadData();
    return this;
}

// The division drops the remainder and the added cell holds a part-filled row: 7 games give 3
// cells. An exact multiple ends in a blank cell, so 6 games also give 3, and an empty list gives
// 1.
int GamesLayer::numberOfCellsInTableView(TableView*) {
    return static_cast<int>(games.size()) / (rowsPerCell * columnsPerCell) + 1;
}

Size GamesLayer::tableCellSizeForIndex(TableView*, int) {
    return Size(static_cast<float>(cellWidth), static_cast<float>(cellHeight));
}

TableViewCell* GamesLayer::tableCellAtIndex(TableView*, int idx) {
    TableViewCell* cell = TableViewCell::create();
    GraphicsBase* tiles = GraphicsBase::create(static_cast<float>(cellWidth), static_cast<float>(cellHeight));
    // The table still gets a cell to show, only without tiles.
    if (tiles == nullptr) return cell;
    const int titleSize = static_cast<int>(standardSize() * 0.75);
    const int first = idx * rowsPerCell * columnsPerCell;
    for (int r = 0; r < rowsPerCell; ++r) {
        for (int c = 0; c < columnsPerCell; ++c) {
            // The place in the whole list: cell 2, column 1 is game 7.
            const int i = first + r * columnsPerCell + c;
            // Leaves the column loop only, but a later row would start at a still higher i and
            // stop at once too.
            if (i < 0 || i >= static_cast<int>(games.size())) break;
            const gameItem& game = *games[static_cast<std::size_t>(i)];
            // The middle of the column: 133, 399 and 665 with a column width of 266.
            const float x = static_cast<float>(columnWidth * c + columnWidth / 2);
            const float y = static_cast<float>(rowHeight * r);
            // The card is centred under its title, and drawn wide enough for the longest one.
            Sprite* card = tiles->addGraphics(x, y, "games/gamebase.png", nullptr);
            card->setPosition(card->position() - Vec2(card->contentSize().width / 2, 0));
            MenuItemImage* icon = tiles->addButton(x - 36, y + 22, game.iconPath.c_str(), nullptr, nullptr,
                                                   [this](Ref* sender) { gameClicked(sender); }, nullptr);
            icon->setScale(1.6f);
            // The tag is the place in games, not in the cell, so games must keep its order while
            // the tiles are on screen.
            icon->setTag(i);
            tiles->addLabel(x, y + 175, game.title.c_str(), titleSize, nullptr)->setColor(kBlack);
        }
    }
    cell->addChild(tiles, 1);
    return cell;
}

// The delegate interface asks for this method, but taps are handled by the icons through
// gameClicked().
void GamesLayer::tableCellTouched(TableView*, TableViewCell*) {}

void GamesLayer::gameClicked(Ref* sender) {
    const auto* icon = dynamic_cast<const Node*>(sender);
    // A negative tag has to be refused before the cast to size_t, which would turn it into a huge
    // index.
    if (icon == nullptr || icon->tag() < 0 || icon->tag() >= static_cast<int>(games.size())) return;
    javaInvoke::showAppDownload(games[static_cast<std::size_t>(icon->tag())]->storeId, gameData::DownloadMarket);
}

void GamesLayer::menuCloseCallback(Ref*) {
    // Opened with bExitAd set, the list acts as the exit dialog and this ends the application;
    // otherwise it only returns to the screen below.
    if (bExitAd) Director::instance().end();
    else Director::instance().popScene();
}

void GamesLayer::menuCancelCallback(Ref*) {
    Director::instance().popScene();
    // Brings back the banner that the menu hid before it pushed this list. Cancel takes this way
    // whatever bExitAd holds.
    javaInvoke::showAds(1);
}
