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
// insets, sending `action` on a tap. The button sizes itself to the normal image.
inline std::shared_ptr<BarButtonItem> itemWithTargetActionNomalImageHigeLightedImageImageEdgeInsets(
    std::function<void()> action, gfx::ImagePtr normalImage, gfx::ImagePtr highlightedImage,
    gfx::EdgeInsets imageEdgeInsets) {
    auto button = Button::create(ButtonType::Custom);
    button->setImage(normalImage, ControlStateNormal);
    button->setImage(highlightedImage, ControlStateHighlighted);
    button->setImageEdgeInsets(imageEdgeInsets);
    gfx::Size size = normalImage ? normalImage->size() : gfx::Size{0, 0};
    button->setFrame(gfx::Rect(0, 0, size.width + imageEdgeInsets.left + imageEdgeInsets.right,
                               size.height + imageEdgeInsets.top + imageEdgeInsets.bottom));
    if (action) button->addTarget([action](Control&) { action(); }, TouchUpInside);
    return BarButtonItem::withCustomView(button);
}

}  // namespace ui
