// The leaderboard's four list screens (Today, Week, Ahead Players, AllTime): their panel,
// column titles, status and rank lines, the table of entries and the request that fills it.
#include <cstdio>
#include <iterator>
#include <string>

#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/Sprite.h"
#include "engine/widgets/Menu.h"
#include "game/scores/LeaderboardScene.h"
#include "game/scores/score.h"
#include "game/shell/gameData.h"

using namespace engine;

namespace {

// The request of each list screen, by screen index (the submit screen, 0, sends none).
struct ListRequest {
    const char* report;
    int cat;
};
constexpr ListRequest kListRequests[] = {{"", 0}, {"daily", 1}, {"weekly", 1}, {"all", 2}, {"all", 1}};
constexpr int kListCount = 10;
constexpr int kListAscending = 0;

constexpr Size kCellSize{730, 65};

// A black label of the list's fonts, left-aligned and vertically centred in a box.
Label* boxLabel(const std::string& text, float size, Size box, Color3 color) {
    Label* label = Label::create(text, GraphicsBase::fontName, size, box, TextHAlign::Left, TextVAlign::Center);
    label->setColor(color);
    return label;
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

List* LeaderboardScene::getListLayer(int index) {
    List* nodes = List::create();
    const int w = nWidth;
    const int h = nHeight;
    nodes->add(addScaleGraphics(static_cast<float>(w / 2 - 450), 123, 900, static_cast<float>(h - 125),
                                pref + "board.png", nullptr));
    nodes->add(addGraphics(static_cast<float>(w / 2 - 365), 135, (pref + "popupheader.png").c_str(), nullptr));

    struct Column {
        const char* title;
        float width;
        int x;
    };
    const Column columns[] = {{"Score", 300, w / 2 - 165}, {"Player", 200, w / 2 - 65}, {"City / Country", 300, w / 2 + 235}};
    for (const Column& column : columns) {
        Label* title = boxLabel(column.title, fontSize, Size(column.width, 65), kWhite);
        title->setPosition(centrePosition(static_cast<float>(column.x), 170));
        addWithOrder(title, nullptr);
        nodes->add(title);
    }

    listStatusLabel = addLabel1(static_cast<float>(w / 2), static_cast<float>(h / 2), "Loading info...", fontName,
                                fontSize, nullptr);
    setStatusColour(listStatusLabel, kBlack);
    // A message with its reason under it wraps inside the panel.
    listStatusLabel->setDimensions(Size(static_cast<float>(w - kStatusInset), 0));
    nodes->add(listStatusLabel);

    if (!scoreList) scoreList = List::create();
    scoreList->clear();

    listTable = TableView::create(this, Size(730, static_cast<float>(h - 457)));
    listTable->setDelegate(this);
    listTable->setDirection(ScrollDirection::Vertical);
    listTable->setVerticalFillOrder(VerticalFillOrder::TopDown);
    listTable->setPosition(static_cast<float>(w / 2 - 365), 250);
    listTable->reloadData();
    addWithOrder(listTable, nullptr);
    nodes->add(listTable);

    myRankLabel = addLabel1(static_cast<float>(w / 3), static_cast<float>(h - 195), "MY RANK: ", fontName, fontSize,
                            nullptr);
    myRankLabel->setColor(kBlack);
    nodes->add(myRankLabel);

    nodes->add(addLabelButton(static_cast<float>(w / 2 + 195), static_cast<float>(h - 240),
                              [this](Ref* sender) { closeCallback(sender); }, "Close", 0, nodes));

    if (index > 0 && index < static_cast<int>(std::size(kListRequests))) {
        const ListRequest& request = kListRequests[index];
        nListScreenAsked = index;
        getTopScorer(gameData::gameName, kListCount, kListAscending, request.report, gameData::getData()->devid,
                     request.cat);
    }
    return nodes;
}

// ---- table-view data source and delegate

int LeaderboardScene::numberOfCellsInTableView(TableView*) {
    return scoreList ? static_cast<int>(scoreList->count()) : 0;
}

Size LeaderboardScene::tableCellSizeForIndex(TableView*, int) { return kCellSize; }

TableViewCell* LeaderboardScene::tableCellAtIndex(TableView*, int idx) {
    TableViewCell* cell = TableViewCell::create();
    // Every table shares scoreList; a table whose count dates from an earlier, longer list
    // may ask past its end, and gets an empty row there.
    const auto* row = scoreList && idx >= 0 && static_cast<std::size_t>(idx) < scoreList->count()
                          ? dynamic_cast<const score*>(scoreList->at(static_cast<std::size_t>(idx)))
                          : nullptr;
    if (row == nullptr) return cell;

    Sprite* stripe = Sprite::create(pref + (idx % 2 == 1 ? "liststripe1.png" : "liststripe2.png"));
    stripe->setAnchorPoint(Vec2(0, 0));
    stripe->setPosition(0, 0);
    cell->addChild(stripe);

    const auto cellFont = static_cast<float>(Director::instance().designSize().width / 480 * 21 * 0.7);
    Label* rank = Label::create(std::to_string(idx + 1) + ".", fontName, cellFont, Size(), TextHAlign::Center);
    rank->setColor(kBlack);
    rank->setPosition(20, 32);
    cell->addChild(rank);

    // Each text starts where its column does and stays on one line, cut with an ellipsis short
    // of the next column (the score's box would reach under the name, the place's past the
    // stripe's right end).
    struct Column {
        std::string text;
        float left;
        float width;
    };
    const Column columns[] = {{formatted("%.0f", static_cast<double>(row->fScore)), 50, 190},
                              {row->name, 250, 200},
                              {row->city + " / " + row->country, 460, 256}};
    for (const Column& column : columns) {
        Label* label = boxLabel(column.text, cellFont, Size(column.width, 65), kBlack);
        label->setOneLine(true);
        label->setPosition(column.left + column.width / 2, 32);
        cell->addChild(label);
    }
    return cell;
}

void LeaderboardScene::tableCellTouched(TableView*, TableViewCell*) {}

void LeaderboardScene::scrollViewDidScroll(ScrollView*) {}

void LeaderboardScene::scrollViewDidZoom(ScrollView*) {}
