#pragma once
// The base of the emoji keyboard's item cells: the item shown and a background image view
// filling the content view that can show `highlightImage`.
#include <memory>

#include "DVEmoji.h"
#include "ui/CollectionView.h"
#include "ui/ImageView.h"

class DVEmojiBaseCell : public ui::CollectionViewCell {
public:
    explicit DVEmojiBaseCell(gfx::Rect frame = {});

    const std::shared_ptr<DVEmoji>& emojiItem() const { return emojiItem_; }
    virtual void setEmojiItem(std::shared_ptr<DVEmoji> item);
    const std::shared_ptr<ui::ImageView>& bgView() const { return bgView_; }
    const gfx::ImagePtr& highlightImage() const { return highlightImage_; }
    void setHighlightImage(gfx::ImagePtr image) { highlightImage_ = std::move(image); }
    bool showHighlightImage() const { return showHighlightImage_; }
    void setShowHighlightImage(bool show);

    void layoutSubviews() override;

protected:
    // Where the background view goes in the content view's bounds (all of it here).
    virtual gfx::Rect bgViewFrame(const gfx::Rect& content) const { return content; }
    std::shared_ptr<DVEmoji> emojiItem_;

private:
    std::shared_ptr<ui::ImageView> bgView_;
    gfx::ImagePtr highlightImage_;
    bool showHighlightImage_ = false;
};
