/*
 * Runs the keyboard's bottom bar: a horizontal strip of group tabs, one DVEmojiGroupCell per
 * group, with a send button at its right end. The bar is the strip's data source and scroll
 * delegate. A tap on a tab, or setCurIndexPath, selects that tab and tells the delegate the chosen
 * group and its index. scrollToIndex moves the selection and scrolls to it without telling the
 * delegate. curIndexPath_ keeps the selected tab across reloads of the group list.
 */
#include "DVEmojiMenuBottomBar.h"

#include "DVEmojiGroupCell.h"
#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "graphics/Font.h"
#include "ui/Label.h"

DVEmojiMenuBottomBar::DVEmojiMenuBottomBar() : DVEmojiMenuBottomBar(gfx::Rect{}) {}

DVEmojiMenuBottomBar::DVEmojiMenuBottomBar(gfx::Rect frame) : ui::View(frame) { initUI(); }

void DVEmojiMenuBottomBar::initUI() {
    setBackgroundColor(UIColor::chatBackgroundColor());
    addSubview(collectionView());
    addSubview(sendButton());
    collectionView()->registerCellClass<DVEmojiGroupCell>(kCellIdentifier);
    // Run at once so the strip and button get frames from the given frame before any later layout
    // pass.
    layoutSubviews();
}

const std::shared_ptr<ui::CollectionView>& DVEmojiMenuBottomBar::collectionView() {
    if (!collectionView_) {
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->scrollDirection = ui::CollectionViewScrollDirection::Horizontal;
        layout->itemSize = {kTabWidth, kTabHeight};
        layout->minimumLineSpacing = 5;
        layout->minimumInteritemSpacing = 5;
        // This must match referenceSizeForFooter; together they leave 90 points of empty room
        // after the last tab.
        layout->footerReferenceSize = {90, kTabHeight};
        collectionView_ = std::make_shared<ui::CollectionView>(gfx::Rect{}, layout);
        collectionView_->setContentInset({0, 10, 0, 10});
        // The first tab starts inside the inset, as the phone first shows it.
        collectionView_->setContentOffset(collectionView_->minimumContentOffset());
        collectionView_->setBackgroundColor(gfx::Color::clear());
        collectionView_->setShowsHorizontalScrollIndicator(false);
        collectionView_->setScrollsToTop(false);
        collectionView_->setDataSource(self_.of<ui::CollectionViewDataSource>(this));
        collectionView_->setDelegate(self_.of<ui::ScrollViewDelegate>(this));
    }
    return collectionView_;
}

const std::shared_ptr<ui::Button>& DVEmojiMenuBottomBar::sendButton() {
    if (!sendButton_) {
        sendButton_ = ui::Button::create(ui::ButtonType::Custom);
        sendButton_->setTitle(KLLocalizedString("发送"), ui::ControlStateNormal);
        sendButton_->titleLabel()->setFont(gfx::Font::systemFont(15));
        sendButton_->setTitleColor(gfx::Color::white(), ui::ControlStateNormal);
        sendButton_->setTitleColor(gfx::Color::white(), ui::ControlStateHighlighted);
        sendButton_->setBackgroundImage(UIImage::kl_imageWithColor(UIColor::buttonNormalBackgroundColor()),
                                        ui::ControlStateNormal);
        sendButton_->setBackgroundImage(UIImage::kl_imageWithColor(UIColor::buttonHighlightedBackgroundColor()),
                                        ui::ControlStateHighlighted);
        sendButton_->setCornerRadius(15);
        sendButton_->setClipsToBounds(true);
        sendButton_->setBorderColor(gfx::Color::clear());
        sendButton_->addTarget([this](ui::Control&) { sendButtonClick(); }, ui::TouchUpInside);
    }
    return sendButton_;
}

void DVEmojiMenuBottomBar::layoutSubviews() {
    ui::View::layoutSubviews();
    const gfx::Rect b = bounds();
    // The send button sits kSendRightMargin from the right edge, and the strip fills from x 0 up
    // to the button's left edge. The width is clamped at zero for a bar narrower than the button
    // and its margin.
    const gfx::Rect send{b.maxX() - kSendRightMargin - kSendWidth, kTabTop, kSendWidth, kSendHeight};
    sendButton()->setFrame(send);
    collectionView()->setFrame({0, kTabTop, std::max(0.0, send.minX()), kTabHeight});
}

void DVEmojiMenuBottomBar::sendButtonClick() {
    if (auto d = delegate()) d->emojiMenuBottomBarSendButtonDown(*this);
}

void DVEmojiMenuBottomBar::setEmojiGroupData(DVEmojiGroupList groups) {
    // The same groups in the same order: nothing to redraw, and the selection stays.
    if (groups == emojiGroupData_) return;
    emojiGroupData_ = std::move(groups);
    collectionView()->reloadData();
    // The first non-empty list selects the first tab and tells the delegate. A selection kept from
    // before is only shown again, with no delegate call.
    if (!emojiGroupData_.empty() && !curIndexPath_) {
        setCurIndexPath({0, 0});
        return;
    }
    // A kept selection past the end of the new list stays recorded but is not shown again.
    if (curIndexPath_ && curIndexPath_->row < static_cast<int64_t>(emojiGroupData_.size()))
        collectionView()->selectItem(*curIndexPath_, false, ui::CollectionViewScrollPosition::None);
}

void DVEmojiMenuBottomBar::setCurIndexPath(const ui::IndexPath& indexPath) {
    collectionView()->selectItem(indexPath, false, ui::CollectionViewScrollPosition::None);
    // Tapping the current tab only shows the selection again; the delegate hears only of a change.
    if (curIndexPath_ && curIndexPath_->section == indexPath.section && curIndexPath_->row == indexPath.row) return;
    curIndexPath_ = indexPath;
    // An out-of-range row is still recorded as current, but the delegate is not called.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int64_t>(emojiGroupData_.size())) return;
    if (auto d = delegate()) d->emojiMenuBottomBarDidSelectedGroupIndex(*this, emojiGroupData_[indexPath.row], indexPath.row);
}

void DVEmojiMenuBottomBar::scrollToIndex(int64_t index) {
    // An out-of-range index changes nothing, not even the recorded selection.
    if (index < 0 || index >= static_cast<int64_t>(emojiGroupData_.size())) return;
    const ui::IndexPath ip{0, index};
    collectionView()->selectItem(ip, false, ui::CollectionViewScrollPosition::None);
    // Scrolls, animated, only when the tab changes, and never calls the delegate.
    if (curIndexPath_ && *curIndexPath_ == ip) return;
    curIndexPath_ = ip;
    collectionView()->scrollToItem(ip, ui::CollectionViewScrollPosition::None, true);
}

int64_t DVEmojiMenuBottomBar::numberOfItems(ui::CollectionView&, int64_t) {
    return static_cast<int64_t>(emojiGroupData_.size());
}

std::shared_ptr<ui::CollectionViewCell> DVEmojiMenuBottomBar::cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(kCellIdentifier, ip);
    if (auto tab = std::dynamic_pointer_cast<DVEmojiGroupCell>(cell)) {
        // The row guard leaves a cell without a group if the list is shorter than the row asked
        // for.
        if (ip.row >= 0 && ip.row < static_cast<int64_t>(emojiGroupData_.size())) tab->setEmojiGroup(emojiGroupData_[ip.row]);
    }
    return cell;
}

std::optional<gfx::Size> DVEmojiMenuBottomBar::sizeForItem(ui::CollectionView&, const ui::IndexPath&) {
    return gfx::Size{kTabWidth, kTabHeight};
}

std::optional<gfx::Size> DVEmojiMenuBottomBar::referenceSizeForFooter(ui::CollectionView&, int64_t) {
    return gfx::Size{90, kTabHeight};
}

// A tap goes through setCurIndexPath, so tapping the current tab does not tell the delegate again.
void DVEmojiMenuBottomBar::didSelectItem(ui::CollectionView&, const ui::IndexPath& ip) { setCurIndexPath(ip); }
