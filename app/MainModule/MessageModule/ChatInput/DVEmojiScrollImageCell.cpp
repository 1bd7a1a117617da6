/*
 * Shows one group's pictures in a single-section vertical collection view. Its cell class, item
 * size, insets and spacing all follow the group's kind, checked through titled() on every call.
 * configCollectScrollToTop is the only way in: it swaps the group, copies its data() into
 * dataSource_ and reloads. A tap on an in-range item goes to the weakly held delegate.
 */
#include "DVEmojiScrollImageCell.h"

#include "DVEmojiImageItemCell.h"
#include "DVEmojiImageTitleItemCell.h"
#include "ui/Screen.h"

namespace {
bool wideScreen() { return ui::Screen::main().bounds().width() > 320; }
}  // namespace

DVEmojiScrollImageCell::DVEmojiScrollImageCell(gfx::Rect frame) : ui::CollectionViewCell(frame) {
    contentView()->addSubview(collectionView());
}

const std::shared_ptr<ui::CollectionView>& DVEmojiScrollImageCell::collectionView() {
    if (!collectionView_) {
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->scrollDirection = ui::CollectionViewScrollDirection::Vertical;
        collectionView_ = std::make_shared<ui::CollectionView>(contentView()->bounds(), layout);
        collectionView_->setBackgroundColor(gfx::Color::clear());
        collectionView_->setPagingEnabled(false);
        collectionView_->setShowsVerticalScrollIndicator(false);
        collectionView_->setShowsHorizontalScrollIndicator(false);
        collectionView_->setScrollsToTop(false);
        collectionView_->registerCellClass<DVEmojiImageItemCell>(kImageIdentifier);
        collectionView_->registerCellClass<DVEmojiImageTitleItemCell>(kTitleIdentifier);
        collectionView_->setDataSource(self_.of<ui::CollectionViewDataSource>(this));
        collectionView_->setDelegate(self_.of<ui::ScrollViewDelegate>(this));
    }
    return collectionView_;
}

bool DVEmojiScrollImageCell::titled() const {
    // No group counts as untitled.
    return emojiGroup_ && (emojiGroup_->type() == DVEmojiGroupTypeMonkey || emojiGroup_->type() == DVEmojiGroupTypeTitledPicture);
}

void DVEmojiScrollImageCell::configCollectScrollToTop(std::shared_ptr<DVEmojiGroup> group, bool scrollToTop) {
    // For the same group nothing happens, not even the scroll to top, so a page reused for its own
    // group keeps its offset.
    if (group == emojiGroup_) return;
    emojiGroup_ = std::move(group);
    if (scrollToTop) collectionView()->setContentOffset({0, 0}, false);
    // A null group leaves no items.
    dataSource_ = emojiGroup_ ? emojiGroup_->data() : DVEmojiList{};
    collectionView()->reloadData();
}

void DVEmojiScrollImageCell::reset() {
    auto cv = collectionView();
    cv->setContentOffset(cv->minimumContentOffset(), false);
}

int64_t DVEmojiScrollImageCell::numberOfItems(ui::CollectionView&, int64_t) {
    return static_cast<int64_t>(dataSource_.size());
}

std::shared_ptr<ui::CollectionViewCell> DVEmojiScrollImageCell::cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    const bool inRange = ip.row >= 0 && ip.row < static_cast<int64_t>(dataSource_.size());
    // A row out of range yields a null item, and the dequeued cell is then returned without being
    // configured.
    auto item = inRange ? dataSource_[ip.row] : nullptr;
    if (titled()) {
        auto cell = cv.dequeueReusableCell(kTitleIdentifier, ip);
        if (auto c = std::dynamic_pointer_cast<DVEmojiImageTitleItemCell>(cell); c && item) c->setEmojiItem(item);
        return cell;
    }
    auto cell = cv.dequeueReusableCell(kImageIdentifier, ip);
    if (auto c = std::dynamic_pointer_cast<DVEmojiImageItemCell>(cell); c && item) c->configEmoji(item);
    return cell;
}

std::optional<gfx::Size> DVEmojiScrollImageCell::sizeForItem(ui::CollectionView&, const ui::IndexPath&) {
    return titled() ? gfx::Size{80, 67} : gfx::Size{68, 68};
}

std::optional<gfx::EdgeInsets> DVEmojiScrollImageCell::insetForSection(ui::CollectionView&, int64_t) {
    if (titled()) return wideScreen() ? gfx::EdgeInsets{0, 6, 10, 6} : gfx::EdgeInsets{0, 0, 10, 0};
    // A null group gets type −1, which matches neither kind below and takes the 10-and-15 insets.
    const int64_t type = emojiGroup_ ? emojiGroup_->type() : -1;
    if (type == DVEmojiGroupTypeFun || type == DVEmojiGroupTypeCollect) return gfx::EdgeInsets{20, 15, 20, 15};
    // At 375 points an untitled page has 345 points inside its 15-point insets, room for four
    // 68-point pictures with 5-point gaps (4 × 68 + 3 × 5 = 287).
    return gfx::EdgeInsets{10, 15, 10, 15};
}

std::optional<double> DVEmojiScrollImageCell::minimumLineSpacingForSection(ui::CollectionView&, int64_t) {
    return titled() ? 0.0 : 15.0;
}

std::optional<double> DVEmojiScrollImageCell::minimumInteritemSpacingForSection(ui::CollectionView&, int64_t) {
    // At 320 points or less, items get no least gap between them.
    return wideScreen() ? 5.0 : 0.0;
}

bool DVEmojiScrollImageCell::shouldHighlightItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.cellForItem(ip);
    // A row whose cell is not on screen gives null and is allowed; a shown cell is allowed only
    // while it takes touches.
    return !cell || cell->isUserInteractionEnabled();
}

bool DVEmojiScrollImageCell::shouldSelectItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    return shouldHighlightItem(cv, ip);
}

void DVEmojiScrollImageCell::didSelectItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    cv.deselectItem(ip, false);
    // A tap on a row outside dataSource_ sends nothing.
    if (ip.row < 0 || ip.row >= static_cast<int64_t>(dataSource_.size())) return;
    if (auto d = delegate()) d->didClickEmojiFace(dataSource_[ip.row]);
}

void DVEmojiScrollImageCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    collectionView()->setFrame(contentView()->bounds());
}
