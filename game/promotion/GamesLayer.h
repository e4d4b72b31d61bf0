// The more-games list, the game's exit dialog: "Exit Game", an invitation line (and the host's
// line on where the games open, if it gives one), exit and cancel buttons and a scrolling grid of the maker's games, three to a row, shuffled anew at
// every opening; an icon opens its game's store page through the Java part.
// Depends on GraphicsBase, the engine's table view and random source, the game table,
// javaInvoke, the player record and the game's configuration.
#pragma once

#include <vector>

#include "engine/base/Ref.h"
#include "engine/widgets/TableView.h"
#include "game/promotion/gameItem.h"
#include "game/screenkit/GraphicsBase.h"

namespace engine { class Scene; }

class GamesLayer : public GraphicsBase, public engine::TableViewDataSource, public engine::TableViewDelegate {
public:
    // Set by the main menu before it opens the list: the exit button then ends the application.
    static bool bExitAd;

    static engine::Scene* scene();
    static GamesLayer* create();

    bool init() override;
    // Builds the list and the dialog; returns this layer.
    GamesLayer* getPopupLayer();

    engine::Size tableCellSizeForIndex(engine::TableView* table, int idx) override;
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, int idx) override;
    int numberOfCellsInTableView(engine::TableView* table) override;
    void tableCellTouched(engine::TableView* table, engine::TableViewCell* cell) override;

    // The sender's tag is the game's place in the shuffled list.
    void gameClicked(engine::Ref* sender);
    void menuCloseCallback(engine::Ref* sender);
    void menuCancelCallback(engine::Ref* sender);

    std::vector<engine::RefPtr<gameItem>> games;
    int rowHeight = 0;
    int columnWidth = 0;
    int rowsPerCell = 1;
    int columnsPerCell = 3;
    int cellWidth = 800;
    int cellHeight = 250;
    engine::TableView* tableView = nullptr;

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    GamesLayer() = default;
};
