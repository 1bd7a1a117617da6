#pragma once
// A tab of the emoji keyboard's bottom bar: the group's icon, on a white rounded ground
// and in its highlighted form while the tab is selected.
#include <memory>

#include "DVEmojiGroup.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"

class DVEmojiGroupCell : public ui::CollectionViewCell {
public:
    static constexpr double kIconMaxSide = 30;

    explicit DVEmojiGroupCell(gfx::Rect frame = {});
    const std::shared_ptr<DVEmojiGroup>& emojiGroup() const { return emojiGroup_; }
    void setEmojiGroup(std::shared_ptr<DVEmojiGroup> group);
    const std::shared_ptr<ui::ImageView>& groupIconView();
    void setSelected(bool selected) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<DVEmojiGroup> emojiGroup_;
    std::shared_ptr<ui::ImageView> groupIconView_;
};
