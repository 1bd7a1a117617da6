/*
 * Builds the emoji keyboard from a horizontally paged collection view above the bottom bar, with
 * one section holding one full-size item per group. Events from the pages and the bar are relayed
 * to the keyboard's own weakly held delegate. Both subviews are created on first access, so every
 * path reaches them through the accessors. Group data goes to both the pages and the bar. A tab
 * pick scrolls the pages, and the end of a drag moves the bar's tab. shouldScrollToTopIndex_
 * carries a tab pick over to the image page next built for that section.
 */
#include "DVEmojiMenuView.h"

#include <cmath>

#include "UIColor+Theme.h"
#include "ui/Screen.h"

namespace {
double screenWidth() { return ui::Screen::main().bounds().width(); }
}  // namespace

DVEmojiMenuView::DVEmojiMenuView() : DVEmojiMenuView(gfx::Rect{}) {}

DVEmojiMenuView::DVEmojiMenuView(gfx::Rect frame) : ui::View(frame) { initUI(); }

void DVEmojiMenuView::initUI() {
    setBackgroundColor(UIColor::chatBackgroundColor());
    addSubview(collectionView());
    addSubview(emojiMenuBottomBar());
    collectionView()->registerCellClass<DVEmojiScrollFaceCell>(kFacePageIdentifier);
    collectionView()->registerCellClass<DVEmojiScrollImageCell>(kImagePageIdentifier);
}

// Sized from the screen width rather than the view's own bounds, and built only while the field is
// empty; layoutSubviews resets the frame on each pass.
const std::shared_ptr<ui::CollectionView>& DVEmojiMenuView::collectionView() {
    if (!collectionView_) {
        const gfx::Rect frame{0, 0, screenWidth(), kPageHeight};
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
        layout->itemSize = frame.size;
        layout->minimumLineSpacing = 0;
        layout->minimumInteritemSpacing = 0;
        collectionView_ = std::make_shared<ui::CollectionView>(frame, layout);
        collectionView_->setPagingEnabled(true);
        collectionView_->setBackgroundColor(gfx::Color::clear());
        collectionView_->setShowsHorizontalScrollIndicator(false);
        collectionView_->setScrollsToTop(false);
        collectionView_->setDataSource(self_.of<ui::CollectionViewDataSource>(this));
        collectionView_->setDelegate(self_.of<ui::ScrollViewDelegate>(this));
    }
    return collectionView_;
}

const std::shared_ptr<DVEmojiMenuBottomBar>& DVEmojiMenuView::emojiMenuBottomBar() {
    if (!emojiMenuBottomBar_) {
        emojiMenuBottomBar_ = std::make_shared<DVEmojiMenuBottomBar>(
            gfx::Rect{0, kPageHeight, screenWidth(), DVEmojiMenuBottomBar::kHeight});
        emojiMenuBottomBar_->setDelegate(self_.of<DVEmojiMenuBottomBarDelegate>(this));
    }
    return emojiMenuBottomBar_;
}

void DVEmojiMenuView::layoutSubviews() {
    ui::View::layoutSubviews();
    collectionView()->setFrame({0, 0, screenWidth(), kPageHeight});
    emojiMenuBottomBar()->setFrame({0, kPageHeight, screenWidth(), DVEmojiMenuBottomBar::kHeight});
}

// The pages reload first, then the bar receives its own copy of the same list, so a bar index and
// a page section refer to the same group.
void DVEmojiMenuView::setEmojiGroupData(DVEmojiGroupList groups) {
    emojiGroupData_ = std::move(groups);
    collectionView()->reloadData();
    emojiMenuBottomBar()->setEmojiGroupData(emojiGroupData_);
}

void DVEmojiMenuView::configEmojiDeleteBtnShow(bool show) {
    if (auto page = emojiCell()) page->configDeleteBtnShow(show);
}

void DVEmojiMenuView::reset() {
    auto cv = collectionView();
    cv->setContentOffset(cv->minimumContentOffset(), false);
}

void DVEmojiMenuView::didClickEmojiFace(const std::shared_ptr<DVEmoji>& item) {
    if (auto d = delegate()) d->emojiKeyboardDidSelectedEmojiItem(*this, item);
}

void DVEmojiMenuView::didClickDeleteBtn() {
    if (auto d = delegate()) d->emojiKeyboardDidClickDeleteBtn();
}

void DVEmojiMenuView::emojiMenuBottomBarDidSelectedGroupIndex(DVEmojiMenuBottomBar&, const std::shared_ptr<DVEmojiGroup>&,
                                                              int64_t index) {
    // The index is stored even when it is out of range. The jump is unanimated, and an image page
    // dequeued for that section afterwards starts at its top.
    shouldScrollToTopIndex_ = index;
    auto cv = collectionView();
    if (index >= 0 && index < cv->numberOfSections())
        cv->scrollToItem({index, 0}, ui::CollectionViewScrollPosition::None, false);
}

void DVEmojiMenuView::emojiMenuBottomBarSendButtonDown(DVEmojiMenuBottomBar&) {
    if (auto d = delegate()) d->emojiKeyboardSendButtonDown();
}

int64_t DVEmojiMenuView::numberOfSections(ui::CollectionView&) { return static_cast<int64_t>(emojiGroupData_.size()); }

int64_t DVEmojiMenuView::numberOfItems(ui::CollectionView&, int64_t) { return 1; }

std::shared_ptr<ui::CollectionViewCell> DVEmojiMenuView::cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    const int64_t s = ip.section;
    // A section beyond the list yields a null group, which falls through to a face page holding no
    // data.
    auto group = s >= 0 && s < static_cast<int64_t>(emojiGroupData_.size()) ? emojiGroupData_[s] : nullptr;
    if (group && group->type() != DVEmojiGroupTypeFace) {
        auto cell = cv.dequeueReusableCell(kImagePageIdentifier, ip);
        if (auto page = std::dynamic_pointer_cast<DVEmojiScrollImageCell>(cell)) {
            page->setDelegate(self_.of<DVEmojiScrollImageCellDelegate>(this));
            // Consumes the one-shot flag: only the first image page built for the picked section
            // is scrolled to the top, and -1 then matches no section. The initial value 0 does the
            // same for section 0.
            const bool toTop = s == shouldScrollToTopIndex_;
            if (toTop) shouldScrollToTopIndex_ = -1;
            page->configCollectScrollToTop(group, toTop);
        }
        return cell;
    }
    auto cell = cv.dequeueReusableCell(kFacePageIdentifier, ip);
    if (auto page = std::dynamic_pointer_cast<DVEmojiScrollFaceCell>(cell)) {
        page->setDelegate(self_.of<DVEmojiScrollFaceCellDelegate>(this));
        page->setEmojiGroup(group);
        // Only face pages are remembered, and only weakly, for configEmojiDeleteBtnShow.
        emojiCell_ = page;
    }
    return cell;
}

std::optional<gfx::Size> DVEmojiMenuView::sizeForItem(ui::CollectionView& cv, const ui::IndexPath&) {
    // Each page takes the collection view's current frame size, which layoutSubviews keeps at
    // screen width by 203 points.
    return cv.frame().size;
}

void DVEmojiMenuView::scrollViewWillEndDragging(ui::ScrollView& scrollView, gfx::Point, gfx::Point& targetContentOffset) {
    const double w = scrollView.bounds().width();
    // Guards the division below against a zero-width view.
    if (w <= 0) return;
    // Example: a drag ending at x 760 on 375-point pages gives floor(2.03) = 2, the third tab.
    emojiMenuBottomBar()->scrollToIndex(static_cast<int64_t>(std::floor(targetContentOffset.x / w)));
}
