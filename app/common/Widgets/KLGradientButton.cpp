/*
 * Builds gradient background images and the title and size helpers that both gradient buttons
 * share, and draws KLGradientButton's own backgrounds. KLHalfGradientImage passes
 * KLCreateGradientImage two colours at stops 0.5 and 1.0, left to right, so the left half is flat.
 * configBackgroundImage calls it once per button, at the first layout that has a size.
 */
#include "KLGradientButton.h"

#include <algorithm>
#include <cmath>

#include "UIColor+Theme.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

gfx::ImagePtr KLCreateGradientImage(gfx::Size size, const std::vector<gfx::Color>& colors,
                                    const std::vector<double>& locations, uint64_t gradientType) {
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    std::vector<gfx::GradientStop> stops;
    // At most five stops are used, and no more than both lists have. For example, three colours
    // with two locations give two stops.
    size_t n = std::min({colors.size(), locations.size(), size_t{5}});
    // Each location is narrowed to float precision before it becomes a stop.
    for (size_t i = 0; i < n; ++i) stops.push_back({static_cast<double>(static_cast<float>(locations[i])), colors[i]});
    // Start and end are unit coordinates within the image. {0,0} to {1,1} is the diagonal kept for
    // any unlisted type, such as 3.
    gfx::Point start{0, 0}, end{1, 1};
    switch (gradientType) {
    case KLGradientTypeTopToBottom: start = {0.5, 0}; end = {0.5, 1}; break;
    case KLGradientTypeLeftToRight: start = {0, 0.5}; end = {1, 0.5}; break;
    case KLGradientTypeBottomLeftToTopRight: start = {0, 1}; end = {1, 0}; break;
    default: break;
    }
    // Opaque, like the button's own drawing context: the gradient over black.
    for (auto& s : stops) s.color.a = 1;
    // The image is drawn at scale 1, so its pixel size equals the size passed in.
    return gfx::Image::linearGradient(size, stops, start, end, 1.0);
}

bool KLHasDrawableSize(const ui::View& v) { return v.bounds().width() > 0 && v.bounds().height() > 0; }

void KLSetGradientButtonTitleLooks(ui::Button& b, gfx::Color normal, gfx::Color highlighted, gfx::Color disabled) {
    b.setTitleColor(normal, ui::ControlStateNormal);
    b.setTitleColor(highlighted, ui::ControlStateHighlighted);
    b.setTitleColor(disabled, ui::ControlStateDisabled);
    b.titleLabel()->setFont(gfx::Font::systemFont(16));
}

gfx::ImagePtr KLHalfGradientImage(gfx::Size size, gfx::Color first, gfx::Color second) {
    return KLCreateGradientImage(size, {first, second}, {0.5, 1.0}, KLGradientTypeLeftToRight);
}

KLGradientButton::KLGradientButton(gfx::Rect frame) : ui::Button(ui::ButtonType::Custom, frame) {
    KLSetGradientButtonTitleLooks(*this, gfx::Color::white(), gfx::Color::white(), UIColor::textLightGrayColor());
}

void KLGradientButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    configBackgroundImage();
}

void KLGradientButton::configBackgroundImage() {
    if (isConfigImage_) return;
    // A button laid out before it has a size gets its backgrounds at the first layout
    // that has one: an image of no size cannot be drawn, and would never be redrawn.
    if (!KLHasDrawableSize(*this)) return;
    isConfigImage_ = true;
    gfx::Size size = bounds().size;
    setBackgroundImage(
        KLHalfGradientImage(size, UIColor::buttonNormalBackgroundColor(), UIColor::buttonHighlightedBackgroundColor()),
        ui::ControlStateNormal);
    setBackgroundImage(KLHalfGradientImage(size, UIColor::colorWithHexString("#4fc762"), UIColor::colorWithHexString("#3cb151")),
                       ui::ControlStateHighlighted);
    setBackgroundImage(UIImage::kl_imageWithColor(UIColor::buttonDisableBackgroundColor()), ui::ControlStateDisabled);
    setClipsToBounds(true);
    setBorderColor(gfx::Color::clear());
    // A radius of 0 or less falls back to kDefaultCornerRadius. Clipping makes the rounded corners
    // cut off the square background images.
    setCornerRadius(mCornerRadius_ > 0 ? mCornerRadius_ : kDefaultCornerRadius);
}
