/*
 * Builds the benefit chip strip and sizes each chip to its label. initWithFrame constructs the
 * view and only then runs commonInit. commonInit makes a horizontal, non-paging grid that fills
 * the view and sets the view as the grid's data source and delegate. configDataList replaces the
 * list and reloads the grid. Each chip's width comes from chipSizeForItem, which measures the
 * title the item gives.
 */
#include "KLInputMenuView.h"

#include <algorithm>

#include "KLInputMenuCell.h"
#include "KLInputMenuItem.h"
#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "graphics/Font.h"
#include "graphics/TextLayout.h"
#include "ui/Layout.h"

KLInputMenuView::KLInputMenuView(gfx::Rect frame) : ui::View(frame) {}

std::shared_ptr<KLInputMenuView> KLInputMenuView::initWithFrame(gfx::Rect frame) {
    auto view = std::make_shared<KLInputMenuView>(frame);
    // commonInit asks sharedSelf() for a shared pointer to the view, so it must run after
    // make_shared has given the view an owner.
    view->commonInit();
    return view;
}

void KLInputMenuView::commonInit() {
    auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
    layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
    layout->sectionInset = {7, 10, 7, 10};
    layout->minimumLineSpacing = 9;
    layout->minimumInteritemSpacing = 9;
    auto grid = std::make_shared<ui::CollectionView>(gfx::Rect{}, layout);
    grid->setBackgroundColor(UIColor::chatBackgroundColor());
    grid->setPagingEnabled(false);
    grid->setShowsHorizontalScrollIndicator(false);
    grid->setScrollsToTop(false);
    grid->registerCellClass<KLInputMenuCell>(KLInputMenuCell::kReuseIdentifier);
    addSubview(grid);
    ui::Layout::make(grid, [](ui::ConstraintMaker& m) { m.edges().equalToSuperview(); });
    auto self = std::dynamic_pointer_cast<KLInputMenuView>(sharedSelf());
    grid->setDataSource(self);
    grid->setDelegate(self);
    collectionView_ = grid;
}

void KLInputMenuView::configDataList(std::vector<std::shared_ptr<KLInputMenuItem>> list) {
    dataList_ = std::move(list);
    if (auto grid = mCollectionView()) grid->reloadData();
}

gfx::Size KLInputMenuView::chipSizeForItem(const KLInputMenuItem& item) {
    gfx::TextAttributes attributes;
    attributes.font = gfx::Font::systemFont(12);
    gfx::TextLayoutOptions options;
    options.width = 100;
    options.height = 26;
    options.truncation = gfx::Truncation::End;
    gfx::TextLayout measured(gfx::AttributedString(KLLocalizedString(item.title()), attributes), options);
    // The text width is capped at 100, then 1 is added, plus 40 for the icon and margins. A
    // 24.5-wide label gives a 65.5 × 26 chip, and the widest chip is 141.
    return {std::min(100.0, measured.size().width) + 1 + 40, 26};
}

int64_t KLInputMenuView::numberOfItems(ui::CollectionView&, int64_t) { return static_cast<int64_t>(dataList_.size()); }

std::shared_ptr<ui::CollectionViewCell> KLInputMenuView::cellForItem(ui::CollectionView& cv, const ui::IndexPath& indexPath) {
    auto cell = cv.dequeueReusableCell(KLInputMenuCell::kReuseIdentifier, indexPath);
    auto chip = std::dynamic_pointer_cast<KLInputMenuCell>(cell);
    // A cell of another class, or an index outside the list, is returned unconfigured.
    if (chip && indexPath.item() >= 0 && static_cast<size_t>(indexPath.item()) < dataList_.size())
        chip->configCell(dataList_[static_cast<size_t>(indexPath.item())]);
    return cell;
}

std::optional<gfx::Size> KLInputMenuView::sizeForItem(ui::CollectionView&, const ui::IndexPath& indexPath) {
    // Outside the list the size is 41 × 26, which is the formula above with zero-width text.
    if (indexPath.item() < 0 || static_cast<size_t>(indexPath.item()) >= dataList_.size()) return gfx::Size{41, 26};
    return chipSizeForItem(*dataList_[static_cast<size_t>(indexPath.item())]);
}
