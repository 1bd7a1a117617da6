/*
 * Declares the bar under the emoji pages and the delegate protocol through which it reports a
 * chosen group and a send tap. The bar is a view that acts as data source and delegate of its own
 * tab collection view. The keyboard view gives it the same group list as its pages and calls
 * scrollToIndex when a drag ends. A tab pick comes back to the keyboard as a page index.
 */
#pragma once
// The emoji keyboard's bottom bar: one tab per group and the send button. A tab chosen by
// the user (or the first tab of the first list) is reported to the delegate; a tab moved
// because the pages were dragged is not. An equal list changes nothing.
#include <memory>
#include <optional>

#include "DVEmojiGroup.h"
#include "DVSelfReference.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/IndexPath.h"

class DVEmojiMenuBottomBar;

class DVEmojiMenuBottomBarDelegate {
public:
    virtual ~DVEmojiMenuBottomBarDelegate() = default;
    // The keyboard view treats index as the section of its page strip to jump to; an index outside
    // the strip's sections moves nothing.
    virtual void emojiMenuBottomBarDidSelectedGroupIndex(DVEmojiMenuBottomBar& bar,
                                                         const std::shared_ptr<DVEmojiGroup>& group, int64_t index) = 0;
    virtual void emojiMenuBottomBarSendButtonDown(DVEmojiMenuBottomBar& bar) = 0;
};

class DVEmojiMenuBottomBar : public ui::View, public ui::CollectionViewDataSource, public ui::CollectionViewDelegate {
public:
    static constexpr double kHeight = 37;
    // A 30-point tab starting 4 points down fits inside the 37-point bar with 3 points to spare.
    static constexpr double kTabWidth = 45, kTabHeight = 30, kTabTop = 4;
    static constexpr double kSendWidth = 58, kSendHeight = 30, kSendRightMargin = 10;
    static constexpr const char* kCellIdentifier = "DVEmojiGroupCell";

    DVEmojiMenuBottomBar();
    explicit DVEmojiMenuBottomBar(gfx::Rect frame);

    const std::optional<ui::IndexPath>& curIndexPath() const { return curIndexPath_; }
    void setCurIndexPath(const ui::IndexPath& indexPath);
    const DVEmojiGroupList& emojiGroupData() const { return emojiGroupData_; }
    void setEmojiGroupData(DVEmojiGroupList groups);
    // Called by the keyboard with floor(target offset / page width) when a drag of the pages ends,
    // so an offset of 750 on 375-point pages gives index 2.
    void scrollToIndex(int64_t index);
    const std::shared_ptr<ui::CollectionView>& collectionView();
    const std::shared_ptr<ui::Button>& sendButton();
    int64_t sendButtonStatus() const { return sendButtonStatus_; }
    void setSendButtonStatus(int64_t v) { sendButtonStatus_ = v; }
    // Held weakly: this returns null once the delegate is gone, so each use has to check it.
    std::shared_ptr<DVEmojiMenuBottomBarDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DVEmojiMenuBottomBarDelegate> d) { delegate_ = std::move(d); }

    void sendButtonClick();

    int64_t numberOfItems(ui::CollectionView& cv, int64_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> referenceSizeForFooter(ui::CollectionView& cv, int64_t section) override;
    void didSelectItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;

    void layoutSubviews() override;

private:
    void initUI();

    DVSelfReference self_;
    std::optional<ui::IndexPath> curIndexPath_;
    DVEmojiGroupList emojiGroupData_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::Button> sendButton_;
    int64_t sendButtonStatus_ = 0;
    std::weak_ptr<DVEmojiMenuBottomBarDelegate> delegate_;
};
