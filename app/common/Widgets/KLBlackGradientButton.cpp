/*
 * Sets the black button's title colours at construction. Every layout then calls
 * configBackgroundImage, which draws the backgrounds only once, at the first layout that has a
 * width and a height.
 */
#include "KLBlackGradientButton.h"

#include "UIColor+Theme.h"

KLBlackGradientButton::KLBlackGradientButton(gfx::Rect frame) : ui::Button(ui::ButtonType::Custom, frame) {
    KLSetGradientButtonTitleLooks(*this, gfx::Color::white(), UIColor::colorWithHexString("999999"), UIColor::textDarkGrayColor());
}

void KLBlackGradientButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    configBackgroundImage();
}

void KLBlackGradientButton::configBackgroundImage() {
    // The flag is set only after the size check, so a layout at zero size leaves the drawing to a
    // later layout.
    if (isConfigImage_ || !KLHasDrawableSize(*this)) return;
    isConfigImage_ = true;
    gfx::Size size = bounds().size;
    gfx::Color first = UIColor::colorWithHexString("3C3B40"), second = UIColor::colorWithHexString("29282E");
    setBackgroundImage(UIImage::kl_imageWithColor(UIColor::colorWithHexString("E0E0E0")), ui::ControlStateDisabled);
    setBackgroundImage(KLHalfGradientImage(size, first, second), ui::ControlStateNormal);
    setBackgroundImage(KLHalfGradientImage(size, first, second), ui::ControlStateHighlighted);
}
