/*
 * Builds the more-menu panel and serves its paged grid. The constructor creates the collection
 * view and the page control through their lazy getters and registers the cell. setDataSource
 * stores the items, reloads the grid and sets the page count. Each page is one section of eight
 * cells, filled through p_transformIndex so items read row by row, and blank cells pad the last
 * page. A swipe updates the page control, and a change on the page control scrolls the grid, so
 * the two stay in step both ways.
 */
#include "DVMoreMenuView.h"

#include <cmath>

#include "UIColor+Theme.h"
#include "ui/Screen.h"

namespace {
// Item width and page width come from the main screen, not from this view's frame.
double screenWidth() { return ui::Screen::main().bounds().width(); }
constexpr double kHeaderFooterSide = 12;
}  // namespace

DVMoreMenuView::DVMoreMenuView() : DVMoreMenuView(gfx::Rect{}) {}

DVMoreMenuView::DVMoreMenuView(gfx::Rect frame) : ui::View(frame) { initUI(); }

void DVMoreMenuView::initUI() {
    setBackgroundColor(UIColor::chatBackgroundColor());
    addSubview(collectionView());
    addSubview(pageControl());
    registerCellClass();
}

void DVMoreMenuView::registerCellClass() { collectionView()->registerCellClass<DVMoreMenuCell>(kCellIdentifier); }

const std::shared_ptr<ui::CollectionView>& DVMoreMenuView::collectionView() {
    // The grid is built on the first call; initUI makes that call during construction, so the grid
    // exists before any other method uses it.
    if (!collectionView_) {
        const double w = screenWidth();
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
        layout->itemSize = {itemWidth(w), kItemHeight};
        // Horizontal: items of one column are one "line"; columns are 0.5 apart.
        layout->minimumInteritemSpacing = 0;
        layout->minimumLineSpacing = 0.5;
        layout->headerReferenceSize = {kHeaderFooterSide, kHeaderFooterSide};
        layout->footerReferenceSize = {kHeaderFooterSide, kHeaderFooterSide};
        collectionView_ = std::make_shared<ui::CollectionView>(gfx::Rect{0, 0, w, kGridHeight}, layout);
        collectionView_->setBackgroundColor(UIColor::chatBackgroundColor());
        collectionView_->setContentInset({4, 0, 12, 0});
        // The content starts inside the inset, as the phone first shows it.
        collectionView_->setContentOffset(collectionView_->minimumContentOffset());
        collectionView_->setPagingEnabled(true);
        collectionView_->setShowsHorizontalScrollIndicator(false);
        collectionView_->setScrollsToTop(false);
        collectionView_->setDataSource(self_.of<ui::CollectionViewDataSource>(this));
        collectionView_->setDelegate(self_.of<ui::ScrollViewDelegate>(this));
    }
    return collectionView_;
}

const std::shared_ptr<DVpagecontrol>& DVMoreMenuView::pageControl() {
    if (!pageControl_) {
        pageControl_ = std::make_shared<DVpagecontrol>(gfx::Rect{0, kPageControlTop, screenWidth(), kPageControlHeight});
        pageControl_->setPageIndicatorTintColor(UIColor::textPlaceholderColor());
        pageControl_->setCurrentPageIndicatorTintColor(UIColor::textBlackColor());
        pageControl_->addTarget([this](ui::Control&) { pageControlChanged(); }, ui::ValueChanged);
    }
    return pageControl_;
}

void DVMoreMenuView::layoutSubviews() {
    ui::View::layoutSubviews();
    gfx::Point c = pageControl_->center();
    c.x = bounds().width() / 2;
    pageControl_->setCenter(c);
}

double DVMoreMenuView::itemWidth(double screenWidth) {
    // Example: W = 375 gives (375 − 24) / 4 = 87.75.
    return static_cast<double>((static_cast<float>(screenWidth) - 24.0f) / 4.0f);
}

int64_t DVMoreMenuView::pageCount() const {
    // Ceiling division: 9 items give (9 + 7) / 8 = 2 pages, 8 items give 1, and none give 0.
    return (static_cast<int64_t>(dataSource_.size()) + kItemsPerPage - 1) / kItemsPerPage;
}

void DVMoreMenuView::setDataSource(DVMoreMenuItemList items) {
    dataSource_ = std::move(items);
    collectionView()->reloadData();
    pageControl()->setNumberOfPages(static_cast<int>(pageCount()));
}

void DVMoreMenuView::reset() {
    const gfx::Rect b = collectionView()->bounds();
    collectionView()->scrollRectToVisible({0, 0, b.width(), b.height()}, false);
}

uint64_t DVMoreMenuView::p_transformIndex(uint64_t index) {
    // Keeps the page bits and rearranges the place within the page. The cells of a page run down
    // each column, so place p has row p & 1 and column p >> 1, and the item index is row × 4 +
    // column. Example: 11 (page 1, place 3, bottom row, second column) gives 8 | 4 | 1 = 13.
    return (index & ~uint64_t{7}) | ((index & 1) << 2) | ((index >> 1) & 3);
}

int64_t DVMoreMenuView::numberOfSections(ui::CollectionView&) { return pageCount(); }

// Every page has eight cells, even the last; cells past the data get a null item and show blank.
int64_t DVMoreMenuView::numberOfItems(ui::CollectionView&, int64_t) { return kItemsPerPage; }

std::shared_ptr<ui::CollectionViewCell> DVMoreMenuView::cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<DVMoreMenuCell>(cv.dequeueReusableCell(kCellIdentifier, ip));
    if (!cell) return nullptr;
    const uint64_t index = p_transformIndex(static_cast<uint64_t>(ip.section * kItemsPerPage + ip.row));
    cell->setItem(index < dataSource_.size() ? dataSource_[index] : nullptr);
    // The click block holds the menu weakly, so a cell kept by the grid never keeps the menu
    // alive; a tap after the menu is gone does nothing.
    std::weak_ptr<ui::Responder> weakMenu = weak_from_this();
    cell->setClickBlock([weakMenu](const std::shared_ptr<DVMoreMenuItem>& item) {
        auto menu = std::dynamic_pointer_cast<DVMoreMenuView>(weakMenu.lock());
        if (!menu) return;
        if (auto d = menu->delegate()) d->didClickMoreMenuFunctionItem(item);
    });
    return cell;
}

std::optional<gfx::Size> DVMoreMenuView::sizeForItem(ui::CollectionView&, const ui::IndexPath&) {
    return gfx::Size{itemWidth(screenWidth()), kItemHeight};
}

std::optional<gfx::Size> DVMoreMenuView::referenceSizeForHeader(ui::CollectionView&, int64_t) {
    return gfx::Size{kHeaderFooterSide, kHeaderFooterSide};
}

std::optional<gfx::Size> DVMoreMenuView::referenceSizeForFooter(ui::CollectionView&, int64_t) {
    return gfx::Size{kHeaderFooterSide, kHeaderFooterSide};
}

void DVMoreMenuView::scrollViewDidEndDecelerating(ui::ScrollView& scrollView) {
    const double w = screenWidth();
    // Guards the division below against a zero width.
    if (w <= 0) return;
    // The page is the whole number of screen widths scrolled: an offset of 400 on a 375-wide
    // screen gives page 1.
    pageControl()->setCurrentPage(static_cast<int>(std::floor(scrollView.contentOffset().x / w)));
}

void DVMoreMenuView::pageControlChanged() {
    const gfx::Rect b = collectionView()->bounds();
    // Scrolls, animated, to the page's slice of content, one bounds width per page.
    collectionView()->scrollRectToVisible({b.width() * pageControl()->currentPage(), 0, b.width(), b.height()}, true);
}
