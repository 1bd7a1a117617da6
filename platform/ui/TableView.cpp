/*
 * Shows a vertically scrolling table that keeps geometry per section (row count, row heights,
 * where each height came from, prefix row tops) and gives cells only to rows crossing the visible
 * bounds. reloadData asks the data source for counts and the delegate for fixed heights.
 * recomputeGeometry turns heights into tops and the content size. layoutCells measures self-sizing
 * rows as they come on screen, retires cells that left and installs newcomers, reusing cells from
 * pools kept per identifier. Row and section edits queue as Updates and are applied together by
 * applyUpdates. `layoutDepth_` defers reloads and updates asked for during a layout pass until the
 * pass ends.
 */
#include "ui/TableView.h"

#include "foundation/MainThread.h"
#include "ui/Unmodelled.h"

#include <algorithm>
#include <cmath>
#include "foundation/RunLoop.h"
#include "ui/ListFailure.h"

namespace ui {

namespace {

// Height sources of a row.
constexpr char kUnknown = 0;   // an estimate stands in
constexpr char kAsked = 1;     // the delegate or the table's row height said so
constexpr char kMeasured = 2;  // the cell measured itself at the current width

std::string str(int64_t v) { return std::to_string(v); }

}  // namespace

TableView::TableView(gfx::Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setAlwaysBounceVertical(true);
    setBackgroundColor(gfx::Color::white());
}

TableView::~TableView() = default;

void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    // A new data source or delegate marks the table unloaded, so the next layout or query rebuilds
    // everything through reloadData.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) {
    // A delegate that is not a TableViewDelegate still becomes the scroll delegate, but table
    // callbacks then go nowhere.
    tableDelegate_ = std::dynamic_pointer_cast<TableViewDelegate>(delegate);
    ScrollView::setDelegate(delegate);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::fail(const std::string& message) { reportListFailure("TableView", message); }

// ---------------------------------------------------------------- looks

void TableView::setSeparatorStyle(TableViewSeparatorStyle s) {
    separatorStyle_ = s;
    // Separators are pushed to the visible cells now; cells installed later pick them up in
    // installCell.
    for (auto& [ip, cell] : visible_) configureSeparator(*cell);
}

void TableView::setSeparatorColor(gfx::Color c) {
    separatorColor_ = c;
    for (auto& [ip, cell] : visible_) configureSeparator(*cell);
}

void TableView::setSeparatorInset(gfx::EdgeInsets i) {
    separatorInset_ = i;
    for (auto& [ip, cell] : visible_) configureSeparator(*cell);
}

void TableView::configureSeparator(TableViewCell& cell) {
    cell.setTableSeparator(separatorStyle_ == TableViewSeparatorStyle::SingleLine, separatorColor_, separatorInset_);
}

void TableView::setTableHeaderView(std::shared_ptr<View> view) {
    // The old view is detached only when a different view replaces it.
    if (tableHeaderView_ && tableHeaderView_ != view) tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = std::move(view);
    geometryDirty_ = true;
    // A header change shifts every section, so a loaded table lays out again in full. An unloaded
    // one only places the header and footer views.
    if (loaded_) layoutCells();
    else placeTableViews();
}

void TableView::setTableFooterView(std::shared_ptr<View> view) {
    if (tableFooterView_ && tableFooterView_ != view) tableFooterView_->removeFromSuperview();
    tableFooterView_ = std::move(view);
    geometryDirty_ = true;
    if (loaded_) layoutCells();
    else placeTableViews();
}

void TableView::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_ && backgroundView_ != view) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    placeTableViews();
}

// The header's height is read from its frame, so that frame must be set before the header is
// assigned.
double TableView::sectionsTop() const { return tableHeaderView_ ? tableHeaderView_->frame().height() : 0; }

void TableView::placeTableViews() {
    double w = bounds().width();
    if (backgroundView_) {
        // The background goes to index 0, so cells and section views draw above it.
        if (backgroundView_->superviewPointer() != this) insertSubviewAt(backgroundView_, 0);
        else sendSubviewToBack(backgroundView_.get());
        backgroundView_->setFrame(bounds());
    }
    if (tableHeaderView_) {
        if (tableHeaderView_->superviewPointer() != this) addSubview(tableHeaderView_);
        tableHeaderView_->setFrame({0, 0, w, tableHeaderView_->frame().height()});
    }
    if (tableFooterView_) {
        if (tableFooterView_->superviewPointer() != this) addSubview(tableFooterView_);
        // The footer follows the last section, or the table header when there are no sections.
        double y = sections_.empty() ? sectionsTop() : sections_.back().bottom();
        tableFooterView_->setFrame({0, y, w, tableFooterView_->frame().height()});
    }
}

// ---------------------------------------------------------------- cells and reuse

void TableView::registerCell(const std::string& identifier, CellFactory factory) {
    cellFactories_[identifier] = std::move(factory);
}

void TableView::registerHeaderFooter(const std::string& identifier, HeaderFooterFactory factory) {
    headerFactories_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    // operator[] creates an empty pool for an identifier seen for the first time.
    auto& pool = pool_[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        // Only pooled cells get prepareForReuse; cells fresh from a factory do not.
        cell->prepareForReuse();
        return cell;
    }
    auto f = cellFactories_.find(identifier);
    if (f == cellFactories_.end() || !f->second) return nullptr;
    auto cell = f->second(identifier);
    // A cell built without its own identifier takes the registered one, so enqueue can pool it
    // later.
    if (cell && cell->reuseIdentifier_.empty()) cell->reuseIdentifier_ = identifier;
    return cell;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath) {
    auto cell = dequeueReusableCell(identifier);
    // An unknown identifier is reported, and a default cell is still returned so callers always
    // get one.
    if (!cell) {
        fail("no cell is registered for the identifier \"" + identifier + "\"");
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, identifier);
    }
    double h = TableViewCell::kDefaultHeight;
    // Sizes the cell to its row's current height (estimate or known) so it can lay out before
    // being installed. Invalid paths get the default height.
    if (validIndexPath(indexPath)) h = sections_[indexPath.section].heights[indexPath.row];
    cell->setFrame({0, 0, bounds().width(), h});
    return cell;
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterView(const std::string& identifier) {
    auto& pool = headerPool_[identifier];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        return v;
    }
    auto f = headerFactories_.find(identifier);
    if (f == headerFactories_.end() || !f->second) return nullptr;
    return f->second(identifier);
}

size_t TableView::reusableCellCount(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

void TableView::enqueue(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    // Cells without an identifier are only detached, never pooled.
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

std::shared_ptr<TableViewCell> TableView::obtainCell(const IndexPath& ip) {
    std::shared_ptr<TableViewCell> cell;
    if (auto ds = dataSource()) cell = ds->cellForRow(*this, ip);
    if (!cell) {
        // A missing cell is reported and replaced by a blank one, so every wanted row still gets a
        // cell.
        fail("the data source gave no cell for row " + ip.str());
        cell = std::make_shared<TableViewCell>();
    }
    return cell;
}

void TableView::installCell(const IndexPath& ip, const std::shared_ptr<TableViewCell>& cell) {
    visible_[ip] = cell;
    const Section& s = sections_[ip.section];
    // Example: a section with rowsTop 100 and row heights 44 and 60 puts row 1 at y = 144, 60
    // high.
    cell->setFrame({0, s.rowsTop() + s.tops[ip.row], bounds().width(), s.heights[ip.row]});
    configureSeparator(*cell);
    bool sel = selected_.count(ip) != 0;
    if (cell->isSelected() != sel) cell->setSelected(sel, false);
    if (cell->superviewPointer() != this) {
        // Cells go just above the background view (index 1) or at the very bottom. Section views,
        // which layoutSupplementary brings to the front, stay above them.
        size_t index = backgroundView_ && backgroundView_->superviewPointer() == this ? 1 : 0;
        insertSubviewAt(cell, index);
    }
    cell->setHidden(false);
    // The cell is laid out before willDisplayCell, so the delegate sees its final subviews.
    cell->layoutIfNeeded();
    if (auto d = delegate()) d->willDisplayCell(*this, *cell, ip);
}

void TableView::retireCell(const IndexPath& ip, const std::shared_ptr<TableViewCell>& cell, bool displayed) {
    // `displayed` says whether the delegate already saw the cell in willDisplayCell; only then
    // does it get didEndDisplayingCell.
    if (displayed) {
        if (auto d = delegate()) d->didEndDisplayingCell(*this, *cell, ip);
    }
    enqueue(cell);
}

void TableView::clearDisplayed() {
    // Moving the map out first means delegate callbacks during retirement see no visible cells.
    auto shown = std::move(visible_);
    visible_.clear();
    for (auto& [ip, cell] : shown) retireCell(ip, cell, true);
    auto prepared = std::move(prepared_);
    prepared_.clear();
    // Prepared cells were measured but never shown, so they are pooled without a delegate call.
    for (auto& [ip, cell] : prepared) enqueue(cell);
    auto dropHeaders = [this](std::map<int64_t, std::shared_ptr<View>>& views) {
        for (auto& [s, v] : views) {
            // Released section views are kept in a list, so the next layoutSupplementary detaches
            // those it did not reuse.
            releasedSupplementary_.push_back(v);
            if (auto hf = std::dynamic_pointer_cast<TableViewHeaderFooterView>(v); hf && !hf->reuseIdentifier().empty())
                headerPool_[hf->reuseIdentifier()].push_back(hf);
        }
        views.clear();
    };
    dropHeaders(headerViews_);
    dropHeaders(footerViews_);
}

// ---------------------------------------------------------------- loading and heights

void TableView::ensureLoaded() {
    if (!loaded_) reloadData();
}

// Any positive estimated row height makes rows lazy: no row height is asked at load, and rows get
// their heights only as they come on screen.
bool TableView::rowIsLazy() const { return estimatedRowHeight_ > 0; }

void TableView::setEstimatedSectionHeaderHeight(double h) {
    estimatedHeaderHeight_ = h;
    // Only the value is stored; resolveHeader still asks each exact header height.
    if (h > 0) noteNotModelled("estimated section header heights (every header height is asked exactly, at once)");
}

void TableView::setEstimatedSectionFooterHeight(double h) {
    estimatedFooterHeight_ = h;
    if (h > 0) noteNotModelled("estimated section footer heights (every footer height is asked exactly, at once)");
}

double TableView::estimateForRow() const {
    return estimatedRowHeight_ > 0 ? estimatedRowHeight_ : TableViewCell::kDefaultHeight;
}

void TableView::resolveHeader(int64_t section, Section& s) {
    auto d = delegate();
    auto h = d ? d->heightForHeader(*this, section) : std::nullopt;
    auto f = d ? d->heightForFooter(*this, section) : std::nullopt;
    // A delegate height wins over the table-wide default, and negative heights become zero.
    s.header = std::max(0.0, h.value_or(sectionHeaderHeight_));
    s.footer = std::max(0.0, f.value_or(sectionFooterHeight_));
}

TableView::Section TableView::loadSection(TableViewDataSource& ds, int64_t section, bool askHeights) {
    Section s;
    s.rows = std::max<int64_t>(0, ds.numberOfRows(*this, section));
    resolveHeader(section, s);
    // Every row starts at the estimate with an unknown source. A non-lazy load then overwrites the
    // rows whose height is given.
    s.heights.assign(static_cast<size_t>(s.rows), estimateForRow());
    s.known.assign(static_cast<size_t>(s.rows), kUnknown);
    s.tops.assign(static_cast<size_t>(s.rows) + 1, 0);
    if (askHeights && !rowIsLazy()) {
        auto d = delegate();
        for (int64_t r = 0; r < s.rows; ++r) {
            auto h = d ? d->heightForRow(*this, IndexPath{section, r}) : std::nullopt;
            double v = h.value_or(rowHeight_);
            // An automatic height keeps the estimate and the unknown source, so layoutCells
            // measures the row later.
            if (v == kTableViewAutomaticDimension) continue;  // measured when it comes on screen
            s.heights[r] = std::max(0.0, v);
            s.known[r] = kAsked;
        }
    }
    return s;
}

double TableView::measureRow(const IndexPath& ip, std::shared_ptr<TableViewCell>* cellOut) {
    auto d = delegate();
    auto h = d ? d->heightForRow(*this, ip) : std::nullopt;
    double v = h.value_or(rowHeight_);
    // A fixed height returns with no cell, which callers record as kAsked rather than kMeasured.
    if (v != kTableViewAutomaticDimension) return std::max(0.0, v);
    auto cell = obtainCell(ip);
    double width = bounds().width();
    // The width is set before measuring because heightForWidth depends on it; the old height is
    // kept.
    cell->setFrame({0, 0, width, cell->frame().height()});
    double measured = std::max(0.0, cell->heightForWidth(width));
    // The measured cell is handed back, so layout can display it without asking the data source
    // for another.
    if (cellOut) *cellOut = cell;
    return measured;
}

void TableView::reloadData() {
    fnd::assertMainThread("TableView::reloadData");
    // Asked from inside a data source or delegate call of a layout pass: after the pass.
    if (layoutDepth_ > 0) {
        reloadPending_ = true;
        return;
    }
    reloadPending_ = false;
    // Queued edits are dropped, because the reload already reflects everything the data source
    // reports now.
    pending_.clear();
    clearDisplayed();
    highlighted_.reset();
    selected_.clear();
    sections_.clear();
    // `loaded_` is set before the data source is asked, so queries made from its callbacks see a
    // loaded table instead of reloading again.
    loaded_ = true;
    if (auto ds = dataSource()) {
        int64_t n = std::max<int64_t>(0, ds->numberOfSections(*this));
        sections_.reserve(static_cast<size_t>(n));
        for (int64_t s = 0; s < n; ++s) sections_.push_back(loadSection(*ds, s, true));
    }
    geometryDirty_ = true;
    layoutCells();
}

void TableView::recomputeGeometry() {
    double y = sectionsTop();
    for (auto& s : sections_) {
        s.top = y;
        s.tops.resize(static_cast<size_t>(s.rows) + 1);
        s.tops[0] = 0;
        // tops[r] is the sum of the heights above row r: heights 44, 60 give tops 0, 44, 104, and
        // tops.back() is the rows' total.
        for (int64_t r = 0; r < s.rows; ++r) s.tops[r + 1] = s.tops[r] + s.heights[r];
        y = s.bottom();
    }
    // The content height includes the table footer. The content width matches the bounds, so
    // nothing scrolls sideways.
    if (tableFooterView_) y += tableFooterView_->frame().height();
    geometryDirty_ = false;
    setContentSize({bounds().width(), y});
}

void TableView::ensureGeometry() {
    ensureLoaded();
    if (geometryDirty_) recomputeGeometry();
}

bool TableView::validIndexPath(const IndexPath& ip) const {
    return ip.section >= 0 && ip.section < static_cast<int64_t>(sections_.size()) && ip.row >= 0 &&
           ip.row < sections_[ip.section].rows;
}

std::vector<IndexPath> TableView::rowsIn(double top, double bottom) {
    std::vector<IndexPath> out;
    if (bottom <= top) return out;
    for (int64_t si = 0; si < static_cast<int64_t>(sections_.size()); ++si) {
        const Section& s = sections_[si];
        double base = s.rowsTop();
        // Skips empty sections and sections lying wholly outside [top, bottom).
        if (s.rows == 0 || base >= bottom || base + s.tops.back() <= top) continue;
        // First row whose bottom lies below `top`.
        auto it = std::upper_bound(s.tops.begin() + 1, s.tops.end(), top - base);
        // Example: tops 0, 44, 104 and top - base = 50; upper_bound finds 104 at index 2, so r =
        // 1, the row spanning 44 to 104.
        int64_t r = static_cast<int64_t>(it - s.tops.begin()) - 1;
        // Zero-height rows are never listed, so they never get cells.
        for (; r < s.rows && base + s.tops[r] < bottom; ++r)
            if (s.heights[r] > 0) out.push_back({si, r});
    }
    return out;
}

// ---------------------------------------------------------------- layout

void TableView::layoutSubviews() {
    ScrollView::layoutSubviews();
    ensureLoaded();
    layoutCells();
}

void TableView::contentOffsetDidChange() {
    // Scrolling lays out only after a load, so an offset change alone never triggers a reload.
    if (loaded_) layoutCells();
}

void TableView::boundsSizeDidChange() {
    double w = bounds().width();
    // Only a real width change resets measured rows; heights that were asked or fixed stay as they
    // are.
    if (w != lastWidth_) {
        lastWidth_ = w;
        // Self-sized rows depend on the width.
        for (auto& s : sections_)
            for (auto& k : s.known)
                if (k == kMeasured) k = kUnknown;
    }
    geometryDirty_ = true;
    if (loaded_) layoutCells();
}

void TableView::layoutCells() {
    // Calls that re-enter from delegate or data source code during a pass are ignored; the outer
    // pass finishes the layout.
    if (layoutDepth_ > 0) return;
    ++layoutDepth_;
    ensureGeometry();
    // Recording the width here lets boundsSizeDidChange reset measured heights only when the width
    // really changes.
    lastWidth_ = bounds().width();
    double top = bounds().y(), bottom = top + bounds().height();
    // A table of zero width or height measures and installs no rows, and retires those it had.
    bool sized = bounds().width() > 0 && bounds().height() > 0;
    if (sized) {
        // Rows on screen that only have an estimate are measured; their new heights move the
        // rows below, so look again until nothing changes.
        for (int pass = 0; pass < 32; ++pass) {
            // The 32-pass cap ends the loop even if measuring keeps moving rows.
            bool changed = false;
            // Rows are measured top to bottom; `shift` is how far the ones measured so far
            // push the next, so measuring stops where the screen does.
            double shift = 0;
            for (auto& ip : rowsIn(top, bottom)) {
                if (!validIndexPath(ip)) break;  // the data source reloaded under us
                Section& s = sections_[ip.section];
                // Example: screen bottom 600 and a row resting at 560, while rows measured above
                // it grew by 50 in total. Its real top is 610, below the screen, so this pass
                // stops.
                if (s.rowsTop() + s.tops[ip.row] + shift >= bottom) break;
                if (s.known[ip.row] != kUnknown) continue;
                std::shared_ptr<TableViewCell> cell;
                double h = measureRow(ip, &cell);
                // measureRow can reach the data source, which may have reloaded and removed this
                // path.
                if (!validIndexPath(ip)) break;
                shift += h - s.heights[ip.row];
                s.heights[ip.row] = h;
                // A measured cell marks the row kMeasured, which a width change resets. A fixed
                // height marks it kAsked.
                s.known[ip.row] = cell ? kMeasured : kAsked;
                // The measured cell waits in `prepared_`, so the install loop shows it instead of
                // asking for another.
                if (cell) prepared_[ip] = cell;
                changed = true;
            }
            if (!changed) break;
            // Tops are recomputed after each pass that changed a height, so the next rowsIn sees
            // the shifted rows.
            recomputeGeometry();
        }
    }
    std::vector<IndexPath> rows = sized ? rowsIn(top, bottom) : std::vector<IndexPath>{};
    std::set<IndexPath> want(rows.begin(), rows.end());
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (want.count(it->first)) {
            ++it;
            continue;
        }
        auto ip = it->first;
        auto cell = it->second;
        it = visible_.erase(it);
        retireCell(ip, cell, true);
    }
    for (auto it = prepared_.begin(); it != prepared_.end();) {
        // A prepared cell is kept only for a wanted row that has no displayed cell; all others go
        // back to the pool.
        if (want.count(it->first) && !visible_.count(it->first)) {
            ++it;
            continue;
        }
        enqueue(it->second);
        it = prepared_.erase(it);
    }
    for (auto& ip : rows) {
        if (!validIndexPath(ip)) continue;
        auto it = visible_.find(ip);
        if (it != visible_.end()) {
            const Section& s = sections_[ip.section];
            // A row already showing is only reframed, without another willDisplayCell.
            it->second->setFrame({0, s.rowsTop() + s.tops[ip.row], bounds().width(), s.heights[ip.row]});
            continue;
        }
        std::shared_ptr<TableViewCell> cell;
        if (auto p = prepared_.find(ip); p != prepared_.end()) {
            cell = p->second;
            prepared_.erase(p);
        } else {
            cell = obtainCell(ip);
        }
        // Making the cell may have reloaded the table; if this path is gone, the new cell goes
        // back to the pool.
        if (!validIndexPath(ip)) {
            enqueue(cell);
            continue;
        }
        installCell(ip, cell);
    }
    layoutSupplementary(top, bottom);
    placeTableViews();
    --layoutDepth_;
    // A deferred reload takes priority and clears any queued edits. Otherwise queued edits apply
    // now, unless a begin/end bracket is still open.
    if (layoutDepth_ == 0 && reloadPending_) reloadData();
    else if (layoutDepth_ == 0 && updateDepth_ == 0 && !pending_.empty()) applyUpdates();
}

void TableView::layoutSupplementary(double top, double bottom) {
    auto d = delegate();
    gfx::EdgeInsets in = contentInset();
    // Content insets narrow the band that sticky plain-style headers and footers cling to.
    double visTop = top + in.top, visBottom = bottom - in.bottom;
    bool plain = style_ == TableViewStyle::Plain;
    double w = bounds().width();
    auto place = [&](std::map<int64_t, std::shared_ptr<View>>& views, int64_t si, double height, double y, bool header) {
        auto it = views.find(si);
        // Zero-height or off-screen section views are detached, and pooled when they carry a reuse
        // identifier.
        bool show = height > 0 && y < bottom && y + height > top;
        if (!show) {
            if (it != views.end()) {
                it->second->removeFromSuperview();
                if (auto hf = std::dynamic_pointer_cast<TableViewHeaderFooterView>(it->second);
                    hf && !hf->reuseIdentifier().empty())
                    headerPool_[hf->reuseIdentifier()].push_back(hf);
                views.erase(it);
            }
            return;
        }
        std::shared_ptr<View> v;
        if (it != views.end()) {
            v = it->second;
        } else if (d) {
            v = header ? d->viewForHeader(*this, si) : d->viewForFooter(*this, si);
            // When the delegate gives no view, nothing is kept, and it is asked again on the next
            // layout.
            if (!v) return;
            views[si] = v;
        } else {
            return;
        }
        if (v->superviewPointer() != this) addSubview(v);
        v->setFrame({0, y, w, height});
        // Section views come to the front, so sticky ones cover rows scrolling beneath.
        bringSubviewToFront(v.get());
    };
    for (int64_t si = 0; si < static_cast<int64_t>(sections_.size()); ++si) {
        const Section& s = sections_[si];
        double footerTop = s.rowsTop() + s.tops.back();
        double hy = s.top;
        double fy = footerTop;
        if (plain) {
            // Plain sections keep their header at the top and their footer at the bottom of
            // the visible area while their rows pass under them.
            hy = std::max(s.top, std::min(visTop, s.bottom() - s.header));
            // Header example: s.top 100, header 30, section bottom 400, visTop 250 gives hy =
            // max(100, min(250, 370)) = 250. Once visTop passes 370 the header stops there and
            // leaves with its section. The footer is clamped the same way between rowsTop and its
            // resting place.
            fy = std::max(s.rowsTop(), std::min(footerTop, visBottom - s.footer));
        }
        place(headerViews_, si, s.header, hy, true);
        place(footerViews_, si, s.footer, fy, false);
    }
    // Views released by clearDisplayed are detached now unless this pass took them back.
    auto released = std::move(releasedSupplementary_);
    releasedSupplementary_.clear();
    auto inUse = [this](const std::shared_ptr<View>& v) {
        for (const auto* views : {&headerViews_, &footerViews_})
            for (const auto& [si, shown] : *views)
                if (shown == v) return true;
        return false;
    };
    for (auto& v : released)
        if (!inUse(v) && v->superviewPointer() == this) v->removeFromSuperview();
}

// ---------------------------------------------------------------- updates

namespace {
// Rows move to their new places at once; an animation asked for is said once, not dropped
// silently.
void noteRowAnimation(TableViewRowAnimation animation) {
    if (animation != TableViewRowAnimation::None) noteNotModelled("table row animations (rows change at once)");
}
}  // namespace

void TableView::reloadRows(const std::vector<IndexPath>& p, TableViewRowAnimation a) {
    noteRowAnimation(a);
    // Each edit is queued. Outside a begin/end bracket and outside layout, it applies at once.
    queueUpdate({Update::ReloadRows, p, {}});
}
void TableView::insertRows(const std::vector<IndexPath>& p, TableViewRowAnimation a) {
    noteRowAnimation(a);
    queueUpdate({Update::InsertRows, p, {}});
}
void TableView::deleteRows(const std::vector<IndexPath>& p, TableViewRowAnimation a) {
    noteRowAnimation(a);
    queueUpdate({Update::DeleteRows, p, {}});
}
void TableView::reloadSections(const std::vector<int64_t>& s, TableViewRowAnimation a) {
    noteRowAnimation(a);
    queueUpdate({Update::ReloadSections, {}, s});
}
void TableView::insertSections(const std::vector<int64_t>& s, TableViewRowAnimation a) {
    noteRowAnimation(a);
    queueUpdate({Update::InsertSections, {}, s});
}
void TableView::deleteSections(const std::vector<int64_t>& s, TableViewRowAnimation a) {
    noteRowAnimation(a);
    queueUpdate({Update::DeleteSections, {}, s});
}

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
    // An unbalanced endUpdates does not take the depth below zero.
    if (updateDepth_ > 0) --updateDepth_;
    if (updateDepth_ == 0 && layoutDepth_ == 0) applyUpdates();
}

void TableView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    beginUpdates();
    if (updates) updates();
    endUpdates();
    // The completion runs later from the main run loop, never inside this call, and always
    // receives true.
    if (completion) fnd::RunLoop::main().post([completion = std::move(completion)] { completion(true); });
}

void TableView::queueUpdate(Update update) {
    pending_.push_back(std::move(update));
    if (updateDepth_ == 0 && layoutDepth_ == 0) applyUpdates();
}

void TableView::applyUpdates() {
    auto updates = std::move(pending_);
    pending_.clear();
    if (updates.empty()) return;
    // A table that never loaded simply loads what the data source says now.
    if (!loaded_) {
        reloadData();
        return;
    }
    auto ds = dataSource();
    // Any invalid batch is reported and replaced by a full reload, so the table ends up matching
    // the data source anyway.
    auto bail = [this](const std::string& message) {
        fail("invalid update: " + message);
        reloadData();
    };
    int64_t oldSections = static_cast<int64_t>(sections_.size());
    std::set<int64_t> delSec, insSec, relSec;
    std::map<int64_t, std::set<int64_t>> delRows, relRows, insRows;
    // Edits are gathered into sets, so a repeated path counts once. Row insertions are keyed by
    // new section numbers; deletions and reloads by old ones.
    for (auto& u : updates) {
        switch (u.kind) {
        case Update::InsertRows:
            for (auto& p : u.paths) insRows[p.section].insert(p.row);
            break;
        case Update::DeleteRows:
            for (auto& p : u.paths) delRows[p.section].insert(p.row);
            break;
        case Update::ReloadRows:
            for (auto& p : u.paths) relRows[p.section].insert(p.row);
            break;
        case Update::InsertSections: insSec.insert(u.sections.begin(), u.sections.end()); break;
        case Update::DeleteSections: delSec.insert(u.sections.begin(), u.sections.end()); break;
        case Update::ReloadSections: relSec.insert(u.sections.begin(), u.sections.end()); break;
        }
    }
    // Deleted and reloaded sections and rows must exist in the old layout.
    for (int64_t s : delSec)
        if (s < 0 || s >= oldSections) return bail("section " + str(s) + " to delete does not exist");
    for (int64_t s : relSec)
        if (s < 0 || s >= oldSections) return bail("section " + str(s) + " to reload does not exist");
    for (auto* m : {&delRows, &relRows})
        for (auto& [s, rows] : *m)
            for (int64_t r : rows)
                if (!validIndexPath({s, r})) return bail("row " + IndexPath{s, r}.str() + " to delete or reload does not exist");

    int64_t newSections = ds ? std::max<int64_t>(0, ds->numberOfSections(*this)) : 0;
    // Example: 5 sections, 1 deleted, 2 inserted; the data source must now report 6.
    int64_t expected = oldSections - static_cast<int64_t>(delSec.size()) + static_cast<int64_t>(insSec.size());
    if (newSections != expected)
        return bail("the number of sections after the update (" + str(newSections) + ") must equal the number before (" +
                    str(oldSections) + ") plus " + str(static_cast<int64_t>(insSec.size())) + " inserted minus " +
                    str(static_cast<int64_t>(delSec.size())) + " deleted");
    for (int64_t s : insSec)
        if (s < 0 || s >= newSections) return bail("section " + str(s) + " to insert is past the end");

    std::vector<int64_t> sectionMap(static_cast<size_t>(oldSections), -1);
    // Old sections map to new ones, skipping deleted old and inserted new numbers. Example: 4 old,
    // delete {1}, insert {0} gives 0→1, 2→2, 3→3, with old 1 dropped.
    for (int64_t s = 0, t = 0; s < oldSections; ++s) {
        if (delSec.count(s)) continue;
        while (insSec.count(t)) ++t;
        sectionMap[s] = t++;
    }
    std::vector<Section> next(static_cast<size_t>(newSections));
    std::map<int64_t, std::vector<int64_t>> rowMap;
    auto d = delegate();
    for (int64_t s = 0; s < oldSections; ++s) {
        int64_t t = sectionMap[s];
        if (t < 0) continue;
        if (relSec.count(s)) {
            // A reloaded section is built from scratch; its rows get no mapping, so all its cells
            // retire.
            next[t] = loadSection(*ds, t, true);
            continue;
        }
        const Section& old = sections_[s];
        const auto& D = delRows[s];
        const auto& R = relRows[s];
        const auto& I = insRows[t];
        int64_t rows = std::max<int64_t>(0, ds->numberOfRows(*this, t));
        int64_t want = old.rows - static_cast<int64_t>(D.size()) + static_cast<int64_t>(I.size());
        if (rows != want)
            return bail("the number of rows in section " + str(t) + " after the update (" + str(rows) +
                        ") must equal the number before (" + str(old.rows) + ") plus " +
                        str(static_cast<int64_t>(I.size())) + " inserted minus " + str(static_cast<int64_t>(D.size())) +
                        " deleted");
        for (int64_t r : I)
            if (r < 0 || r >= rows) return bail("row " + IndexPath{t, r}.str() + " to insert is past the end");
        Section n;
        n.rows = rows;
        n.heights.assign(static_cast<size_t>(rows), estimateForRow());
        n.known.assign(static_cast<size_t>(rows), kUnknown);
        n.tops.assign(static_cast<size_t>(rows) + 1, 0);
        auto& map = rowMap[s];
        map.assign(static_cast<size_t>(old.rows), -1);
        // Same walk for rows. Example: 4 old rows, delete {1}, insert {0} gives 0→1, 2→2, 3→3,
        // while new row 0 keeps the estimate.
        for (int64_t r = 0, nr = 0; r < old.rows; ++r) {
            if (D.count(r)) continue;
            while (I.count(nr)) ++nr;
            map[r] = nr;
            n.heights[nr] = old.heights[r];
            // A reloaded row keeps its old height only as an estimate and loses its source, so it
            // is asked or measured again.
            n.known[nr] = R.count(r) ? kUnknown : old.known[r];
            ++nr;
        }
        // As at load, a non-lazy table asks now for the heights of new and reloaded rows.
        if (!rowIsLazy()) {
            for (int64_t r = 0; r < rows; ++r) {
                if (n.known[r] != kUnknown) continue;
                auto h = d ? d->heightForRow(*this, IndexPath{t, r}) : std::nullopt;
                double v = h.value_or(rowHeight_);
                if (v == kTableViewAutomaticDimension) continue;
                n.heights[r] = std::max(0.0, v);
                n.known[r] = kAsked;
            }
        }
        resolveHeader(t, n);
        next[t] = std::move(n);
    }
    // Inserted sections are loaded fresh; the checks above keep their numbers within `next`.
    for (int64_t t : insSec) next[t] = loadSection(*ds, t, true);

    // Cells of rows that stay move with them; the others go back to the pool.
    auto newPath = [&](const IndexPath& ip) -> std::optional<IndexPath> {
        int64_t t = ip.section < oldSections ? sectionMap[ip.section] : -1;
        // Rows that were deleted, reloaded or in a reloaded section have no new path, so their
        // cells retire and their selection is dropped.
        if (t < 0 || relSec.count(ip.section) || relRows[ip.section].count(ip.row)) return std::nullopt;
        int64_t r = rowMap[ip.section][ip.row];
        if (r < 0) return std::nullopt;
        return IndexPath{t, r};
    };
    auto shown = std::move(visible_);
    visible_.clear();
    for (auto& [ip, cell] : shown) {
        // Surviving cells are only re-keyed here; the layoutCells call at the end reframes them.
        if (auto np = newPath(ip)) visible_[*np] = cell;
        else retireCell(ip, cell, true);
    }
    // Prepared cells are keyed by old paths, so they are all pooled.
    for (auto& [ip, cell] : prepared_) enqueue(cell);
    prepared_.clear();
    std::set<IndexPath> sel;
    for (auto& ip : selected_)
        if (auto np = newPath(ip)) sel.insert(*np);
    selected_ = std::move(sel);
    highlighted_.reset();
    auto dropHeaders = [](std::map<int64_t, std::shared_ptr<View>>& views) {
        // Section views are detached without pooling, and the delegate is asked for them again
        // during the next layout.
        for (auto& [s, v] : views) v->removeFromSuperview();
        views.clear();
    };
    dropHeaders(headerViews_);
    dropHeaders(footerViews_);
    sections_ = std::move(next);
    geometryDirty_ = true;
    layoutCells();
}

// ---------------------------------------------------------------- queries

int64_t TableView::numberOfSections() {
    ensureLoaded();
    return static_cast<int64_t>(sections_.size());
}

int64_t TableView::numberOfRowsInSection(int64_t section) {
    ensureLoaded();
    // An out-of-range section counts as having no rows.
    if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return 0;
    return sections_[section].rows;
}

gfx::Rect TableView::rectForRow(const IndexPath& ip) {
    ensureGeometry();
    if (!validIndexPath(ip)) return {};
    const Section& s = sections_[ip.section];
    return {0, s.rowsTop() + s.tops[ip.row], bounds().width(), s.heights[ip.row]};
}

gfx::Rect TableView::rectForSection(int64_t section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return {};
    const Section& s = sections_[section];
    return {0, s.top, bounds().width(), s.bottom() - s.top};
}

gfx::Rect TableView::rectForHeaderInSection(int64_t section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return {};
    const Section& s = sections_[section];
    return {0, s.top, bounds().width(), s.header};
}

gfx::Rect TableView::rectForFooterInSection(int64_t section) {
    ensureGeometry();
    if (section < 0 || section >= static_cast<int64_t>(sections_.size())) return {};
    const Section& s = sections_[section];
    return {0, s.rowsTop() + s.tops.back(), bounds().width(), s.footer};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(gfx::Point p) {
    ensureGeometry();
    for (int64_t si = 0; si < static_cast<int64_t>(sections_.size()); ++si) {
        const Section& s = sections_[si];
        double rel = p.y - s.rowsTop();
        // Points in headers, footers, empty sections or past the last row match no row.
        if (s.rows == 0 || rel < 0 || rel >= s.tops.back()) continue;
        auto it = std::upper_bound(s.tops.begin() + 1, s.tops.end(), rel);
        return IndexPath{si, static_cast<int64_t>(it - s.tops.begin()) - 1};
    }
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(const gfx::Rect& rect) {
    ensureGeometry();
    // Only the rect's vertical span matters, since every row spans the full width.
    return rowsIn(rect.minY(), rect.maxY());
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    ensureLoaded();
    // Only displayed cells are found; a cell that is pooled or off screen gives nullopt.
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(const IndexPath& ip) {
    ensureLoaded();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    ensureLoaded();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    ensureLoaded();
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::shared_ptr<View> TableView::headerViewForSection(int64_t section) {
    // Returns only views shown now, without loading or laying out.
    auto it = headerViews_.find(section);
    return it == headerViews_.end() ? nullptr : it->second;
}

std::shared_ptr<View> TableView::footerViewForSection(int64_t section) {
    auto it = footerViews_.find(section);
    return it == footerViews_.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- scrolling to rows

gfx::Point TableView::contentOffsetForRow(const IndexPath& ip, TableViewScrollPosition position) {
    ensureGeometry();
    gfx::Point off = contentOffset();
    if (!validIndexPath(ip)) return off;
    Section& s = sections_[ip.section];
    // A target row with only an estimate is measured first, so the offset uses its real height.
    // The cell replaces any older prepared one for that row.
    if (s.known[ip.row] == kUnknown) {
        std::shared_ptr<TableViewCell> cell;
        double h = measureRow(ip, &cell);
        if (!validIndexPath(ip)) return off;
        s.heights[ip.row] = h;
        s.known[ip.row] = cell ? kMeasured : kAsked;
        if (cell) {
            if (auto old = prepared_.find(ip); old != prepared_.end()) enqueue(old->second);
            prepared_[ip] = cell;
        }
        recomputeGeometry();
    }
    gfx::Rect r = rectForRow(ip);
    gfx::EdgeInsets in = contentInset();
    double h = bounds().height();
    // In the plain style, sticky headers and footers cover rows, so they count as hidden space.
    double header = style_ == TableViewStyle::Plain ? s.header : 0;
    double footer = style_ == TableViewStyle::Plain ? s.footer : 0;
    double y = off.y;
    // None scrolls only as far as needed. Example: row 900 to 944, offset 0, height 600, no insets
    // or sections views: 944 > 600 picks Bottom, y = 944 - 600 = 344.
    if (position == TableViewScrollPosition::None) {
        double visTop = off.y + in.top + header, visBottom = off.y + h - in.bottom - footer;
        if (r.minY() < visTop) position = TableViewScrollPosition::Top;
        else if (r.maxY() > visBottom) position = TableViewScrollPosition::Bottom;
    }
    switch (position) {
    case TableViewScrollPosition::Top: y = r.minY() - in.top - header; break;
    case TableViewScrollPosition::Bottom: y = r.maxY() - h + in.bottom + footer; break;
    case TableViewScrollPosition::Middle: y = r.midY() - (h - in.top - in.bottom) / 2 - in.top; break;
    case TableViewScrollPosition::None: break;
    }
    // The offset is clamped into the scrollable range, so rows near the ends may not reach the
    // asked position.
    return clampedOffset({off.x, y});
}

void TableView::scrollToRow(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
    ensureGeometry();
    if (!validIndexPath(ip)) {
        fail("cannot scroll to row " + ip.str() + ": it does not exist");
        return;
    }
    if (animated) {
        setContentOffset(contentOffsetForRow(ip, position), true);
        return;
    }
    // Rows measured on the way in can move the target; settle it.
    for (int i = 0; i < 4; ++i) {
        // At most four tries, stopping as soon as the offset stops changing.
        gfx::Point target = contentOffsetForRow(ip, position);
        if (target == contentOffset()) break;
        setContentOffset(target, false);
    }
}

// ---------------------------------------------------------------- selection

void TableView::selectRow(const std::optional<IndexPath>& ip, bool animated, TableViewScrollPosition position) {
    ensureLoaded();
    if (!ip) {
        // The set is copied because deselectRow erases from selected_ while it is iterated.
        for (auto p : std::set<IndexPath>(selected_)) deselectRow(p, animated);
        return;
    }
    if (!validIndexPath(*ip)) return;
    // Programmatic selection deselects other rows without delegate calls, unlike userSelect.
    if (!allowsMultipleSelection_)
        for (auto p : std::set<IndexPath>(selected_))
            if (p != *ip) deselectRow(p, animated);
    selected_.insert(*ip);
    if (auto c = cellForRow(*ip)) c->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRow(*ip, position, animated);
}

void TableView::deselectRow(const IndexPath& ip, bool animated) {
    selected_.erase(ip);
    if (auto c = cellForRow(ip)) c->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // Gives the lowest path in set order, not the one selected most recently.
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

void TableView::userSelect(const IndexPath& ip) {
    auto d = delegate();
    // The delegate may redirect the selection to another row or cancel it with nullopt.
    std::optional<IndexPath> target = d ? d->willSelectRow(*this, ip) : ip;
    if (!target || !validIndexPath(*target)) return;
    // With multiple selection, tapping a selected row toggles it off, if willDeselectRow allows.
    if (allowsMultipleSelection_ && selected_.count(*target)) {
        auto un = d ? d->willDeselectRow(*this, *target) : target;
        if (!un) return;
        deselectRow(*un, false);
        if (d) d->didDeselectRow(*this, *un);
        return;
    }
    if (!allowsMultipleSelection_) {
        for (auto p : std::set<IndexPath>(selected_)) {
            if (p == *target) continue;
            // The delegate can keep a row selected by returning nullopt for it.
            auto un = d ? d->willDeselectRow(*this, p) : std::optional<IndexPath>(p);
            if (!un) continue;
            deselectRow(*un, false);
            if (d) d->didDeselectRow(*this, *un);
        }
    }
    // A row already selected is selected again, and didSelectRow is still sent.
    selected_.insert(*target);
    if (auto c = cellForRow(*target)) c->setSelected(true, false);
    if (d) d->didSelectRow(*this, *target);
}

// Plays a whole tap at once: highlight, unhighlight, then select, with the matching delegate
// calls.
void TableView::tapRow(const IndexPath& ip) {
    ensureLoaded();
    if (!allowsSelection_ || !validIndexPath(ip)) return;
    auto d = delegate();
    if (d && !d->shouldHighlightRow(*this, ip)) return;
    auto cell = cellForRow(ip);
    if (cell) cell->setHighlighted(true, false);
    if (d) d->didHighlightRow(*this, ip);
    if (cell) cell->setHighlighted(false, false);
    if (d) d->didUnhighlightRow(*this, ip);
    userSelect(ip);
}

void TableView::touchesBegan(const TouchSet& touches, const Event&) {
    highlighted_.reset();
    if (touches.empty() || !allowsSelection_) return;
    // A touch that stops a glide only stops it.
    if (isDecelerating()) {
        stopScrolling();
        return;
    }
    auto ip = indexPathForRowAtPoint(touches.front()->locationInView(this));
    if (!ip) return;
    auto d = delegate();
    if (d && !d->shouldHighlightRow(*this, *ip)) return;
    // The row is remembered for touchesEnded. touchesMoved does nothing, so a moving finger keeps
    // the highlight.
    highlighted_ = ip;
    if (auto c = cellForRow(*ip)) c->setHighlighted(true, false);
    if (d) d->didHighlightRow(*this, *ip);
}

void TableView::touchesMoved(const TouchSet&, const Event&) {}

void TableView::touchesEnded(const TouchSet&, const Event&) {
    if (!highlighted_) return;
    IndexPath ip = *highlighted_;
    highlighted_.reset();
    if (auto c = cellForRow(ip)) c->setHighlighted(false, false);
    auto d = delegate();
    if (d) d->didUnhighlightRow(*this, ip);
    // Selects the row highlighted at touch-down, wherever the touch ends.
    userSelect(ip);
}

void TableView::touchesCancelled(const TouchSet&, const Event&) {
    if (!highlighted_) return;
    IndexPath ip = *highlighted_;
    highlighted_.reset();
    if (auto c = cellForRow(ip)) c->setHighlighted(false, false);
    // A cancelled touch clears the highlight without selecting.
    if (auto d = delegate()) d->didUnhighlightRow(*this, ip);
}

}  // namespace ui
