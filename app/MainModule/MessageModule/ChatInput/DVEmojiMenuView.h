#pragma once
// The emoji keyboard: a horizontally paged strip with one page per group (the face page
// for the face group, the image page for any other kind) over the bottom bar of tabs and
// the send button. It only reports picks, the delete key and the send button to its
// delegate, the chat screen; it never touches the input text. Main thread only.
#include <cstdint>
#include <memory>

#include "DVEmojiGroup.h"
#include "DVEmojiMenuBottomBar.h"
#include "DVEmojiScrollFaceCell.h"
#include "DVEmojiScrollImageCell.h"
#include "DVSelfReference.h"
#include "ui/CollectionView.h"
#include "ui/View.h"

class DVEmojiMenuView;

// Every operation is optional: the defaults do nothing, so an event a delegate does not
// take is dropped.
class DVEmojiMenuViewDelegate {
public:
    virtual ~DVEmojiMenuViewDelegate() = default;
    // Never sent by the keyboard.
    virtual void emojiKeyboardDidTouchEmojiItemAtRect(DVEmojiMenuView& keyboard, const std::shared_ptr<DVEmoji>& item,
                                                      gfx::Rect rect) {
        (void)keyboard; (void)item; (void)rect;
    }
    // Never sent by the keyboard.
    virtual void emojiKeyboardCancelTouchEmojiItem(DVEmojiMenuView& keyboard) { (void)keyboard; }
    // An item of a page was tapped.
    virtual void emojiKeyboardDidSelectedEmojiItem(DVEmojiMenuView& keyboard, const std::shared_ptr<DVEmoji>& item) {
        (void)keyboard; (void)item;
    }
    // The face page's delete key was tapped.
    virtual void emojiKeyboardDidClickDeleteBtn() {}
    // The send button was tapped (also with an empty input: the chat screen decides).
    virtual void emojiKeyboardSendButtonDown() {}
    // Never sent by the keyboard.
    virtual void emojiKeyboardEmojiEditButtonDown() {}
    virtual void emojiKeyboardMyEmojiEditButtonDown() {}
    virtual void emojiKeyboardSelectedEmojiGroupType(DVEmojiMenuView& keyboard, int64_t type) {
        (void)keyboard; (void)type;
    }
};

class DVEmojiMenuView : public ui::View,
                        public DVEmojiScrollFaceCellDelegate,
                        public DVEmojiScrollImageCellDelegate,
                        public DVEmojiMenuBottomBarDelegate,
                        public ui::CollectionViewDataSource,
                        public ui::CollectionViewDelegate {
public:
    static constexpr double kHeight = 240, kPageHeight = 203;
    static constexpr const char* kFacePageIdentifier = "DVEmojiScrollFaceCell";
    static constexpr const char* kImagePageIdentifier = "DVEmojiScrollImageCell";

    DVEmojiMenuView();
    explicit DVEmojiMenuView(gfx::Rect frame);

    const DVEmojiGroupList& emojiGroupData() const { return emojiGroupData_; }
    void setEmojiGroupData(DVEmojiGroupList groups);
    std::shared_ptr<DVEmojiMenuViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DVEmojiMenuViewDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<ui::CollectionView>& collectionView();
    const std::shared_ptr<DVEmojiMenuBottomBar>& emojiMenuBottomBar();
    // The face page most recently set up (none yet: null).
    std::shared_ptr<DVEmojiScrollFaceCell> emojiCell() const { return emojiCell_.lock(); }
    int64_t shouldScrollToTopIndex() const { return shouldScrollToTopIndex_; }

    // Shows or hides the delete key of the face page; nothing while there is none.
    void configEmojiDeleteBtnShow(bool show);
    // Back to the first page, without animation.
    void reset();

    // From the pages.
    void didClickEmojiFace(const std::shared_ptr<DVEmoji>& item) override;
    void didClickDeleteBtn() override;
    // From the bottom bar.
    void emojiMenuBottomBarDidSelectedGroupIndex(DVEmojiMenuBottomBar& bar, const std::shared_ptr<DVEmojiGroup>& group,
                                                 int64_t index) override;
    void emojiMenuBottomBarSendButtonDown(DVEmojiMenuBottomBar& bar) override;

    // The page strip.
    int64_t numberOfSections(ui::CollectionView& cv) override;
    int64_t numberOfItems(ui::CollectionView& cv, int64_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, gfx::Point velocity, gfx::Point& targetContentOffset) override;

    void layoutSubviews() override;

private:
    void initUI();

    DVSelfReference self_;
    DVEmojiGroupList emojiGroupData_;
    std::weak_ptr<DVEmojiMenuViewDelegate> delegate_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<DVEmojiMenuBottomBar> emojiMenuBottomBar_;
    std::weak_ptr<DVEmojiScrollFaceCell> emojiCell_;
    int64_t shouldScrollToTopIndex_ = 0;
};
