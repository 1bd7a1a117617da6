/*
 * Maps each blur style to a Gaussian sigma and a tint, then draws both as the view's own content,
 * under the content subview that layout keeps the size of the bounds. With no effect set,
 * drawContent draws nothing and the view is only a container.
 */
#include "ui/VisualEffectView.h"

#include "graphics/Blur.h"

namespace ui {

double BlurEffect::blurSigma() const {
    switch (style) {
        case BlurEffectStyle::ExtraLight: return 12;
        case BlurEffectStyle::Light: return 10;
        case BlurEffectStyle::Dark: return 10;
    }
    // Reached only by a value outside the three enumerated styles, which then blurs like Light and
    // Dark.
    return 10;
}

gfx::Color BlurEffect::tintColor() const {
    switch (style) {
        case BlurEffectStyle::ExtraLight: return gfx::Color::white(0.97, 0.82);
        case BlurEffectStyle::Light: return gfx::Color::white(0.98, 0.55);
        case BlurEffectStyle::Dark: return gfx::Color::white(0.11, 0.72);
    }
    return gfx::Color::white(1, 0.5);
}

VisualEffectView::VisualEffectView(std::optional<BlurEffect> effect, gfx::Rect frame)
    : View(frame), effect_(effect), content_(std::make_shared<View>(gfx::Rect{{0, 0}, frame.size})) {
    addSubview(content_);
}

void VisualEffectView::layoutSubviews() {
    View::layoutSubviews();
    content_->setFrame(bounds());
}

void VisualEffectView::drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) {
    if (!effect_) return;
    gfx::blurBackdrop(canvas, rect, cornerRadius(), effect_->blurSigma());
    gfx::Color tint = effect_->tintColor();
    // The tint follows the same corner radius and masked corners as the blur, so both stay inside
    // the rounded shape.
    if (cornerRadius() > 0) canvas.fillRoundedRect(rect, cornerRadius(), tint, maskedCorners());
    else canvas.fillRect(rect, tint);
}

}  // namespace ui
