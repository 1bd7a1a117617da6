#include "KLGradientButton.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "UIColor+Theme.h"
#include "graphics/Canvas.h"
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

bool KLGradientButtonKeepsDrawing(const ui::Button& b) {
    // Unclipped, the drawing stays inside the bounds and its own edge is antialiased: a
    // kept picture of it would be softened again by a clip set later, so it is not kept.
    if (!b.clipsToBounds()) return false;
    auto bg = b.currentBackgroundImage();
    return !bg || !bg->isResizable();
}

void KLDrawGradientButtonBackground(const ui::Button& b, gfx::Canvas& canvas) {
    auto bg = b.currentBackgroundImage();
    if (!bg) return;
    const gfx::Rect r = b.bounds();
    cairo_t* cr = canvas.cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const bool upright = std::abs(m.xy) < 1e-9 && std::abs(m.yx) < 1e-9 && m.xx > 0 && m.yy > 0;
    const double pw = bg->size().width * bg->scale(), ph = bg->size().height * bg->scale();
    if (!KLGradientButtonKeepsDrawing(b) || !upright || !bg->surface() || !(pw > 0) || !(ph > 0) || r.isEmpty()) {
        canvas.drawImage(*bg, r);
        return;
    }
    const double a = canvas.alpha();
    if (a <= 0) return;
    // The bounds' device pixels, whole: the clip, inside the bounds, cuts the edge. The
    // image is laid where drawImage lays it, with the same filter and padding, so every
    // pixel inside the bounds keeps its colour.
    const double x0 = std::floor(m.x0 + r.minX() * m.xx + 1e-6), x1 = std::ceil(m.x0 + r.maxX() * m.xx - 1e-6);
    const double y0 = std::floor(m.y0 + r.minY() * m.yy + 1e-6), y1 = std::ceil(m.y0 + r.maxY() * m.yy - 1e-6);
    cairo_surface_t* part = cairo_surface_create_for_rectangle(bg->surface(), 0, 0, pw, ph);
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, (x0 - m.x0) / m.xx, (y0 - m.y0) / m.yy, (x1 - x0) / m.xx, (y1 - y0) / m.yy);
    cairo_clip(cr);
    cairo_translate(cr, r.x(), r.y());
    cairo_scale(cr, r.width() / pw, r.height() / ph);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, a);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

KLGradientButton::KLGradientButton(gfx::Rect frame) : ui::Button(ui::ButtonType::Custom, frame) {
    KLSetGradientButtonTitleLooks(*this, gfx::Color::white(), gfx::Color::white(), UIColor::textLightGrayColor());
}

void KLGradientButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    configBackgroundImage();
}

void KLGradientButton::drawContent(gfx::Canvas& canvas, const gfx::Rect&) { KLDrawGradientButtonBackground(*this, canvas); }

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
    setCornerRadius(mCornerRadius_ > 0 ? mCornerRadius_ : kDefaultCornerRadius);
}
