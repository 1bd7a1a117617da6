#pragma once
// The base kit's navigation-bar and bar-item helpers.
#include <functional>
#include <memory>

#include "ui/BarItems.h"
#include "ui/Button.h"
#include "ui/NavigationController.h"

namespace ui {

// Removes the bar's bottom line.
inline void kl_hideBottomHairline(NavigationBar& bar) { bar.mutableLook().hairlineHidden = true; }

// An image bar button: a custom button with the two images (normal, highlighted) and the
// insets, sending `action` on a tap. The button sizes itself to the normal image. Insets
// that move the image out past the button's leading edge (a negative left inset) widen the
// button on that side instead, so the image is drawn where the insets put it and a tap on
// it reaches the button.
inline std::shared_ptr<BarButtonItem> itemWithTargetActionNomalImageHigeLightedImageImageEdgeInsets(
    std::function<void()> action, gfx::ImagePtr normalImage, gfx::ImagePtr highlightedImage,
    gfx::EdgeInsets imageEdgeInsets) {
    auto button = Button::create(ButtonType::Custom);
    button->setImage(normalImage, ControlStateNormal);
    button->setImage(highlightedImage, ControlStateHighlighted);
    gfx::Size size = normalImage ? normalImage->size() : gfx::Size{0, 0};
    double width = size.width + imageEdgeInsets.left + imageEdgeInsets.right;
    // Where the button draws the image (centred, then moved by the insets), from its left edge.
    const double drawnAt = (width - size.width) / 2 + imageEdgeInsets.left - imageEdgeInsets.right;
    if (drawnAt < 0) {
        width -= drawnAt;
        imageEdgeInsets.left = 0;
        imageEdgeInsets.right = (width - size.width) / 2;
    }
    button->setImageEdgeInsets(imageEdgeInsets);
    button->setFrame(gfx::Rect(0, 0, width, size.height + imageEdgeInsets.top + imageEdgeInsets.bottom));
    if (action) button->addTarget([action](Control&) { action(); }, TouchUpInside);
    return BarButtonItem::withCustomView(button);
}

}  // namespace ui
