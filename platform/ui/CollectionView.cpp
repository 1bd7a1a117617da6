/*
 * Shows a scrolling grid of reusable cells and section headers and footers, with positions
 * computed by a flow layout. The collection view caches each section's item count in counts_, asks
 * its layout to prepare frames from those counts and the delegate's sizes, and then layoutCells
 * matches the frames inside the bounds against the displayed views. Cells that leave the bounds go
 * back to per-identifier pools, and dequeue takes them out again. Reloads and item updates check
 * the data source's new counts against the cache, then remap the displayed cells and the selection
 * before laying out again. Touches and taps pass through highlight, should-select and did-select
 * delegate calls.
 */
#include "ui/CollectionView.h"

#include <algorithm>
#include <cmath>

#include "foundation/MainThread.h"
#include "foundation/RunLoop.h"
#include "ui/ListFailure.h"

namespace ui {

namespace {
// Reports the problem under the "CollectionView" tag; each caller then carries on with a fallback
// (a blank view or a full reload) instead of stopping.
void fail(const std::string& message) { reportListFailure("CollectionView", message); }
}  // namespace

// ---------------------------------------------------------------- cell

CollectionViewCell::CollectionViewCell(gfx::Rect frame) : CollectionReusableView(frame) {
    // Sized to the bounds now; layoutSubviews keeps it matching the cell's bounds afterwards.
    contentView_ = std::make_shared<View>(bounds());
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
    // The old view is detached first so only one background view is ever a subview.
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 keeps the background behind the content view and the selected background.
    if (backgroundView_) insertSubviewAt(backgroundView_, 0);
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    // The new view is not attached here; refreshLook attaches it only while the cell is selected
    // or highlighted.
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    refreshLook();
}

void CollectionViewCell::setSelected(bool s) {
    // Returning on no change skips a needless refreshLook.
    if (selected_ == s) return;
    selected_ = s;
    refreshLook();
}

void CollectionViewCell::setHighlighted(bool h) {
    if (highlighted_ == h) return;
    highlighted_ = h;
    refreshLook();
}

void CollectionViewCell::refreshLook() {
    // Without a selected background view, selection and highlight change no subviews.
    if (!selectedBackgroundView_) return;
    if (selected_ || highlighted_) {
        // Placed directly below the content view, so it sits above any background view at index 0;
        // it is inserted only when not already a subview.
        if (selectedBackgroundView_->superviewPointer() != this) insertSubviewBelow(selectedBackgroundView_, contentView_.get());
        selectedBackgroundView_->setFrame(bounds());
    } else {
        selectedBackgroundView_->removeFromSuperview();
    }
}

void CollectionViewCell::prepareForReuse() {
    // Both go through refreshLook, so a pooled cell comes back with its selected background
    // detached.
    setHighlighted(false);
    setSelected(false);
}

void CollectionViewCell::layoutSubviews() {
    View::layoutSubviews();
    contentView_->setFrame(bounds());
    if (backgroundView_) backgroundView_->setFrame(bounds());
    // A detached selected background is sized later, when refreshLook attaches it.
    if (selectedBackgroundView_ && selectedBackgroundView_->superviewPointer() == this)
        selectedBackgroundView_->setFrame(bounds());
}

// ---------------------------------------------------------------- flow layout

void CollectionViewFlowLayout::prepare(CollectionView& cv) {
    // Lays the sections end to end along the scrolling direction. Each section takes its header,
    // its leading inset, its lines of items, its trailing inset and its footer, and pos carries
    // the running offset from one section to the next.
    sections_.clear();
    bool vertical = scrollDirection == CollectionViewScrollDirection::Vertical;
    gfx::Size box = cv.bounds().size;
    auto d = cv.delegate();
    // As on the phone, lines fill the bounds less the content inset across the scrolling
    // direction (a grid inset by 4 at the top and 12 at the bottom lays out in what is left).
    const gfx::EdgeInsets ci = cv.adjustedContentInset();
    // Clamped so insets wider than the view give zero room instead of a negative width.
    double across = std::max(0.0, vertical ? box.width - ci.left - ci.right : box.height - ci.top - ci.bottom);
    auto along = [vertical](gfx::Size s) { return vertical ? s.width : s.height; };    // within a line
    auto thick = [vertical](gfx::Size s) { return vertical ? s.height : s.width; };    // of a line
    // Maps (offset along the scroll, offset across, extent within a line, thickness) to a frame:
    // when vertical, rect(10, 5, 40, 30) is {5, 10, 40, 30}; when horizontal, the same call gives
    // {10, 5, 30, 40}.
    auto rect = [vertical](double pos, double cross, double a, double t) {
        return vertical ? gfx::Rect{cross, pos, a, t} : gfx::Rect{pos, cross, t, a};
    };
    double pos = 0;
    int64_t sectionCount = cv.numberOfSections();
    for (int64_t s = 0; s < sectionCount; ++s) {
        SectionFrames f;
        gfx::EdgeInsets in = sectionInset;
        double lineSp = minimumLineSpacing, itemSp = minimumInteritemSpacing;
        gfx::Size header = headerReferenceSize, footer = footerReferenceSize;
        // Each delegate answer overrides the layout's own value only when it is present; nullopt
        // keeps the default.
        if (d) {
            in = d->insetForSection(cv, s).value_or(in);
            lineSp = d->minimumLineSpacingForSection(cv, s).value_or(lineSp);
            itemSp = d->minimumInteritemSpacingForSection(cv, s).value_or(itemSp);
            header = d->referenceSizeForHeader(cv, s).value_or(header);
            footer = d->referenceSizeForFooter(cv, s).value_or(footer);
        }
        // A header of zero thickness takes no room and yields no frame; one with thickness spans
        // the whole width from 0, ignoring the section inset.
        if (thick(header) > 0) {
            f.header = rect(pos, 0, across, thick(header));
            pos += thick(header);
        }
        double lead = vertical ? in.top : in.left, trail = vertical ? in.bottom : in.right;
        double start = vertical ? in.left : in.top, end = vertical ? in.right : in.bottom;
        // avail can go negative when the insets exceed the width; every line then holds one item,
        // because the first item of a line is always taken.
        double avail = across - start - end;
        int64_t n = cv.numberOfItemsInSection(s);
        std::vector<gfx::Size> sizes(static_cast<size_t>(n), itemSize);
        if (d)
            for (int64_t i = 0; i < n; ++i) sizes[i] = d->sizeForItem(cv, IndexPath{s, i}).value_or(itemSize);
        f.items.resize(static_cast<size_t>(n));
        pos += lead;
        // Holds the gap of the most recent full line so the section's last line reuses it rather
        // than stretching out.
        double lastSpacing = itemSp;
        for (int64_t i = 0; i < n;) {
            int64_t j = i;
            double used = 0;
            // Greedy fill: the first item always joins the line, and each further item joins while
            // it fits within avail (1e-9 absorbs rounding). With avail 100, widths of 30 and a
            // spacing of 10, the sum reaches 70 after two items and a third would make 110, so the
            // line holds two.
            do {
                double w = along(sizes[j]);
                if (j > i && used + itemSp + w > avail + 1e-9) break;
                used += (j > i ? itemSp : 0) + w;
                ++j;
            } while (j < n);
            int64_t count = j - i;
            bool last = j == n;
            double sum = 0, line = 0;
            for (int64_t k = i; k < j; ++k) {
                sum += along(sizes[k]);
                line = std::max(line, thick(sizes[k]));
            }
            double spacing = 0;
            if (count > 1 && !last) {
                // Spreads the leftover room evenly but never below the minimum: two items of 30 in
                // 100 give a gap of 40, so the second item ends flush at 100.
                spacing = std::max(itemSp, (avail - sum) / static_cast<double>(count - 1));
                lastSpacing = spacing;
            } else if (count > 1) {
                // The last line keeps the previous gap, or the minimum when it is the only line; a
                // one-item line gets a gap of 0 and starts at the inset.
                spacing = lastSpacing;
            }
            double x = start;
            for (int64_t k = i; k < j; ++k) {
                double a = along(sizes[k]), t = thick(sizes[k]);
                // Centres each item on the line's thickest item: a 30-thick item on a 50-thick
                // line is moved 10 down the line.
                f.items[k] = rect(pos + (line - t) / 2, x, a, t);
                x += a + spacing;
            }
            pos += line;
            // Line spacing goes only between lines, never after a section's last one.
            if (!last) pos += lineSp;
            i = j;
        }
        // The insets are added even for a section with no items, so an empty section still takes
        // lead plus trail.
        pos += trail;
        if (thick(footer) > 0) {
            f.footer = rect(pos, 0, across, thick(footer));
            pos += thick(footer);
        }
        sections_.push_back(std::move(f));
    }
    // The extent across is the inset-reduced width, not the full bounds.
    contentSize_ = vertical ? gfx::Size{across, pos} : gfx::Size{pos, across};
}

// Linear scan of every section. Headers and footers are reported under row 0 with their kind;
// items carry an empty kind, and layoutCells uses that to tell cells from supplementary views.
std::vector<CollectionLayoutAttributes> CollectionViewFlowLayout::attributesInRect(const gfx::Rect& r) const {
    std::vector<CollectionLayoutAttributes> out;
    for (int64_t s = 0; s < static_cast<int64_t>(sections_.size()); ++s) {
        const SectionFrames& f = sections_[s];
        if (f.header && f.header->intersects(r)) out.push_back({{s, 0}, *f.header, kCollectionElementKindSectionHeader});
        for (int64_t i = 0; i < static_cast<int64_t>(f.items.size()); ++i)
            if (f.items[i].intersects(r)) out.push_back({{s, i}, f.items[i], ""});
        if (f.footer && f.footer->intersects(r)) out.push_back({{s, 0}, *f.footer, kCollectionElementKindSectionFooter});
    }
    return out;
}

std::optional<gfx::Rect> CollectionViewFlowLayout::frameForItem(const IndexPath& ip) const {
    // Out-of-range sections or rows give nullopt instead of throwing.
    if (ip.section < 0 || ip.section >= static_cast<int64_t>(sections_.size())) return std::nullopt;
    const auto& items = sections_[ip.section].items;
    if (ip.row < 0 || ip.row >= static_cast<int64_t>(items.size())) return std::nullopt;
    return items[ip.row];
}

std::optional<gfx::Rect> CollectionViewFlowLayout::frameForSupplementary(const std::string& kind, const IndexPath& ip) const {
    if (ip.section < 0 || ip.section >= static_cast<int64_t>(sections_.size())) return std::nullopt;
    // May be nullopt when the section has no header or footer; any other kind gives nullopt.
    if (kind == kCollectionElementKindSectionHeader) return sections_[ip.section].header;
    if (kind == kCollectionElementKindSectionFooter) return sections_[ip.section].footer;
    return std::nullopt;
}

// ---------------------------------------------------------------- collection view

CollectionView::CollectionView(gfx::Rect frame, std::shared_ptr<CollectionViewLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<CollectionViewFlowLayout>()) {}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout) {
    // A null layout is ignored, so a layout is always present.
    if (!layout) return;
    layout_ = std::move(layout);
    // Before the first load the next reloadData prepares the new layout, so only a loaded view
    // re-prepares now.
    if (loaded_) {
        prepareLayout();
        layoutCells();
    }
}

void CollectionView::setDataSource(const std::shared_ptr<CollectionViewDataSource>& dataSource) {
    dataSource_ = dataSource;
    // Marks the cache stale; the next query or layout pass reloads through ensureLoaded.
    loaded_ = false;
    setNeedsLayout();
}

void CollectionView::setDelegate(const std::shared_ptr<ScrollViewDelegate>& delegate) {
    // cvDelegate_ stays null when the given delegate is not a CollectionViewDelegate, while the
    // scroll view still receives it. Loading is reset because the delegate supplies the layout's
    // sizes.
    cvDelegate_ = std::dynamic_pointer_cast<CollectionViewDelegate>(delegate);
    ScrollView::setDelegate(delegate);
    loaded_ = false;
    setNeedsLayout();
}

void CollectionView::registerCell(const std::string& identifier, CellFactory factory) {
    // Registering the same identifier again replaces its factory.
    cellFactories_[identifier] = std::move(factory);
}

void CollectionView::registerSupplementary(const std::string& kind, const std::string& identifier,
                                           SupplementaryFactory factory) {
    supplementaryFactories_[{kind, identifier}] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& identifier,
                                                                        const IndexPath& indexPath) {
    std::shared_ptr<CollectionViewCell> cell;
    auto& pool = pool_[identifier];
    // A pooled cell is taken first, last in first out, and cleared for reuse; the factory runs
    // only when the pool is empty.
    if (!pool.empty()) {
        cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
    } else if (auto f = cellFactories_.find(identifier); f != cellFactories_.end() && f->second) {
        cell = f->second(identifier);
    }
    if (!cell) {
        // With no pool entry and no factory the failure is reported and a plain cell is returned,
        // so callers always get a cell.
        fail("no cell is registered for the identifier \"" + identifier + "\"");
        cell = std::make_shared<CollectionViewCell>();
    }
    // Stamping the identifier is what lets enqueue return the cell to this same pool.
    cell->reuseIdentifier_ = identifier;
    // Pre-sized from the layout when the path exists; layoutCells sets the final frame anyway.
    if (auto fr = layout_->frameForItem(indexPath)) cell->setFrame(*fr);
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                                         const std::string& identifier,
                                                                                         const IndexPath& indexPath) {
    std::shared_ptr<CollectionReusableView> view;
    // Pools and factories are keyed by the kind and identifier pair, so a header and a footer may
    // share an identifier.
    auto& pool = supplementaryPool_[{kind, identifier}];
    if (!pool.empty()) {
        view = pool.back();
        pool.pop_back();
        view->prepareForReuse();
    } else if (auto f = supplementaryFactories_.find({kind, identifier}); f != supplementaryFactories_.end() && f->second) {
        view = f->second(identifier);
    }
    if (!view) {
        fail("no " + kind + " view is registered for the identifier \"" + identifier + "\"");
        view = std::make_shared<CollectionReusableView>();
    }
    view->reuseIdentifier_ = identifier;
    if (auto fr = layout_->frameForSupplementary(kind, indexPath)) view->setFrame(*fr);
    return view;
}

size_t CollectionView::reusableCellCount(const std::string& identifier) const {
    auto it = pool_.find(identifier);
    return it == pool_.end() ? 0 : it->second.size();
}

void CollectionView::enqueue(const std::shared_ptr<CollectionViewCell>& cell) {
    cell->removeFromSuperview();
    // A view with an empty identifier is detached and dropped instead of pooled; this holds for
    // the blank fallback cells made in layoutCells.
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void CollectionView::enqueueSupplementary(const std::string& kind, const std::shared_ptr<CollectionReusableView>& view) {
    view->removeFromSuperview();
    if (!view->reuseIdentifier().empty()) supplementaryPool_[{kind, view->reuseIdentifier()}].push_back(view);
}

void CollectionView::clearDisplayed() {
    auto d = delegate();
    // Moving the map out and clearing it leaves visible_ empty while the delegate callbacks run.
    auto shown = std::move(visible_);
    visible_.clear();
    for (auto& [ip, cell] : shown) {
        if (d) d->didEndDisplayingCell(*this, *cell, ip);
        enqueue(cell);
    }
    auto sup = std::move(visibleSupplementary_);
    visibleSupplementary_.clear();
    // Supplementary views are recycled without any end-of-display callback.
    for (auto& [key, v] : sup) enqueueSupplementary(key.first, v);
}

void CollectionView::ensureLoaded() {
    if (!loaded_) reloadData();
}

// Checks against the cached counts, not the data source, so it reflects the last load or update.
bool CollectionView::validIndexPath(const IndexPath& ip) const {
    return ip.section >= 0 && ip.section < static_cast<int64_t>(counts_.size()) && ip.row >= 0 &&
           ip.row < counts_[ip.section];
}

void CollectionView::reloadData() {
    fnd::assertMainThread("CollectionView::reloadData");
    // Asked from inside a data source or delegate call of a layout pass: after the pass.
    if (layoutDepth_ > 0) {
        reloadPending_ = true;
        return;
    }
    reloadPending_ = false;
    clearDisplayed();
    // A reload drops the selection and any highlight.
    selected_.clear();
    highlighted_.reset();
    counts_.clear();
    // Set before the layout runs so the layout's calls to numberOfSections and
    // numberOfItemsInSection find the view loaded and do not reload again.
    loaded_ = true;
    if (auto ds = dataSource()) {
        // Negative counts from the data source are treated as 0; with no data source there are no
        // sections.
        int64_t n = std::max<int64_t>(0, ds->numberOfSections(*this));
        for (int64_t s = 0; s < n; ++s) counts_.push_back(std::max<int64_t>(0, ds->numberOfItems(*this, s)));
    }
    prepareLayout();
    layoutCells();
}

void CollectionView::prepareLayout() {
    // The layout reads the counts through the view, so counts_ must be current before this call.
    layout_->prepare(*this);
    setContentSize(layout_->contentSize());
}

int64_t CollectionView::numberOfSections() {
    ensureLoaded();
    return static_cast<int64_t>(counts_.size());
}

int64_t CollectionView::numberOfItemsInSection(int64_t section) {
    ensureLoaded();
    // Sections out of range report 0 items.
    if (section < 0 || section >= static_cast<int64_t>(counts_.size())) return 0;
    return counts_[section];
}

void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    ensureLoaded();
    layoutCells();
}

void CollectionView::contentOffsetDidChange() {
    // Scrolling only re-tiles with the frames already prepared.
    if (loaded_) layoutCells();
}

void CollectionView::boundsSizeDidChange() {
    // A size change re-prepares, because the flow layout's line width depends on the bounds.
    if (!loaded_) return;
    prepareLayout();
    layoutCells();
}

void CollectionView::layoutCells() {
    // The depth counter makes layoutCells non-reentrant: a call from inside a delegate or data
    // source callback returns at once.
    if (layoutDepth_ > 0) return;
    ++layoutDepth_;
    // If the view is not yet loaded, the reload this triggers is only marked pending here and runs
    // when the pass ends.
    ensureLoaded();
    auto ds = dataSource();
    auto d = delegate();
    std::vector<CollectionLayoutAttributes> attrs;
    // Empty bounds ask for nothing, so every displayed cell and supplementary view is recycled
    // below.
    if (bounds().width() > 0 && bounds().height() > 0) attrs = layout_->attributesInRect(bounds());
    std::set<IndexPath> wantCells;
    std::set<SupplementaryKey> wantSup;
    for (auto& a : attrs) {
        if (a.kind.empty()) wantCells.insert(a.indexPath);
        else wantSup.insert({a.kind, a.indexPath});
    }
    // Cells whose paths left the bounds get their end-of-display callback and then go to the pool.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wantCells.count(it->first)) {
            ++it;
            continue;
        }
        auto ip = it->first;
        auto cell = it->second;
        it = visible_.erase(it);
        if (d) d->didEndDisplayingCell(*this, *cell, ip);
        enqueue(cell);
    }
    for (auto it = visibleSupplementary_.begin(); it != visibleSupplementary_.end();) {
        if (wantSup.count(it->first)) {
            ++it;
            continue;
        }
        enqueueSupplementary(it->first.first, it->second);
        it = visibleSupplementary_.erase(it);
    }
    for (auto& a : attrs) {
        if (!a.kind.empty()) {
            SupplementaryKey key{a.kind, a.indexPath};
            auto it = visibleSupplementary_.find(key);
            std::shared_ptr<CollectionReusableView> v;
            if (it != visibleSupplementary_.end()) v = it->second;
            else if (ds && (v = ds->viewForSupplementary(*this, a.kind, a.indexPath))) visibleSupplementary_[key] = v;
            if (!v) continue;
            // Added at the top of the subview order, so headers and footers draw over cells.
            if (v->superviewPointer() != this) addSubview(v);
            v->setFrame(a.frame);
            continue;
        }
        // Frames for rows the cached counts no longer hold are skipped.
        if (!validIndexPath(a.indexPath)) continue;
        auto it = visible_.find(a.indexPath);
        if (it != visible_.end()) {
            // A cell already shown only moves; it gets no second willDisplay.
            it->second->setFrame(a.frame);
            continue;
        }
        std::shared_ptr<CollectionViewCell> cell = ds ? ds->cellForItem(*this, a.indexPath) : nullptr;
        // A missing cell is reported and replaced by a blank one, which has no identifier and is
        // therefore dropped when it leaves.
        if (!cell) {
            fail("the data source gave no cell for item " + a.indexPath.str());
            cell = std::make_shared<CollectionViewCell>();
        }
        visible_[a.indexPath] = cell;
        cell->setFrame(a.frame);
        bool sel = selected_.count(a.indexPath) != 0;
        // selected_ decides; the cell's own flag is brought in line with it.
        if (cell->isSelected() != sel) cell->setSelected(sel);
        // Index 0 keeps cells beneath the supplementary views and any other subviews.
        if (cell->superviewPointer() != this) insertSubviewAt(cell, 0);
        // Laid out before willDisplay so the delegate sees the cell's final subview frames.
        cell->layoutIfNeeded();
        if (d) d->willDisplayCell(*this, *cell, a.indexPath);
    }
    --layoutDepth_;
    // Runs any reload asked for during this pass, now that it has ended.
    if (layoutDepth_ == 0 && reloadPending_) reloadData();
}

void CollectionView::reloadItems(const std::vector<IndexPath>& indexPaths) {
    ensureLoaded();
    auto d = delegate();
    for (auto& ip : indexPaths) {
        // One bad path reports a failure and falls back to a full reload, which also covers the
        // paths already handled.
        if (!validIndexPath(ip)) {
            fail("item " + ip.str() + " to reload does not exist");
            reloadData();
            return;
        }
        // Only displayed cells matter: recycling them makes layoutCells ask the data source for
        // fresh ones. Counts stay as they are.
        auto it = visible_.find(ip);
        if (it == visible_.end()) continue;
        auto cell = it->second;
        visible_.erase(it);
        if (d) d->didEndDisplayingCell(*this, *cell, ip);
        enqueue(cell);
    }
    prepareLayout();
    layoutCells();
}

void CollectionView::reloadSections(const std::vector<int64_t>& sections) {
    ensureLoaded();
    auto ds = dataSource();
    auto d = delegate();
    for (int64_t s : sections) {
        if (s < 0 || s >= static_cast<int64_t>(counts_.size())) {
            fail("section " + std::to_string(s) + " to reload does not exist");
            reloadData();
            return;
        }
        for (auto it = visible_.begin(); it != visible_.end();) {
            if (it->first.section != s) {
                ++it;
                continue;
            }
            auto ip = it->first;
            auto cell = it->second;
            it = visible_.erase(it);
            if (d) d->didEndDisplayingCell(*this, *cell, ip);
            enqueue(cell);
        }
        // Selection inside a reloaded section is dropped; erase returns the next iterator, so
        // removing while walking stays valid.
        for (auto it = selected_.begin(); it != selected_.end();) it = it->section == s ? selected_.erase(it) : std::next(it);
        // Only this section's count is refreshed; it is clamped at 0, and 0 when there is no data
        // source.
        counts_[s] = ds ? std::max<int64_t>(0, ds->numberOfItems(*this, s)) : 0;
    }
    prepareLayout();
    layoutCells();
}

void CollectionView::insertItems(const std::vector<IndexPath>& indexPaths) {
    if (batching_) {
        // Inside a batch the paths are only collected, and the outermost performBatchUpdates
        // applies them together.
        batchInserted_.insert(batchInserted_.end(), indexPaths.begin(), indexPaths.end());
        return;
    }
    applyItemUpdate(indexPaths, {});
}

void CollectionView::deleteItems(const std::vector<IndexPath>& indexPaths) {
    if (batching_) {
        batchDeleted_.insert(batchDeleted_.end(), indexPaths.begin(), indexPaths.end());
        return;
    }
    applyItemUpdate({}, indexPaths);
}

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    // Only the outermost call applies the batch; nested calls add to the same lists.
    bool outer = !batching_;
    batching_ = true;
    if (updates) updates();
    if (outer) {
        batching_ = false;
        auto ins = std::move(batchInserted_);
        auto del = std::move(batchDeleted_);
        batchInserted_.clear();
        batchDeleted_.clear();
        // Deletions refer to the old rows and insertions to the new ones, however the calls were
        // ordered inside the block.
        if (!ins.empty() || !del.empty()) applyItemUpdate(ins, del);
    }
    // The completion always receives true and runs on a later turn of the main run loop, after the
    // update has been applied.
    if (completion) fnd::RunLoop::main().post([completion = std::move(completion)] { completion(true); });
}

void CollectionView::applyItemUpdate(const std::vector<IndexPath>& inserted, const std::vector<IndexPath>& deleted) {
    // Before the first load there is nothing to remap, so a full load stands in for the update.
    if (!loaded_) {
        reloadData();
        return;
    }
    auto bail = [this](const std::string& message) {
        fail("invalid update: " + message);
        reloadData();
    };
    auto ds = dataSource();
    std::map<int64_t, std::set<int64_t>> ins, del;
    for (auto& ip : deleted) {
        // Each failed check reports and reloads everything; the state stays as it was until that
        // reload.
        if (!validIndexPath(ip)) return bail("item " + ip.str() + " to delete does not exist");
        del[ip.section].insert(ip.row);
    }
    for (auto& ip : inserted) ins[ip.section].insert(ip.row);
    // With no data source this is 0 and counts_ must then be empty, so the loop below only reaches
    // ds when it exists.
    int64_t sections = ds ? std::max<int64_t>(0, ds->numberOfSections(*this)) : 0;
    if (sections != static_cast<int64_t>(counts_.size()))
        return bail("the number of sections changed from " + std::to_string(counts_.size()) + " to " +
                    std::to_string(sections) + " in an item update");
    std::vector<int64_t> next(counts_.size());
    std::map<int64_t, std::vector<int64_t>> rowMap;
    for (int64_t s = 0; s < sections; ++s) {
        const auto& D = del[s];
        const auto& I = ins[s];
        int64_t n = std::max<int64_t>(0, ds->numberOfItems(*this, s));
        // Duplicate paths collapse in the sets, so each row counts once: 4 rows with row 1 deleted
        // and row 0 inserted must give 4.
        int64_t want = counts_[s] - static_cast<int64_t>(D.size()) + static_cast<int64_t>(I.size());
        if (n != want)
            return bail("the number of items in section " + std::to_string(s) + " after the update (" + std::to_string(n) +
                        ") must equal the number before (" + std::to_string(counts_[s]) + ") plus " +
                        std::to_string(I.size()) + " inserted minus " + std::to_string(D.size()) + " deleted");
        for (int64_t r : I)
            if (r < 0 || r >= n) return bail("item " + IndexPath{s, r}.str() + " to insert is past the end");
        auto& map = rowMap[s];
        // Maps each old row to its new row, with -1 for deleted rows. Old rows skip deleted rows
        // and new rows skip inserted ones: in that example old row 0 becomes 1, row 1 is -1, and
        // rows 2 and 3 keep their numbers.
        map.assign(static_cast<size_t>(counts_[s]), -1);
        for (int64_t r = 0, nr = 0; r < counts_[s]; ++r) {
            if (D.count(r)) continue;
            while (I.count(nr)) ++nr;
            map[r] = nr++;
        }
        next[s] = n;
    }
    auto d = delegate();
    // Surviving cells keep their objects under the new paths and are not reconfigured; cells of
    // deleted rows are recycled.
    auto shown = std::move(visible_);
    visible_.clear();
    for (auto& [ip, cell] : shown) {
        int64_t r = rowMap[ip.section][ip.row];
        if (r >= 0) {
            visible_[{ip.section, r}] = cell;
            continue;
        }
        if (d) d->didEndDisplayingCell(*this, *cell, ip);
        enqueue(cell);
    }
    std::set<IndexPath> sel;
    // The selection follows its rows to the new paths, and selections on deleted rows are dropped.
    for (auto& ip : selected_)
        if (int64_t r = rowMap[ip.section][ip.row]; r >= 0) sel.insert({ip.section, r});
    selected_ = std::move(sel);
    highlighted_.reset();
    counts_ = std::move(next);
    prepareLayout();
    // Moved cells get their new frames here, and inserted rows are fetched from the data source.
    layoutCells();
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() {
    ensureLoaded();
    std::vector<std::shared_ptr<CollectionViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    ensureLoaded();
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(const IndexPath& ip) {
    ensureLoaded();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) {
    ensureLoaded();
    // Matches by identity among displayed cells only; a pooled cell gives nullopt.
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(gfx::Point p) {
    ensureLoaded();
    // A 1 by 1 query narrows the candidates, and the contains check confirms the hit; headers and
    // footers never match.
    for (auto& a : layout_->attributesInRect({p.x, p.y, 1, 1}))
        if (a.kind.empty() && a.frame.contains(p)) return a.indexPath;
    return std::nullopt;
}

std::optional<gfx::Rect> CollectionView::frameForItem(const IndexPath& ip) {
    ensureLoaded();
    return layout_->frameForItem(ip);
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryView(const std::string& kind, const IndexPath& ip) {
    // Only views on screen now; this does not trigger a load.
    auto it = visibleSupplementary_.find({kind, ip});
    return it == visibleSupplementary_.end() ? nullptr : it->second;
}

void CollectionView::scrollToItem(const IndexPath& ip, CollectionViewScrollPosition position, bool animated) {
    ensureLoaded();
    auto f = layout_->frameForItem(ip);
    if (!f) {
        fail("cannot scroll to item " + ip.str() + ": it does not exist");
        return;
    }
    // Uses the plain content inset; the offset is clamped afterwards, so items near either end may
    // stop short of the requested position.
    gfx::EdgeInsets in = contentInset();
    gfx::Size b = bounds().size;
    gfx::Point off = contentOffset();
    switch (position) {
    case CollectionViewScrollPosition::None: scrollRectToVisible(*f, animated); return;
    case CollectionViewScrollPosition::Top: off.y = f->minY() - in.top; break;
    // Centres within the room between the insets: an item whose midY is 500 in a 400-high view
    // with no insets gives an offset of 300.
    case CollectionViewScrollPosition::CenteredVertically: off.y = f->midY() - (b.height - in.top - in.bottom) / 2 - in.top; break;
    // Puts the item's bottom at the bottom inset: maxY 900 in a 400-high view gives 500.
    case CollectionViewScrollPosition::Bottom: off.y = f->maxY() - b.height + in.bottom; break;
    case CollectionViewScrollPosition::Left: off.x = f->minX() - in.left; break;
    case CollectionViewScrollPosition::CenteredHorizontally: off.x = f->midX() - (b.width - in.left - in.right) / 2 - in.left; break;
    case CollectionViewScrollPosition::Right: off.x = f->maxX() - b.width + in.right; break;
    }
    setContentOffset(clampedOffset(off), animated);
}

void CollectionView::selectItem(const std::optional<IndexPath>& ip, bool animated, CollectionViewScrollPosition position) {
    ensureLoaded();
    if (!ip) {
        // nullopt clears the whole selection; iterating over a copy lets deselectItem erase from
        // selected_ safely.
        for (auto p : std::set<IndexPath>(selected_)) deselectItem(p, animated);
        return;
    }
    // Programmatic selection: invalid paths are ignored and no delegate call is made.
    if (!validIndexPath(*ip)) return;
    if (!allowsMultipleSelection_)
        for (auto p : std::set<IndexPath>(selected_))
            if (p != *ip) deselectItem(p, animated);
    selected_.insert(*ip);
    if (auto c = cellForItem(*ip)) c->setSelected(true);
    if (position != CollectionViewScrollPosition::None) scrollToItem(*ip, position, animated);
}

// The animated flag is unused; no delegate call is made.
void CollectionView::deselectItem(const IndexPath& ip, bool) {
    selected_.erase(ip);
    if (auto c = cellForItem(ip)) c->setSelected(false);
}

void CollectionView::userSelect(const IndexPath& ip) {
    auto d = delegate();
    // With multiple selection, touching a selected item toggles it off, if the delegate allows.
    if (allowsMultipleSelection_ && selected_.count(ip)) {
        if (d && !d->shouldDeselectItem(*this, ip)) return;
        deselectItem(ip, false);
        if (d) d->didDeselectItem(*this, ip);
        return;
    }
    if (d && !d->shouldSelectItem(*this, ip)) return;
    // With single selection the others are deselected one by one, each with its own didDeselect;
    // touching the selected item again selects it anew and reports didSelect again.
    if (!allowsMultipleSelection_) {
        for (auto p : std::set<IndexPath>(selected_)) {
            if (p == ip) continue;
            deselectItem(p, false);
            if (d) d->didDeselectItem(*this, p);
        }
    }
    selected_.insert(ip);
    if (auto c = cellForItem(ip)) c->setSelected(true);
    if (d) d->didSelectItem(*this, ip);
}

void CollectionView::tapItem(const IndexPath& ip) {
    ensureLoaded();
    // A programmatic tap: the item is highlighted and unhighlighted at once, then selected. A
    // refused highlight also stops the selection.
    if (!allowsSelection_ || !validIndexPath(ip)) return;
    auto d = delegate();
    if (d && !d->shouldHighlightItem(*this, ip)) return;
    auto cell = cellForItem(ip);
    if (cell) cell->setHighlighted(true);
    if (d) d->didHighlightItem(*this, ip);
    if (cell) cell->setHighlighted(false);
    if (d) d->didUnhighlightItem(*this, ip);
    userSelect(ip);
}

void CollectionView::touchesBegan(const TouchSet& touches, const Event&) {
    highlighted_.reset();
    if (touches.empty() || !allowsSelection_) return;
    // A touch during deceleration only stops the scrolling; it highlights and selects nothing.
    if (isDecelerating()) {
        stopScrolling();
        return;
    }
    // Only the first touch is used, and the item is found where the touch began.
    auto ip = indexPathForItemAtPoint(touches.front()->locationInView(this));
    if (!ip) return;
    auto d = delegate();
    if (d && !d->shouldHighlightItem(*this, *ip)) return;
    highlighted_ = ip;
    if (auto c = cellForItem(*ip)) c->setHighlighted(true);
    if (d) d->didHighlightItem(*this, *ip);
}

void CollectionView::touchesEnded(const TouchSet&, const Event&) {
    // The item highlighted at touch-down is selected; where the touch ends is not checked.
    if (!highlighted_) return;
    IndexPath ip = *highlighted_;
    highlighted_.reset();
    if (auto c = cellForItem(ip)) c->setHighlighted(false);
    if (auto d = delegate()) d->didUnhighlightItem(*this, ip);
    userSelect(ip);
}

void CollectionView::touchesCancelled(const TouchSet&, const Event&) {
    // A cancelled touch removes the highlight without selecting.
    if (!highlighted_) return;
    IndexPath ip = *highlighted_;
    highlighted_.reset();
    if (auto c = cellForItem(ip)) c->setHighlighted(false);
    if (auto d = delegate()) d->didUnhighlightItem(*this, ip);
}

}  // namespace ui
