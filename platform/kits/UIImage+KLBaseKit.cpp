/*
 * Image helpers that return new images drawn with Cairo into fresh ARGB32 surfaces, or the input
 * image itself for orientation. Sizes and rectangles come in points, and each point covers
 * `scale()` pixels. Each result is built with the source's scale, so its point size comes out as
 * asked.
 */
#include "UIImage+KLBaseKit.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

gfx::ImagePtr kl_fixOrientation(const gfx::ImagePtr& image) {
    // A null image, or one whose orientation value is 1, comes back as the same pointer with no
    // copy.
    if (!image || image->imageOrientation() == 1) return image;
    return image->withUprightOrientation();
}

gfx::ImagePtr kl_imageByResizeToSizeContentMode(const gfx::ImagePtr& image, gfx::Size size, ui::ContentMode mode) {
    // Any non-positive or NaN width or height fails, because the negated `>` comparisons are also
    // true for NaN.
    if (!image || !(size.width > 0) || !(size.height > 0) || !image->surface()) return nullptr;
    const double scale = image->scale();
    const int pw = std::max(1, static_cast<int>(std::lround(size.width * scale)));
    const int ph = std::max(1, static_cast<int>(std::lround(size.height * scale)));
    const gfx::Size from = image->size();
    if (!(from.width > 0) || !(from.height > 0)) return nullptr;
    // Worked case: a 100×100 point image at target 200×100 gives sx=2 and sy=1. Aspect fit takes 1
    // and centres with dx=50, dy=0. Aspect fill takes 2 and gives dy=-50, so the top and bottom 50
    // points fall outside.
    double sx = size.width / from.width, sy = size.height / from.height;
    if (mode == ui::ContentMode::ScaleAspectFit) sx = sy = std::min(sx, sy);
    if (mode == ui::ContentMode::ScaleAspectFill) sx = sy = std::max(sx, sy);
    const double dx = (size.width - from.width * sx) / 2, dy = (size.height - from.height * sy) / 2;
    // Each call draws into its own surface: nothing shared, so any thread may call it.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(out);
    // Maps a source pixel p to output pixel ((p·sx/scale)+dx)·scale. The first scale is for output
    // points, the last turns source pixels into points.
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, dx, dy);
    cairo_scale(cr, sx / scale, sy / scale);
    cairo_set_source_surface(cr, image->surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    // Edges keep their colour (no fade into nothing) but nothing spills past the image.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // The clip lies in source pixel space after the transforms, so only the image's own area
    // paints. Aspect fit margins stay transparent.
    cairo_rectangle(cr, 0, 0, image->pixelWidth(), image->pixelHeight());
    cairo_clip(cr);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto result = gfx::Image::fromSurface(out, scale);
    cairo_surface_destroy(out);
    return result;
}

gfx::ImagePtr kl_imageByCropToRect(const gfx::ImagePtr& image, gfx::Rect rect) {
    if (!image || !image->surface()) return nullptr;
    const double scale = image->scale();
    // Whole pixels of the image that the rectangle touches.
    const double x0 = std::max(0.0, std::floor(rect.minX() * scale));
    const double y0 = std::max(0.0, std::floor(rect.minY() * scale));
    const double x1 = std::min(double(image->pixelWidth()), std::ceil(rect.maxX() * scale));
    const double y1 = std::min(double(image->pixelHeight()), std::ceil(rect.maxY() * scale));
    if (!(x1 > x0) || !(y1 > y0)) return nullptr;
    const int pw = int(x1 - x0), ph = int(y1 - y0);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(out);
    // SOURCE copies the pixels, alpha included, as they are instead of blending them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Offsetting by the crop origin puts pixel (x0, y0) at the output's top-left.
    cairo_set_source_surface(cr, image->surface(), -x0, -y0);
    cairo_paint(cr);
    cairo_destroy(cr);
    auto result = gfx::Image::fromSurface(out, scale);
    cairo_surface_destroy(out);
    return result;
}
