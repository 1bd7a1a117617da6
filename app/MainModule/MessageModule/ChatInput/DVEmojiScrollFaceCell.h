#pragma once
// The face page of the emoji keyboard: a vertical grid of three titled sections (the
// recent row, all faces, the system emoji) of 45-point items, seven to a row on any phone
// of 320 points or wider, and a delete key floating at the bottom right. Taps go to the
// delegate, the keyboard.
#include <memory>
#include <vector>

#include "DVEmojiGroup.h"
#include "DVSelfReference.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"

class DVEmojiScrollFaceCellDelegate {
public:
    virtual ~DVEmojiScrollFaceCellDelegate() = default;
    virtual void didClickEmojiFace(const std::shared_ptr<DVEmoji>& item) = 0;
    virtual void didClickDeleteBtn() = 0;
};

class DVEmojiScrollFaceCell : public ui::CollectionViewCell,
                              public ui::CollectionViewDataSource,
                              public ui::CollectionViewDelegate {
public:
    static constexpr double kItemSide = 45;
    static constexpr double kHeaderHeight = 26, kFooterHeight = 44;
    static constexpr double kDeleteWidth = 58, kDeleteHeight = 30, kDeleteMargin = 10;
    static constexpr const char* kItemIdentifier = "DVEmojiFaceItemCell";
    static constexpr const char* kHeaderIdentifier = "DVEmojiFaceHeadView";
    static constexpr const char* kFooterIdentifier = "DVEmojiFaceFootView";

    explicit DVEmojiScrollFaceCell(gfx::Rect frame = {});

    const std::shared_ptr<DVEmojiGroup>& emojiGroup() const { return emojiGroup_; }
    void setEmojiGroup(std::shared_ptr<DVEmojiGroup> group);
    std::shared_ptr<DVEmojiScrollFaceCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<DVEmojiScrollFaceCellDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<ui::CollectionView>& collectionView();
    const std::shared_ptr<ui::Button>& deleteButton();
    const std::vector<DVEmojiList>& dataSource() const { return dataSource_; }

    void configDeleteBtnShow(bool show);
    void reset();

    // Section insets and the least spacing of a row for a screen width: 9 and
    // (W − 333) / 7 − 1 above 320 points, else none.
    static gfx::EdgeInsets sectionInsetForWidth(double width);
    static double interitemSpacingForWidth(double width);

    int64_t numberOfSections(ui::CollectionView& cv) override;
    int64_t numberOfItems(ui::CollectionView& cv, int64_t section) override;
    std::shared_ptr<ui::CollectionViewCell> cellForItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::shared_ptr<ui::CollectionReusableView> viewForSupplementary(ui::CollectionView& cv, const std::string& kind,
                                                                    const ui::IndexPath& ip) override;
    std::optional<gfx::EdgeInsets> insetForSection(ui::CollectionView& cv, int64_t section) override;
    std::optional<double> minimumInteritemSpacingForSection(ui::CollectionView& cv, int64_t section) override;
    std::optional<gfx::Size> referenceSizeForHeader(ui::CollectionView& cv, int64_t section) override;
    std::optional<gfx::Size> referenceSizeForFooter(ui::CollectionView& cv, int64_t section) override;
    void didSelectItem(ui::CollectionView& cv, const ui::IndexPath& ip) override;

    void layoutSubviews() override;

private:
    std::shared_ptr<DVEmoji> itemAt(const ui::IndexPath& ip) const;

    DVSelfReference self_;
    std::shared_ptr<DVEmojiGroup> emojiGroup_;
    std::weak_ptr<DVEmojiScrollFaceCellDelegate> delegate_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<ui::Button> deleteButton_;
    std::vector<DVEmojiList> dataSource_;
};
