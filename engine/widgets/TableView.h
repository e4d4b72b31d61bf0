// A table view: a scrolling view of cells in one column (vertical) or one row (horizontal).
// A data source says how many cells there are, how big each is and makes the cell at an
// index; only the cells in view exist, made as they scroll in and put aside for reuse as they
// scroll out. A delegate hears of taps on cells and of scrolling. Depends on ScrollView.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/widgets/ScrollView.h"

namespace engine {

class TableView;

class TableViewCell : public Node {
public:
    static TableViewCell* create();
    // The index the cell shows; -1 while it waits for reuse.
    int idx() const { return idx_; }
    void setIdx(int idx) { idx_ = idx; }

protected:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    TableViewCell() = default;

private:
    int idx_ = -1;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual Size tableCellSizeForIndex(TableView* table, int idx) = 0;
    // A new cell, or one from dequeueCell; null leaves a gap.
    virtual TableViewCell* tableCellAtIndex(TableView* table, int idx) = 0;
    virtual int numberOfCellsInTableView(TableView* table) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) = 0;
};

// Vertical tables only: whether cell 0 is at the top or at the bottom.
enum class VerticalFillOrder { TopDown, BottomUp };

class TableView : public ScrollView {
public:
    // Neither the data source nor the delegate is retained.
    static TableView* create(TableViewDataSource* dataSource, Size viewSize);
    bool init(TableViewDataSource* dataSource, Size viewSize);

    void setDataSource(TableViewDataSource* dataSource) { dataSource_ = dataSource; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    // Also the scroll delegate.
    void setDelegate(TableViewDelegate* delegate);
    TableViewDelegate* delegate() const { return delegate_; }
    void setVerticalFillOrder(VerticalFillOrder order);
    VerticalFillOrder verticalFillOrder() const { return fillOrder_; }

    // Asks the data source again for the count and sizes and rebuilds the cells in view,
    // keeping the distance scrolled from the start where the new content allows.
    void reloadData();
    // The cell in view at idx, or null.
    TableViewCell* cellAtIndex(int idx) const;
    // A cell that scrolled out, for the data source to fill again; null when none waits.
    TableViewCell* dequeueCell();
    std::size_t cellsInView() const { return cells_.size(); }

protected:
    template <class T, class... Args>
    friend T* createInitialised(Args&&... args);
    TableView() = default;

    void didScroll() override;
    void tapped(Vec2 containerPoint) override;

private:
    bool vertical() const { return direction() != ScrollDirection::Horizontal; }
    // Where cell idx starts along the table, from the start of the fill (the top when top-down).
    float startOf(int idx) const { return starts_[idx]; }
    // The cell's origin in the container.
    Vec2 cellOrigin(int idx) const;
    // The index whose span holds a distance from the start of the fill, clamped to the cells.
    int indexAt(float distance) const;
    void updateCells();
    void putAside(int idx);

    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    VerticalFillOrder fillOrder_ = VerticalFillOrder::BottomUp;
    std::vector<float> starts_;  // count + 1 entries: each cell's start, then the total length
    std::vector<Size> sizes_;    // each cell's size, as the data source gave it
    bool loaded_ = false;
    std::map<int, RefPtr<TableViewCell>> cells_;  // in view, by index; children of the container
    std::vector<RefPtr<TableViewCell>> reusable_;
    bool updating_ = false;
};

}  // namespace engine
