/*
 * Blurs the pixels already painted beneath the bar and lays the style's tint over them, keeping
 * the blurred copy between frames. drawContent reads the canvas's group target, which must be an
 * ARGB32 image surface (otherwise only the tint is drawn). It keeps the raw pixels it last blurred
 * next to their blur and reuses the blur while place, size, sigma and pixels all match.
 * setBarStyle and the destructor release the kept surface through dropCache.
 */
#include "ui/Toolbar.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <cairo.h>

#include "graphics/Blur.h"
#include "graphics/Canvas.h"

namespace ui {

namespace {

// Black gets the dark blur; every other style gets extra light.
BlurEffect effectFor(BarStyle style) {
    return BlurEffect::withStyle(style == BarStyle::Black ? BlurEffectStyle::Dark : BlurEffectStyle::ExtraLight);
}

}  // namespace

Toolbar::Toolbar(gfx::Rect frame) : VisualEffectView(effectFor(BarStyle::Default), frame) {}

Toolbar::~Toolbar() { dropCache(); }

void Toolbar::setBarStyle(BarStyle style) {
    barStyle_ = style;
    setEffect(effectFor(style));
    // Discarding the kept blur makes the next draw blur again for the new effect.
    dropCache();
}

void Toolbar::dropCache() {
    if (cache_.blurred) cairo_surface_destroy(cache_.blurred);
    // Resetting leaves blurred null, so the next comparison in drawContent fails and a fresh blur
    // is made.
    cache_ = Cache{};
}

void Toolbar::drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) {
    const BlurEffect effect = effectFor(barStyle_);
    cairo_t* cr = canvas.cairo();
    cairo_surface_t* target = cairo_get_group_target(cr);
    const gfx::Color tint = effect.tintColor();
    auto fillTint = [&] {
        if (cornerRadius() > 0) canvas.fillRoundedRect(rect, cornerRadius(), tint, maskedCorners());
        else canvas.fillRect(rect, tint);
    };
    // Pixels can be read only from an ARGB32 image surface; any other target, or none, gets the
    // tint alone.
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
        return fillTint();

    // The rect's box in device pixels, widened by the blur's reach.
    double xs[4] = {rect.minX(), rect.maxX(), rect.minX(), rect.maxX()};
    double ys[4] = {rect.minY(), rect.minY(), rect.maxY(), rect.maxY()};
    double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
    for (int i = 0; i < 4; ++i) {
        // Under a rotated or scaled matrix the corners can land anywhere, so the min and max give
        // the device-space bounding box.
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]), y0 = std::min(y0, ys[i]), x1 = std::max(x1, xs[i]), y1 = std::max(y1, ys[i]);
    }
    double ux = effect.blurSigma(), uy = 0;
    cairo_user_to_device_distance(cr, &ux, &uy);
    // This is the length of a sigma-long vector after the transform: sigma 10 at scale 2 gives
    // (20, 0), so 20 px and a margin of 60 px.
    const double sigmaPx = std::hypot(ux, uy);
    const double margin = std::ceil(sigmaPx * 3);
    double offX = 0, offY = 0;
    // The device offset turns device coordinates into pixel indices of the surface.
    cairo_surface_get_device_offset(target, &offX, &offY);
    // Flushing first puts any drawing still pending into the data read below.
    cairo_surface_flush(target);
    const int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    // The margin is clamped to the surface: x0 = 5 with a 60 px margin gives floor(-55), so 0.
    const int px0 = std::max(0, static_cast<int>(std::floor(x0 + offX - margin)));
    const int py0 = std::max(0, static_cast<int>(std::floor(y0 + offY - margin)));
    const int px1 = std::min(tw, static_cast<int>(std::ceil(x1 + offX + margin)));
    const int py1 = std::min(th, static_cast<int>(std::ceil(y1 + offY + margin)));
    // The bar lies wholly off the surface.
    if (px1 <= px0 || py1 <= py0) return fillTint();
    const int w = px1 - px0, h = py1 - py0;
    // Bytes per region row at 4 bytes per pixel; unlike the strides, it has no padding.
    const size_t row = static_cast<size_t>(w) * 4;
    const unsigned char* src = cairo_image_surface_get_data(target);
    const int sstride = cairo_image_surface_get_stride(target);

    // Same place, size, blur and pixels beneath: the kept blur is still right.
    bool same = cache_.blurred && cache_.x == px0 && cache_.y == py0 && cache_.w == w && cache_.h == h &&
                cache_.sigma == sigmaPx;
    // The comparison goes row by row and stops at the first row that differs.
    for (int y = 0; same && y < h; ++y)
        same = std::memcmp(src + static_cast<size_t>(py0 + y) * sstride + static_cast<size_t>(px0) * 4,
                           cache_.beneath.data() + static_cast<size_t>(y) * row, row) == 0;
    if (!same) {
        dropCache();
        cache_.x = px0, cache_.y = py0, cache_.w = w, cache_.h = h, cache_.sigma = sigmaPx;
        cache_.beneath.resize(row * static_cast<size_t>(h));
        cache_.blurred = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        unsigned char* dst = cairo_image_surface_get_data(cache_.blurred);
        const int dstride = cairo_image_surface_get_stride(cache_.blurred);
        // Each row is copied twice: once into beneath for later comparisons and once into the
        // surface that is then blurred in place. The two strides may differ.
        for (int y = 0; y < h; ++y) {
            const unsigned char* line = src + static_cast<size_t>(py0 + y) * sstride + static_cast<size_t>(px0) * 4;
            std::memcpy(cache_.beneath.data() + static_cast<size_t>(y) * row, line, row);
            std::memcpy(dst + static_cast<size_t>(y) * dstride, line, row);
        }
        // Marking the surface dirty makes cairo pick up data written directly into it.
        cairo_surface_mark_dirty(cache_.blurred);
        gfx::gaussianBlur(cache_.blurred, sigmaPx);
        ++blurPasses_;
    }
    cairo_save(cr);
    // The clip keeps the blurred margin outside the bar's shape.
    if (cornerRadius() > 0) canvas.clipToRoundedRect(rect, cornerRadius());
    else canvas.clipToRect(rect);
    // With the identity matrix, px0 - offX positions the blur in device space, where its pixels
    // were taken.
    cairo_identity_matrix(cr);
    // SOURCE replaces what lies under the clip instead of blending the blur over the sharp pixels.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, cache_.blurred, px0 - offX, py0 - offY);
    cairo_paint(cr);
    cairo_restore(cr);
    fillTint();
}

}  // namespace ui
