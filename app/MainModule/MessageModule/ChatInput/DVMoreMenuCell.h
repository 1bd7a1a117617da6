#pragma once
// One cell of the more-menu's grid: a 64-point icon button over a title. A cell without an
// item is blank and takes no touches; a tap on the icon runs `clickBlock` with the item.
#include <functional>
#include <memory>

#include "DVMoreMenuItem.h"
#include "ui/Button.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class DVMoreMenuCell : public ui::CollectionViewCell {
public:
    using ClickBlock = std::function<void(const std::shared_ptr<DVMoreMenuItem>& item)>;

    explicit DVMoreMenuCell(gfx::Rect frame = {});

    const std::shared_ptr<DVMoreMenuItem>& item() const { return item_; }
    void setItem(std::shared_ptr<DVMoreMenuItem> item);
    const ClickBlock& clickBlock() const { return clickBlock_; }
    void setClickBlock(ClickBlock block) { clickBlock_ = std::move(block); }

    const std::shared_ptr<ui::Button>& iconButton() const { return iconButton_; }
    const std::shared_ptr<ui::ImageView>& redPointView() const { return redPointView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

    void iconButtonDown();
    void layoutSubviews() override;

private:
    std::shared_ptr<DVMoreMenuItem> item_;
    ClickBlock clickBlock_;
    std::shared_ptr<ui::Button> iconButton_;
    std::shared_ptr<ui::ImageView> redPointView_;
    std::shared_ptr<ui::Label> titleLabel_;
};
