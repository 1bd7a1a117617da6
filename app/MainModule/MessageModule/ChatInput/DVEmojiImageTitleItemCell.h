#pragma once
// A picture with a title under it (image pages of titled pictures): the picture loads from
// its address, showing the placeholder picture until it arrives.
#include <memory>

#include "DVEmojiBaseCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class DVEmojiImageTitleItemCell : public DVEmojiBaseCell {
public:
    explicit DVEmojiImageTitleItemCell(gfx::Rect frame = {});
    void setEmojiItem(std::shared_ptr<DVEmoji> item) override;
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& label() const { return label_; }
    void layoutSubviews() override;

protected:
    gfx::Rect bgViewFrame(const gfx::Rect& content) const override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> label_;
};
