#pragma once
// An item of the face page: a face as its animated picture, or a system emoji as text in a
// 35-point label that shrinks to fit.
#include <memory>

#include "DVEmojiBaseCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

class DVEmojiFaceItemCell : public DVEmojiBaseCell {
public:
    static constexpr double kContentSide = 36;

    explicit DVEmojiFaceItemCell(gfx::Rect frame = {});
    void setEmojiItem(std::shared_ptr<DVEmoji> item) override;
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<ui::Label>& emojiLabel() const { return emojiLabel_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
    std::shared_ptr<ui::Label> emojiLabel_;
};
