#pragma once
// The image page of the emoji keyboard: one section of pictures laid out by the group's
// kind (titled pictures 80 x 67, others 68 x 68). The data manager delivers no such group
// today; the page serves the fun, monkey and collected groups. Taps go to the delegate.
#include <memory>

#include "DVEmojiGroup.h"
#include "DVSelfReference.h"
#include "ui/CollectionView.h"

class DVEmojiScrollImageCellDelegate {
public:
    virtual ~DVEmojiScrollImageCellDelegate() = default;
    virtual void didClickEmojiFace(const std::shared_ptr<DVEmoji>& item) = 0;
};

class DVEmojiScrollImageCell : public ui::CollectionViewCell,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegate {
public:
    static constexpr const char* kImageIdentifier = "DVEmojiImageItemCell";
    static constexpr const char* kTitleIdentifier = "DVEmojiImageTitleItemCell";

    explicit DVEmojiScrollImageCell(gfx::Rect frame = {});

    const std::shared_ptr<DVEmojiGroup>& emojiGroup() const { return emojiGroup_; }
    std::shared_ptr<DVEmojiScrollImageCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DVEmojiScrollImageCellDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<ui::CollectionView>& collectionView();
    const DVEmojiList& dataSource() const { return dataSource_; }

    // Shows `group` unless it is the group held; `scrollToTop` starts it at the top.
    void configCollectScrollToTop(std::shared_ptr<DVEmojiGroup> group, bool scrollToTop);
    void reset();

    int64_t numberOfItems(ui::CollectionView& cv, int64_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> sizeForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<gfx::EdgeInsets> insetForSection(ui::CollectionView& cv, int64_t section) override;
    std::optional<double> minimumLineSpacingForSection(ui::CollectionView& cv, int64_t section) override;
    std::optional<double> minimumInteritemSpacingForSection(ui::CollectionView& cv, int64_t section) override;
    // A picture cell that takes no touches (its picture is not there yet) cannot be picked.
    bool shouldHighlightItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    bool shouldSelectItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void didSelectItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;

    void layoutSubviews() override;

private:
    bool titled() const;

    DVSelfReference self_;
    std::shared_ptr<DVEmojiGroup> emojiGroup_;
    std::weak_ptr<DVEmojiScrollImageCellDelegate> delegate_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    DVEmojiList dataSource_;
};
