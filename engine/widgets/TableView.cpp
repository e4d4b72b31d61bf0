// Cells laid along the table, made as they come into view and put aside as they leave it.
#include "engine/widgets/TableView.h"

#include <algorithm>
#include <iterator>

namespace engine {

// Lays cells end to end along one axis and keeps those that overlap the view as children of the
// container. reloadData takes the count and sizes from the data source and builds starts_, the
// running sum that startOf, indexAt and cellOrigin read. updateCells compares it with the visible
// range, puts aside the cells that left and asks the data source for those missing. Scrolling and
// zooming arrive there through didScroll, and updating_ stops it from being entered again while
// cells are being changed.
TableViewCell* TableViewCell::create() { return createInitialised<TableViewCell>(); }

TableView* TableView::create(TableViewDataSource* dataSource, Size viewSize) {
    return createInitialised<TableView>(dataSource, viewSize);
}

bool TableView::init(TableViewDataSource* dataSource, Size viewSize) {
    if (!ScrollView::init(viewSize, nullptr)) return false;
    dataSource_ = dataSource;
    setDirection(ScrollDirection::Vertical);
    // A single entry stands for no cells and length 0, so starts_.back() is valid before the first
    // load.
    starts_ = {0};
    return true;
}

void TableView::setDelegate(TableViewDelegate* delegate) {
    delegate_ = delegate;
    // The base class keeps its own pointer for scroll and zoom calls; the one above serves taps.
    ScrollView::setDelegate(delegate);
}

void TableView::setVerticalFillOrder(VerticalFillOrder order) {
    if (order == fillOrder_) return;
    fillOrder_ = order;
    // Before the first load the data source may not be ready to answer.
    if (loaded_) reloadData();
}

Vec2 TableView::cellOrigin(int idx) const {
    if (!vertical()) return {startOf(idx), 0};
    if (fillOrder_ == VerticalFillOrder::BottomUp) return {0, startOf(idx)};
    // Node y grows upward, so a top-down cell is placed by its far end. For heights 30 and 50,
    // starts_ is 0, 30, 80: cell 0 gets y = 50 and cell 1 gets y = 0.
    return {0, starts_.back() - startOf(idx + 1)};
}

int TableView::indexAt(float distance) const {
    const int count = static_cast<int>(starts_.size()) - 1;
    if (count <= 0) return -1;
    // The final total is left out of the search. With starts_ 0, 30, 80, distance 29 gives cell 0
    // and 30 gives cell 1; distances before the start or past the end clamp to the first or last
    // cell.
    const auto after = std::upper_bound(starts_.begin(), starts_.end() - 1, distance);
    return std::clamp(static_cast<int>(std::distance(starts_.begin(), after)) - 1, 0, count - 1);
}

void TableView::reloadData() {
    const Size view = viewSize();
    const float zoom = zoomScale();
    // Read before the container is resized, since the top-down distance depends on the old height.
    const Vec2 offset = contentOffset();
    // How far the view had scrolled from the start of the fill, in view units.
    const float scrolled = !vertical() ? -offset.x
                           : fillOrder_ == VerticalFillOrder::TopDown
                               ? view.height - (offset.y + container()->contentSize().height * zoom)
                               : -offset.y;

    while (!cells_.empty()) putAside(cells_.begin()->first);
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfCellsInTableView(this)) : 0;
    starts_.assign(1, 0.0f);
    starts_.reserve(count + 1);
    sizes_.clear();
    sizes_.reserve(count);
    for (int idx = 0; idx < count; ++idx) {
        const Size given = dataSource_->tableCellSizeForIndex(this, idx);
        // Negative sizes become 0 so that starts_ never decreases, which the binary search in
        // indexAt relies on.
        const Size size(std::max(0.0f, given.width), std::max(0.0f, given.height));
        sizes_.push_back(size);
        starts_.push_back(starts_.back() + (vertical() ? size.height : size.width));
    }
    loaded_ = true;
    const float total = starts_.back();

    updating_ = true;  // the cells are rebuilt once, below
    setContainerSize(vertical() ? Size(view.width, total) : Size(total, view.height));
    Vec2 next = offset;
    if (!vertical())
        next.x = -scrolled;
    else if (fillOrder_ == VerticalFillOrder::TopDown)
        next.y = view.height - scrolled - total * zoom;
    else
        next.y = -scrolled;
    // Top-down, a view 100 high over 300 of content at offset -150 has the content's top 50 above
    // the view's. If the total grows to 400 at zoom 1, the new offset is -250, which keeps it 50
    // above. On a first load the result falls below the minimum and clamps to show the top.
    setContentOffset(next);
    updating_ = false;
    // Called directly because the two setters above do not reach didScroll when the offset stays
    // the same, and are held off by updating_ when it changes.
    updateCells();
}

void TableView::didScroll() { updateCells(); }

void TableView::putAside(int idx) {
    const auto found = cells_.find(idx);
    if (found == cells_.end()) return;
    // This reference keeps the cell alive once the map and the container have let go of it.
    RefPtr<TableViewCell> cell = found->second;
    cells_.erase(found);
    cell->removeFromParent(true);
    cell->setIdx(-1);
    reusable_.push_back(std::move(cell));
}

TableViewCell* TableView::dequeueCell() {
    if (reusable_.empty()) return nullptr;
    RefPtr<TableViewCell> cell = std::move(reusable_.back());
    reusable_.pop_back();
    // Alive until the end of the frame, by when the data source has handed it back.
    cell->retain();
    cell->autorelease();
    return cell.get();
}

TableViewCell* TableView::cellAtIndex(int idx) const {
    const auto found = cells_.find(idx);
    return found == cells_.end() ? nullptr : found->second.get();
}

void TableView::updateCells() {
    if (updating_ || !dataSource_) return;
    updating_ = true;
    const Size view = viewSize();
    const float zoom = zoomScale();
    const Vec2 offset = contentOffset();
    const float total = starts_.back();
    // The part of the fill the view shows, as distances from its start.
    float from = 0, to = 0;
    if (!vertical()) {
        // Dividing by the zoom turns view units into the container's own, in which starts_ is
        // measured.
        from = -offset.x / zoom;
        to = (view.width - offset.x) / zoom;
    } else {
        const float low = -offset.y / zoom, high = (view.height - offset.y) / zoom;
        const bool topDown = fillOrder_ == VerticalFillOrder::TopDown;
        // Top-down distances run against y: with a total of 300 and y from 150 to 250 in view, the
        // range is 50 to 150.
        from = topDown ? total - high : low;
        to = topDown ? total - low : high;
    }
    const auto shows = [&](int idx) { return startOf(idx) < to && startOf(idx + 1) > from; };

    // Collected first because putAside erases from cells_, which would break the loop over it.
    // Putting aside comes before making cells, so dequeueCell can hand these out in the same pass.
    std::vector<int> gone;
    for (const auto& [idx, cell] : cells_)
        if (!shows(idx)) gone.push_back(idx);
    for (int idx : gone) putAside(idx);

    const int count = static_cast<int>(starts_.size()) - 1;
    // With no cells indexAt gives -1, which becomes 0 and fails the count test at once.
    for (int idx = std::max(0, indexAt(from)); idx >= 0 && idx < count && startOf(idx) < to; ++idx) {
        if (!shows(idx) || cells_.contains(idx)) continue;
        TableViewCell* cell = dataSource_->tableCellAtIndex(this, idx);
        // Nothing is stored for a gap, so the data source is asked for it again at the next update
        // while it is in view.
        if (!cell) continue;
        cell->setIdx(idx);
        cell->setAnchorPoint({0, 0});
        cell->setContentSize(sizes_[idx]);
        cell->setPosition(cellOrigin(idx));
        if (cell->parent() != container()) {
            cell->removeFromParent(false);
            container()->addChild(cell);
        }
        cells_[idx] = cell;
    }
    updating_ = false;
}

void TableView::tapped(Vec2 containerPoint) {
    if (!delegate_) return;
    const float along = !vertical() ? containerPoint.x
                        : fillOrder_ == VerticalFillOrder::TopDown ? starts_.back() - containerPoint.y
                                                                   : containerPoint.y;
    TableViewCell* cell = cellAtIndex(indexAt(along));
    // indexAt clamps, so a tap past the last cell still finds that cell, and a cell may be
    // narrower than the view; the box test turns such taps away.
    if (!cell || !cell->boundingBox().contains(containerPoint)) return;
    // Holds the table through the call, in case the delegate lets go of it.
    RefPtr<TableView> keep(this);
    delegate_->tableCellTouched(this, cell);
}

}  // namespace engine
