/*
 * Lays out the feedback form's picture grid inside a table row. Static helpers turn the screen
 * width and picture count into the square's side, the grid's height and the row's height. The
 * constructor sizes the flow layout from the screen width, and configImageCell stores the list,
 * recomputes the grid height and reloads. The cell is its grid's data source and delegate;
 * sharedAs needs the cell already held by a shared pointer, so that is set on the first
 * configImageCell and not in the constructor.
 */
#include "KLChargebackImageCell.h"

#include "KLChargebackImageItemCell.h"
#include "ui/Screen.h"

namespace {
constexpr const char* kItemId = "KLChargebackImageItemCell";
double screenWidth() { return ui::Screen::main().bounds().width(); }
}  // namespace

// The width less 20 of margin on each side and two 3-point gaps, split in three and one point
// under so three squares fit on a line: 375 wide gives (375 − 46) / 3 − 1 ≈ 108.67.
double KLChargebackImageCell::itemSideForWidth(double w) { return (w - 40 - 6) / 3 - 1; }

double KLChargebackImageCell::gridHeightForCount(size_t n, double w) {
    const double s = itemSideForWidth(w);
    // Rounds up to whole rows: 4 pictures give 2 rows, 0 give 0.
    const size_t rows = (n + 2) / 3;
    // With no pictures the grid still keeps one square's height.
    if (rows == 0) return s;
    // Rows of squares with kLineSpacing between them: 2 rows at side 108.67 give 2 × 113.67 − 5 =
    // 222.33.
    return (s + kLineSpacing) * static_cast<double>(rows) - kLineSpacing;
}

// 10 points above and 10 below the grid.
double KLChargebackImageCell::rowHeightForCount(size_t n, double w) { return 10 + gridHeightForCount(n, w) + 10; }

KLChargebackImageCell::KLChargebackImageCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    // Uses the screen width, not the cell's, so the squares match what heightForWidth reports.
    side_ = itemSideForWidth(screenWidth());
    gridHeight_ = side_;
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->itemSize = {side_, side_};
    layout->minimumLineSpacing = kLineSpacing;
    layout->minimumInteritemSpacing = kItemSpacing;
    collectionView_ = std::make_shared<ui::CollectionView>(gfx::Rect{}, layout);
    collectionView_->setScrollEnabled(false);
    collectionView_->setBackgroundColor(gfx::Color::white());
    collectionView_->registerCellClass<KLChargebackImageItemCell>(kItemId);
    contentView()->addSubview(collectionView_);
}

void KLChargebackImageCell::configImageCell(const std::vector<std::shared_ptr<KLChargebackImageItem>>& images) {
    if (!attached_) {
        attached_ = true;
        collectionView_->setDataSource(sharedAs<KLChargebackImageCell>());
        collectionView_->setDelegate(sharedAs<KLChargebackImageCell>());
    }
    imageList_ = images;
    // Recomputed from the new count so the next layoutSubviews and the table's heightForWidth
    // agree on the grid's height.
    gridHeight_ = gridHeightForCount(imageList_.size(), screenWidth());
    collectionView_->reloadData();
    setNeedsLayout();
}

double KLChargebackImageCell::heightForWidth(double) { return rowHeightForCount(imageList_.size(), screenWidth()); }

void KLChargebackImageCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    // The grid sits 20 in and 10 down; its height comes from gridHeight_, not from the cell's
    // bounds.
    collectionView_->setFrame({20, 10, std::max(0.0, b.width() - 40), gridHeight_});
}

int64_t KLChargebackImageCell::numberOfItems(ui::CollectionView&, int64_t) {
    return static_cast<int64_t>(imageList_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLChargebackImageCell::cellForItem(ui::CollectionView& cv,
                                                                           const ui::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<KLChargebackImageItemCell>(cv.dequeueReusableCell(kItemId, indexPath));
    // at throws if the grid asks for an index past the list.
    cell->configImageItem(imageList_.at(static_cast<size_t>(indexPath.item())));
    return cell;
}

void KLChargebackImageCell::didSelectItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    // The selection is cleared at once; the callback runs only for an index inside the list and
    // only when one is set.
    cv.deselectItem(indexPath, true);
    const auto i = static_cast<size_t>(indexPath.item());
    if (i < imageList_.size() && didClickImageItemCellBlock) didClickImageItemCellBlock(imageList_[i]);
}
