/*
 * Adds a lazily made cover to the draggable tile: the peer's cached avatar, or a plain image in
 * the common background colour, under a black toolbar that darkens it. layoutSubviews sizes both
 * to the tile.
 */
#include "DVRTCVideoAssistiveTouchView.h"

#include "KLContactItem.h"
#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"
#include "ui/ImageCache.h"
#include "ui/Screen.h"
#include "ui/Toolbar.h"

DVRTCVideoAssistiveTouchView::DVRTCVideoAssistiveTouchView(gfx::Rect frame) : DVAssistiveTouchView(frame) {}

std::shared_ptr<ui::ImageView> DVRTCVideoAssistiveTouchView::blurImageView() {
    if (blurImageView_) return blurImageView_;
    blurImageView_ = std::make_shared<ui::ImageView>();
    blurImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    blurImageView_->setClipsToBounds(true);
    gfx::ImagePtr image;
    const std::string url = chatUser_ ? chatUser_->avatarUrl().value_or("") : "";
    // Only the image cache is consulted, so an avatar not yet cached shows the colour image.
    if (!url.empty()) image = ui::ImageCache::shared().imageFromCache(url);
    if (!image) image = UIImage::kl_imageWithColor(UIColor::commonBackgroundColor());
    blurImageView_->setImage(image);
    addSubview(blurImageView_);
    auto bar = std::make_shared<ui::Toolbar>(ui::Screen::main().bounds());
    bar->setBarStyle(ui::BarStyle::Black);
    blurImageView_->addSubview(bar);
    darkLayer_ = bar;
    setNeedsLayout();
    return blurImageView_;
}

void DVRTCVideoAssistiveTouchView::layoutSubviews() {
    DVAssistiveTouchView::layoutSubviews();
    // Until blurImageView is first called, there is nothing extra to lay out.
    if (!blurImageView_) return;
    blurImageView_->setFrame(bounds());
    if (darkLayer_) darkLayer_->setFrame(bounds());
}
