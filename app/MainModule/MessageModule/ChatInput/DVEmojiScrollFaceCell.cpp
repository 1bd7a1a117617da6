/*
 * Shows one group's faces in a vertical collection view whose sections come from the group's three
 * lists, in a fixed order. A delete button sits fixed over the bottom right corner. setEmojiGroup
 * rebuilds dataSource_ and reloads, and every data source call reads only dataSource_,
 * bounds-checked through itemAt. Spacing and insets come from the screen width, both in the layout
 * at creation and in the per-section delegate answers, which return the same numbers. A tapped
 * item and a tap on the delete button go to the weakly held delegate.
 */
#include "DVEmojiScrollFaceCell.h"

#include "DVEmojiFaceFootView.h"
#include "DVEmojiFaceHeadView.h"
#include "DVEmojiFaceItemCell.h"
#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "graphics/Font.h"
#include "ui/Label.h"
#include "ui/Screen.h"

namespace {
double screenWidth() { return ui::Screen::main().bounds().width(); }
}  // namespace

DVEmojiScrollFaceCell::DVEmojiScrollFaceCell(gfx::Rect frame) : ui::CollectionViewCell(frame) {
    contentView()->addSubview(collectionView());
    contentView()->addSubview(deleteButton());
}

gfx::EdgeInsets DVEmojiScrollFaceCell::sectionInsetForWidth(double width) {
    // Above 320 points each section gets 9 points on the left and right; at 320 or less it runs
    // edge to edge.
    return width > 320 ? gfx::EdgeInsets{0, 9, 0, 9} : gfx::EdgeInsets{};
}

double DVEmojiScrollFaceCell::interitemSpacingForWidth(double width) {
    // 315 is seven items of 45, 18 the two insets.
    return width > 320 ? (width - 315 - 18) / 7 - 1 : 0;
}

const std::shared_ptr<ui::CollectionView>& DVEmojiScrollFaceCell::collectionView() {
    if (!collectionView_) {
        auto layout = std::make_shared<ui::CollectionViewFlowLayout>();
        layout->scrollDirection = ui::CollectionViewScrollDirection::Vertical;
        layout->itemSize = {kItemSide, kItemSide};
        layout->minimumLineSpacing = 0;
        layout->minimumInteritemSpacing = interitemSpacingForWidth(screenWidth());
        layout->sectionInset = sectionInsetForWidth(screenWidth());
        // Created with the content view's bounds at that moment; layoutSubviews later gives it the
        // real frame.
        collectionView_ = std::make_shared<ui::CollectionView>(contentView()->bounds(), layout);
        collectionView_->setBackgroundColor(gfx::Color::clear());
        collectionView_->setPagingEnabled(false);
        collectionView_->setShowsVerticalScrollIndicator(false);
        collectionView_->setShowsHorizontalScrollIndicator(false);
        collectionView_->setScrollsToTop(false);
        collectionView_->registerCellClass<DVEmojiFaceItemCell>(kItemIdentifier);
        // Each factory builds the header or footer view that is dequeued under these identifiers.
        collectionView_->registerSupplementary(ui::kCollectionElementKindSectionHeader, kHeaderIdentifier,
                                               [](const std::string&) { return std::make_shared<DVEmojiFaceHeadView>(); });
        collectionView_->registerSupplementary(ui::kCollectionElementKindSectionFooter, kFooterIdentifier,
                                               [](const std::string&) { return std::make_shared<DVEmojiFaceFootView>(); });
        collectionView_->setDataSource(self_.of<ui::CollectionViewDataSource>(this));
        collectionView_->setDelegate(self_.of<ui::ScrollViewDelegate>(this));
    }
    return collectionView_;
}

const std::shared_ptr<ui::Button>& DVEmojiScrollFaceCell::deleteButton() {
    if (!deleteButton_) {
        deleteButton_ = ui::Button::create(ui::ButtonType::Custom);
        deleteButton_->setImage(gfx::Image::named("icon_chatting_input_delete_normal"), ui::ControlStateNormal);
        deleteButton_->setBackgroundImage(UIImage::kl_imageWithColor(gfx::Color::white()), ui::ControlStateNormal);
        deleteButton_->setBackgroundImage(UIImage::kl_imageWithColor(UIColor::colorWithHexString("F6F6F6")),
                                          ui::ControlStateHighlighted);
        deleteButton_->setCornerRadius(15);
        deleteButton_->setClipsToBounds(true);
        deleteButton_->setBorderColor(gfx::Color::clear());
        deleteButton_->titleLabel()->setFont(gfx::Font::systemFont(15));
        deleteButton_->setTitleColor(gfx::Color::white(), ui::ControlStateHighlighted);
        deleteButton_->addTarget(
            [this](ui::Control&) {
                if (auto d = delegate()) d->didClickDeleteBtn();
            },
            ui::TouchUpInside);
    }
    return deleteButton_;
}

void DVEmojiScrollFaceCell::setEmojiGroup(std::shared_ptr<DVEmojiGroup> group) {
    emojiGroup_ = std::move(group);
    dataSource_.clear();
    // A null group leaves dataSource_ empty, giving zero sections. Otherwise sections 0, 1 and 2
    // hold recentData(), data() and emojiData().
    if (emojiGroup_) dataSource_ = {emojiGroup_->recentData(), emojiGroup_->data(), emojiGroup_->emojiData()};
    collectionView()->reloadData();
}

void DVEmojiScrollFaceCell::configDeleteBtnShow(bool show) { deleteButton()->setHidden(!show); }

void DVEmojiScrollFaceCell::reset() {
    auto cv = collectionView();
    cv->setContentOffset(cv->minimumContentOffset(), false);
}

std::shared_ptr<DVEmoji> DVEmojiScrollFaceCell::itemAt(const ui::IndexPath& ip) const {
    // Returns null for any section or row outside dataSource_; cellForItem and didSelectItem both
    // check for that.
    if (ip.section < 0 || ip.section >= static_cast<int64_t>(dataSource_.size())) return nullptr;
    const DVEmojiList& list = dataSource_[ip.section];
    if (ip.row < 0 || ip.row >= static_cast<int64_t>(list.size())) return nullptr;
    return list[ip.row];
}

int64_t DVEmojiScrollFaceCell::numberOfSections(ui::CollectionView&) { return static_cast<int64_t>(dataSource_.size()); }

int64_t DVEmojiScrollFaceCell::numberOfItems(ui::CollectionView&, int64_t section) {
    if (section < 0 || section >= static_cast<int64_t>(dataSource_.size())) return 0;
    return static_cast<int64_t>(dataSource_[section].size());
}

std::shared_ptr<ui::CollectionViewCell> DVEmojiScrollFaceCell::cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = cv.dequeueReusableCell(kItemIdentifier, ip);
    if (auto face = std::dynamic_pointer_cast<DVEmojiFaceItemCell>(cell)) {
        if (auto item = itemAt(ip)) face->setEmojiItem(item);
    }
    return cell;
}

std::shared_ptr<ui::CollectionReusableView> DVEmojiScrollFaceCell::viewForSupplementary(ui::CollectionView& cv,
                                                                                      const std::string& kind,
                                                                                      const ui::IndexPath& ip) {
    if (kind == ui::kCollectionElementKindSectionHeader) {
        auto view = cv.dequeueReusableSupplementaryView(kind, kHeaderIdentifier, ip);
        if (auto head = std::dynamic_pointer_cast<DVEmojiFaceHeadView>(view)) {
            head->setBackgroundColor(UIColor::chatBackgroundColor());
            // The title depends only on the section index: sections 0 and 1 each have their own,
            // and every later section shares the third, all passed through KLLocalizedString.
            const char* title = ip.section == 0 ? "常用表情" : ip.section == 1 ? "全部表情" : "emoji表情";
            head->setTitleS(KLLocalizedString(title));
        }
        return view;
    }
    if (kind == ui::kCollectionElementKindSectionFooter) {
        auto view = cv.dequeueReusableSupplementaryView(kind, kFooterIdentifier, ip);
        if (view) view->setBackgroundColor(gfx::Color::clear());
        return view;
    }
    // Any other kind of supplementary view gets none.
    return nullptr;
}

std::optional<gfx::EdgeInsets> DVEmojiScrollFaceCell::insetForSection(ui::CollectionView&, int64_t) {
    return sectionInsetForWidth(screenWidth());
}

std::optional<double> DVEmojiScrollFaceCell::minimumInteritemSpacingForSection(ui::CollectionView&, int64_t) {
    return interitemSpacingForWidth(screenWidth());
}

std::optional<gfx::Size> DVEmojiScrollFaceCell::referenceSizeForHeader(ui::CollectionView&, int64_t) {
    return gfx::Size{screenWidth(), kHeaderHeight};
}

std::optional<gfx::Size> DVEmojiScrollFaceCell::referenceSizeForFooter(ui::CollectionView&, int64_t section) {
    // Only the last section gets a 44-point footer, letting the last row scroll above the 40
    // points (30 high plus 10 margin) the delete button covers. With an empty dataSource_ this
    // compares against −1, which matches no section.
    if (section == static_cast<int64_t>(dataSource_.size()) - 1) return gfx::Size{screenWidth(), kFooterHeight};
    return gfx::Size{0, 0};
}

void DVEmojiScrollFaceCell::didSelectItem(ui::CollectionView& cv, const ui::IndexPath& ip) {
    // Deselects at once, so no item stays selected after a tap.
    cv.deselectItem(ip, false);
    auto item = itemAt(ip);
    if (!item) return;
    if (auto d = delegate()) d->didClickEmojiFace(item);
}

void DVEmojiScrollFaceCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    collectionView()->setFrame(b);
    // Pinned 10 points in from the bottom right: in 375 × 203 bounds the 58 × 30 button sits at x
    // 307, y 163.
    deleteButton()->setFrame(
        {b.maxX() - kDeleteMargin - kDeleteWidth, b.maxY() - kDeleteMargin - kDeleteHeight, kDeleteWidth, kDeleteHeight});
}
