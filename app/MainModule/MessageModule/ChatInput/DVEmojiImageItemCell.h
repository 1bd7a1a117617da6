#pragma once
// A picture item of an image page: the collected group's add button, a local picture or a
// remote one. A reused cell takes no touches until its new picture is there (at once for
// the add button and a local file, on arrival for a remote picture), so a picture that
// failed to load cannot be picked.
#include <memory>

#include "DVEmojiBaseCell.h"
#include "ui/ImageView.h"

class DVEmojiImageItemCell : public DVEmojiBaseCell {
public:
    explicit DVEmojiImageItemCell(gfx::Rect frame = {});
    void configEmoji(std::shared_ptr<DVEmoji> item);
    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::ImageView> imageView_;
};
