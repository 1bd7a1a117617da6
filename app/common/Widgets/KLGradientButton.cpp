#include "KLGradientButton.h"

#include <algorithm>

#include "UIColor+Theme.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

gfx::ImagePtr KLCreateGradientImage(gfx::Size size, const std::vector<gfx::Color>& colors,
                                    const std::vector<double>& locations, uint64_t gradientType) {
    if (!(size.width > 0) || !(size.height > 0)) return nullptr;
    std::vector<gfx::GradientStop> stops;
    size_t n = std::min({colors.size(), locations.size(), size_t{5}});
    for (size_t i = 0; i < n; ++i) stops.push_back({static_cast<double>(static_cast<float>(locations[i])), colors[i]});
    gfx::Point start{0, 0}, end{1, 1};
    switch (gradientType) {
    case KLGradientTypeTopToBottom: start = {0.5, 0}; end = {0.5, 1}; break;
    case KLGradientTypeLeftToRight: start = {0, 0.5}; end = {1, 0.5}; break;
    case KLGradientTypeBottomLeftToTopRight: start = {0, 1}; end = {1, 0}; break;
    default: break;
    }
    // Opaque, like the button's own drawing context: the gradient over black.
    for (auto& s : stops) s.color.a = 1;
    return gfx::Image::linearGradient(size, stops, start, end, 1.0);
}

namespace {

bool hasSize(const ui::View& v) { return v.bounds().width() > 0 && v.bounds().height() > 0; }

void setTitleLooks(ui::Button& b, gfx::Color normal, gfx::Color highlighted, gfx::Color disabled) {
    b.setTitleColor(normal, ui::ControlStateNormal);
    b.setTitleColor(highlighted, ui::ControlStateHighlighted);
    b.setTitleColor(disabled, ui::ControlStateDisabled);
    b.titleLabel()->setFont(gfx::Font::systemFont(16));
}

// The gradient of both buttons: the first colour up to the middle, then to the second.
gfx::ImagePtr halfGradient(gfx::Size size, gfx::Color first, gfx::Color second) {
    return KLCreateGradientImage(size, {first, second}, {0.5, 1.0}, KLGradientTypeLeftToRight);
}

}  // namespace

KLGradientButton::KLGradientButton(gfx::Rect frame) : ui::Button(ui::ButtonType::Custom, frame) {
    setTitleLooks(*this, gfx::Color::white(), gfx::Color::white(), UIColor::textLightGrayColor());
}

void KLGradientButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    configBackgroundImage();
}

void KLGradientButton::configBackgroundImage() {
    if (isConfigImage_) return;
    // A button laid out before it has a size gets its backgrounds at the first layout
    // that has one: an image of no size cannot be drawn, and would never be redrawn.
    if (!hasSize(*this)) return;
    isConfigImage_ = true;
    gfx::Size size = bounds().size;
    setBackgroundImage(
        halfGradient(size, UIColor::buttonNormalBackgroundColor(), UIColor::buttonHighlightedBackgroundColor()),
        ui::ControlStateNormal);
    setBackgroundImage(halfGradient(size, UIColor::colorWithHexString("#4fc762"), UIColor::colorWithHexString("#3cb151")),
                       ui::ControlStateHighlighted);
    setBackgroundImage(UIImage::kl_imageWithColor(UIColor::buttonDisableBackgroundColor()), ui::ControlStateDisabled);
    setClipsToBounds(true);
    setBorderColor(gfx::Color::clear());
    setCornerRadius(mCornerRadius_ > 0 ? mCornerRadius_ : kDefaultCornerRadius);
}

KLBlackGradientButton::KLBlackGradientButton(gfx::Rect frame) : ui::Button(ui::ButtonType::Custom, frame) {
    setTitleLooks(*this, gfx::Color::white(), UIColor::colorWithHexString("999999"), UIColor::textDarkGrayColor());
}

void KLBlackGradientButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    configBackgroundImage();
}

void KLBlackGradientButton::configBackgroundImage() {
    if (isConfigImage_ || !hasSize(*this)) return;
    isConfigImage_ = true;
    gfx::Size size = bounds().size;
    gfx::Color first = UIColor::colorWithHexString("3C3B40"), second = UIColor::colorWithHexString("29282E");
    setBackgroundImage(UIImage::kl_imageWithColor(UIColor::colorWithHexString("E0E0E0")), ui::ControlStateDisabled);
    setBackgroundImage(halfGradient(size, first, second), ui::ControlStateNormal);
    setBackgroundImage(halfGradient(size, first, second), ui::ControlStateHighlighted);
}

void KLVerticalButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    double w = frame().width(), h = frame().height();
    auto image = imageView();
    double ih = image->frame().height();
    image->setCenter({w / 2, ih / 2});
    auto label = titleLabel();
    double t = label->frame().height();
    label->setFrame({0, h - t - 5, w, t});
    label->setTextAlignment(gfx::TextAlignment::Center);
}
