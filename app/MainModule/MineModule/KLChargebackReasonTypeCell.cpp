/*
 * Lays out the reason grid in a table row. Static helpers derive the columns, chip width, grid
 * height and row height from the screen width and reason count. configReasonCell attaches the cell
 * as data source and delegate on its first call, stores the reasons, reloads and recomputes
 * gridHeight_, which layoutSubviews uses; heightForWidth recomputes from the count instead. A tap
 * flips isSelected on the shared item itself, so the caller's own items see the change.
 */
#include "KLChargebackReasonTypeCell.h"

#include <cmath>

#include "KLChargebackReasonItemCell.h"
#include "UIColor+Theme.h"
#include "ui/Screen.h"

namespace {
constexpr const char* kItemId = "KLChargebackReasonItemCell";
double screenWidth() { return ui::Screen::main().bounds().width(); }
}  // namespace

// Only a width of exactly 320 gets two columns; any other width gets three.
int KLChargebackReasonTypeCell::columnsForWidth(double w) { return w == 320 ? 2 : 3; }

double KLChargebackReasonTypeCell::itemWidthForWidth(double w) {
    // The width less 40 of margin and one or two 10-point gaps, split evenly and 1 under: 375
    // gives (375 − 60) / 3 − 1 = 104, and 320 gives (320 − 50) / 2 − 1 = 134.
    return columnsForWidth(w) == 2 ? (w - 40 - 10) / 2 - 1 : (w - 40 - 20) / 3 - 1;
}

double KLChargebackReasonTypeCell::gridHeightForCount(size_t n, double w) {
    const size_t cols = static_cast<size_t>(columnsForWidth(w));
    // Rounds up with at least one row, so an empty list keeps one chip's height; 7 reasons in 3
    // columns give 3 rows.
    const size_t rows = std::max<size_t>(1, (n + cols - 1) / cols);
    // Worked: 3 rows give 3 × 36 + 2 × 15 = 138.
    return static_cast<double>(rows) * kItemHeight + static_cast<double>(rows - 1) * kLineSpacing;
}

double KLChargebackReasonTypeCell::rowHeightForCount(size_t n, double w) {
    // 21 above the title, its 23, 30 of gap, the grid and 10 below: a 138 grid gives a 222 row.
    return 21 + 23 + 30 + gridHeightForCount(n, w) + 10;
}

KLChargebackReasonTypeCell::KLChargebackReasonTypeCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setFont(gfx::Font::boldSystemFont(19));
    titleLabel_->setTextColor(UIColor::textBlackColor());
    contentView()->addSubview(titleLabel_);

    const double w = screenWidth();
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->itemSize = {itemWidthForWidth(w), kItemHeight};
    layout->minimumLineSpacing = kLineSpacing;
    layout->minimumInteritemSpacing = kItemSpacing;
    // Zero insets so chips start at the grid's edges, which is the width itemWidthForWidth splits.
    layout->sectionInset = {0, 0, 0, 0};
    collectionView_ = std::make_shared<ui::CollectionView>(gfx::Rect{}, layout);
    collectionView_->setScrollEnabled(false);
    collectionView_->setBackgroundColor(gfx::Color::white());
    collectionView_->registerCellClass<KLChargebackReasonItemCell>(kItemId);
    contentView()->addSubview(collectionView_);
}

void KLChargebackReasonTypeCell::attach() {
    // sharedAs needs the cell owned by a shared pointer, so this waits for configReasonCell rather
    // than running in the constructor.
    if (attached_) return;
    attached_ = true;
    collectionView_->setDataSource(sharedAs<KLChargebackReasonTypeCell>());
    collectionView_->setDelegate(sharedAs<KLChargebackReasonTypeCell>());
}

void KLChargebackReasonTypeCell::configTitle(const std::string& title) { titleLabel_->setText(title); }

void KLChargebackReasonTypeCell::configReasonCell(const std::vector<std::shared_ptr<KLChargebackReasonItem>>& reasons) {
    attach();
    reasonList_ = reasons;
    collectionView_->reloadData();
    // Until the first configReasonCell the grid is 87 high.
    gridHeight_ = gridHeightForCount(reasonList_.size(), screenWidth());
    setNeedsLayout();
}

double KLChargebackReasonTypeCell::heightForWidth(double) {
    return rowHeightForCount(reasonList_.size(), screenWidth());
}

void KLChargebackReasonTypeCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    titleLabel_->setFrame({20, 21, std::max(0.0, b.width() - 40), 23});
    // The grid starts at y 74, under the title, with the height cached in gridHeight_.
    collectionView_->setFrame({20, 21 + 23 + 30, std::max(0.0, b.width() - 40), gridHeight_});
}

int64_t KLChargebackReasonTypeCell::numberOfItems(ui::CollectionView&, int64_t) {
    return static_cast<int64_t>(reasonList_.size());
}

std::shared_ptr<ui::CollectionViewCell> KLChargebackReasonTypeCell::cellForItem(ui::CollectionView& cv,
                                                                                const ui::IndexPath& indexPath) {
    auto cell = std::static_pointer_cast<KLChargebackReasonItemCell>(cv.dequeueReusableCell(kItemId, indexPath));
    // at throws if the grid asks for an index past the list.
    cell->configReasonItemCell(reasonList_.at(static_cast<size_t>(indexPath.item())));
    return cell;
}

void KLChargebackReasonTypeCell::didSelectItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    cv.deselectItem(indexPath, true);
    const auto i = static_cast<size_t>(indexPath.item());
    if (i >= reasonList_.size()) return;
    auto item = reasonList_[i];
    // Only the tapped item flips; nothing else is cleared here, so changes that
    // didPreClickReasonCellBlock makes to other items show in the reload that follows.
    item->isSelected = !item->isSelected;
    if (didPreClickReasonCellBlock) didPreClickReasonCellBlock(item);
    cv.reloadData();
    // By now the grid has been reloaded with the new state.
    if (didClickReasonCellBlock) didClickReasonCellBlock(item);
}
