/*
 * Blurs ARGB32 cairo image surfaces with a Gaussian in three steps: box-average the image down by
 * a whole factor, convolve it with a separable kernel along rows and then columns, and scale it
 * back up bilinearly. blurBackdrop copies the target's pixels under a rect plus the blur's reach,
 * blurs the copy and paints it back clipped to the rect. The shadow functions paint a shape into
 * an offscreen picture in the canvas's user space, keep only its coverage tinted with the shadow
 * colour, blur it and paint it at an offset. Each sigma that reaches gaussianBlur is first
 * converted to device pixels.
 */
#include "graphics/Blur.h"

#include "graphics/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace gfx {
namespace {

// Beyond this sigma the image is reduced first; the kernel then spans at most ~25 taps.
constexpr double kMaxDirectSigma = 4;

std::vector<float> kernel(double sigma) {
    // Taps reach three sigma each way, at least one; weights are normalised to sum to 1 so the
    // blur keeps the image's brightness. E.g. sigma 2.5 gives radius 8 and 17 taps.
    int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
    std::vector<float> k(static_cast<size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        double v = std::exp(-(i * i) / (2 * sigma * sigma));
        k[static_cast<size_t>(i + radius)] = static_cast<float>(v);
        sum += v;
    }
    for (auto& v : k) v = static_cast<float>(v / sum);
    return k;
}

// One pass over rows (horizontal) or columns of a 4-channel float image.
void convolve(std::vector<float>& px, int w, int h, const std::vector<float>& k, bool horizontal) {
    int radius = static_cast<int>(k.size() / 2);
    int n = horizontal ? w : h, lines = horizontal ? h : w;
    // Each line is copied out first so every tap reads unblurred values; writing in place would
    // feed already blurred pixels into the taps after them.
    std::vector<float> line(static_cast<size_t>(n) * 4), out(static_cast<size_t>(n) * 4);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) { return horizontal ? (static_cast<size_t>(l) * w + i) * 4 : (static_cast<size_t>(i) * w + l) * 4; };
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c) line[static_cast<size_t>(i) * 4 + c] = px[at(i) + c];
        for (int i = 0; i < n; ++i) {
            float acc[4] = {0, 0, 0, 0};
            for (int j = -radius; j <= radius; ++j) {
                // Taps past either end repeat the edge pixel.
                int s = std::clamp(i + j, 0, n - 1);
                float wgt = k[static_cast<size_t>(j + radius)];
                for (int c = 0; c < 4; ++c) acc[c] += wgt * line[static_cast<size_t>(s) * 4 + c];
            }
            for (int c = 0; c < 4; ++c) out[static_cast<size_t>(i) * 4 + c] = acc[c];
        }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 4; ++c) px[at(i) + c] = out[static_cast<size_t>(i) * 4 + c];
    }
}

// A rect's bounding box in the device space of the canvas, and a length in device pixels.
struct DeviceBox {
    double x0, y0, x1, y1;
};
DeviceBox deviceBox(cairo_t* cr, const Rect& r) {
    // All four corners are transformed, since under a rotation two of them do not span the rect's
    // device box.
    double xs[4] = {r.x(), r.maxX(), r.x(), r.maxX()}, ys[4] = {r.y(), r.y(), r.maxY(), r.maxY()};
    DeviceBox b{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < 4; ++i) {
        double x = xs[i], y = ys[i];
        cairo_user_to_device(cr, &x, &y);
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
    }
    return b;
}
double devicePixels(cairo_t* cr, double length) {
    // The length is measured along the user x axis, so under unequal x and y scales the y scale
    // plays no part.
    double ux = length, uy = 0;
    cairo_user_to_device_distance(cr, &ux, &uy);
    return std::hypot(ux, uy);
}

}  // namespace

void gaussianBlur(cairo_surface_t* image, double sigma) {
    // The negated test also rejects a NaN sigma; below 0.3 the image is left unchanged.
    if (!image || !(sigma > 0.3) || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_ARGB32)
        return;
    // Flushing before reading the pixels directly, and marking them dirty after writing, keeps
    // cairo's view of the surface in step with its data.
    cairo_surface_flush(image);
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    int stride = cairo_image_surface_get_stride(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    if (w <= 0 || h <= 0 || !data) return;
    sigma = std::min(sigma, 4096.0);

    // Reduce by box averaging so the remaining sigma is small.
    int f = std::max(1, static_cast<int>(std::floor(sigma / kMaxDirectSigma)));
    // Rounding up keeps the last partial block, and `count` below averages it over only the pixels
    // it really has.
    int sw = (w + f - 1) / f, sh = (h + f - 1) / f;
    std::vector<float> small(static_cast<size_t>(sw) * sh * 4, 0.f);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            float acc[4] = {0, 0, 0, 0};
            int count = 0;
            for (int yy = y * f; yy < std::min(h, (y + 1) * f); ++yy)
                for (int xx = x * f; xx < std::min(w, (x + 1) * f); ++xx) {
                    // Pixels are read as native 32-bit words: in ARGB32 channel 3 (the top byte)
                    // is alpha, and channels 2, 1 and 0 are red, green and blue.
                    uint32_t p = *reinterpret_cast<uint32_t*>(data + static_cast<size_t>(yy) * stride + xx * 4);
                    for (int c = 0; c < 4; ++c) acc[c] += static_cast<float>((p >> (8 * c)) & 0xff);
                    ++count;
                }
            for (int c = 0; c < 4; ++c) small[(static_cast<size_t>(y) * sw + x) * 4 + c] = acc[c] / static_cast<float>(count);
        }
    auto k = kernel(sigma / f);
    convolve(small, sw, sh, k, true);
    convolve(small, sw, sh, k, false);

    // Back to full size (bilinear between the reduced pixels' centres).
    for (int y = 0; y < h; ++y) {
        // Full-size pixel centres map onto reduced centres; with f 2, x 3 gives 1.25, a quarter of
        // the way from reduced pixel 1 to 2. With f 1 the mapping is exact and the blurred pixels
        // are copied straight back.
        double fy = std::clamp((y + 0.5) / f - 0.5, 0.0, static_cast<double>(sh - 1));
        int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, sh - 1);
        float ty = static_cast<float>(fy - y0);
        for (int x = 0; x < w; ++x) {
            double fx = std::clamp((x + 0.5) / f - 0.5, 0.0, static_cast<double>(sw - 1));
            int x0 = static_cast<int>(fx), x1 = std::min(x0 + 1, sw - 1);
            float tx = static_cast<float>(fx - x0);
            uint32_t out = 0;
            uint32_t channels[4];
            for (int c = 0; c < 4; ++c) {
                auto s = [&](int xx, int yy) { return small[(static_cast<size_t>(yy) * sw + xx) * 4 + c]; };
                float top = s(x0, y0) * (1 - tx) + s(x1, y0) * tx;
                float bottom = s(x0, y1) * (1 - tx) + s(x1, y1) * tx;
                float v = top * (1 - ty) + bottom * ty;
                channels[c] = static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L));
            }
            // Premultiplied colour never exceeds its alpha (channel 3).
            for (int c = 0; c < 3; ++c) channels[c] = std::min(channels[c], channels[3]);
            for (int c = 0; c < 4; ++c) out |= channels[c] << (8 * c);
            *reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride + x * 4) = out;
        }
    }
    cairo_surface_mark_dirty(image);
}

// Returns false only when the target is not an ARGB32 image; a rect wholly off the target returns
// true without drawing.
bool blurBackdrop(Canvas& canvas, Rect rect, double cornerRadius, double sigma) {
    cairo_t* cr = canvas.cairo();
    // The group target is the surface currently drawn to, which inside a pushed group is the
    // group's own surface.
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (!target || cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(target) != CAIRO_FORMAT_ARGB32)
        return false;
    // The rect's box in device space, and the blur's reach around it.
    DeviceBox box = deviceBox(cr, rect);
    double dx0 = box.x0, dy0 = box.y0, dx1 = box.x1, dy1 = box.y1;
    double sigmaPx = devicePixels(cr, sigma);
    // The copy reaches three sigma beyond the rect so pixels just outside it blend into its edge.
    double margin = std::ceil(sigmaPx * 3);
    double offX = 0, offY = 0;
    // Adding the device offset to a device coordinate gives the pixel index in the target.
    cairo_surface_get_device_offset(target, &offX, &offY);
    cairo_surface_flush(target);
    int tw = cairo_image_surface_get_width(target), th = cairo_image_surface_get_height(target);
    int px0 = std::max(0, static_cast<int>(std::floor(dx0 + offX - margin)));
    int py0 = std::max(0, static_cast<int>(std::floor(dy0 + offY - margin)));
    int px1 = std::min(tw, static_cast<int>(std::ceil(dx1 + offX + margin)));
    int py1 = std::min(th, static_cast<int>(std::ceil(dy1 + offY + margin)));
    if (px1 <= px0 || py1 <= py0) return true;  // nothing of it is on the target
    int w = px1 - px0, h = py1 - py0;
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    unsigned char* src = cairo_image_surface_get_data(target);
    int sstride = cairo_image_surface_get_stride(target);
    unsigned char* dst = cairo_image_surface_get_data(copy);
    int dstride = cairo_image_surface_get_stride(copy);
    // Copied row by row because the two surfaces' strides may differ.
    for (int y = 0; y < h; ++y)
        std::copy_n(src + static_cast<size_t>(py0 + y) * sstride + static_cast<size_t>(px0) * 4, static_cast<size_t>(w) * 4,
                    dst + static_cast<size_t>(y) * dstride);
    cairo_surface_mark_dirty(copy);
    gaussianBlur(copy, sigmaPx);

    cairo_save(cr);
    // The clip is set in user space before the matrix is reset, and it stays in force afterwards.
    if (cornerRadius > 0) canvas.clipToRoundedRect(rect, cornerRadius);
    else canvas.clipToRect(rect);
    cairo_identity_matrix(cr);
    // SOURCE replaces the pixels under the clip with the blurred copy, alpha included, instead of
    // blending over them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Subtracting the device offset turns the copy's pixel position back into device coordinates.
    cairo_set_source_surface(cr, copy, px0 - offX, py0 - offY);
    cairo_paint(cr);
    // Restoring brings back the canvas's matrix, operator and clip.
    cairo_restore(cr);
    cairo_surface_destroy(copy);
    return true;
}

namespace {

// Draws `paint` (in the canvas's user space) into an offscreen picture covering `area` plus
// the blur's reach, turns it into `color` by its alpha, blurs it and lays it down moved by
// `offset`.
void shadowThroughSurface(Canvas& canvas, Rect area, Color color, Size offset, double sigma,
                          const std::function<void(Canvas&)>& paint) {
    cairo_t* cr = canvas.cairo();
    double sigmaPx = devicePixels(cr, sigma);
    // One pixel beyond the blur's three-sigma reach.
    double margin = std::ceil(sigmaPx * 3) + 1;
    DeviceBox box = deviceBox(cr, area);
    double px0 = std::floor(box.x0 - margin), py0 = std::floor(box.y0 - margin);
    double pw = std::ceil(box.x1 + margin) - px0, ph = std::ceil(box.y1 + margin) - py0;
    // The negated test also catches NaN sizes; a picture over 64 million pixels is skipped and no
    // shadow is drawn.
    if (!(pw > 0 && ph > 0) || pw * ph > 64e6) return;  // off any sane surface
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
    {
        cairo_t* sc = cairo_create(img);
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        // Translating by the picture's corner and then applying the canvas matrix makes `paint`
        // land in the picture where it would land on the canvas.
        cairo_translate(sc, -px0, -py0);
        cairo_transform(sc, &m);
        Canvas shadowCanvas(sc);
        paint(shadowCanvas);
        cairo_identity_matrix(sc);
        // IN with a solid colour keeps only the painted coverage: each pixel becomes `color`
        // scaled by the alpha already there, so the colour `paint` used does not matter.
        cairo_set_operator(sc, CAIRO_OPERATOR_IN);
        cairo_set_source_rgba(sc, color.r, color.g, color.b, color.a);
        cairo_paint(sc);
        cairo_destroy(sc);
    }
    gaussianBlur(img, sigmaPx);
    double ox = offset.width, oy = offset.height;
    // The offset is in user units, so it is turned into a device distance before moving the
    // picture.
    cairo_user_to_device_distance(cr, &ox, &oy);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, img, px0 + ox, py0 + oy);
    // The canvas's alpha scales the whole shadow once, after the blur.
    cairo_paint_with_alpha(cr, canvas.alpha());
    cairo_restore(cr);
    cairo_surface_destroy(img);
}

}  // namespace

void drawSoftShadow(Canvas& canvas, Rect shape, double cornerRadius, unsigned corners, Color color, Size offset,
                    double blurRadius) {
    if (color.a <= 0) return;
    // Half of blurRadius is the sigma; below 0.3 gaussianBlur would leave the picture unchanged,
    // so a plain fill at the offset is drawn instead.
    double sigma = std::max(0.0, blurRadius) / 2;
    if (sigma < 0.3) {
        canvas.fillRoundedRect(shape.offset(offset.width, offset.height), cornerRadius, color, corners);
        return;
    }
    // Black only supplies coverage; the shadow's colour comes from the IN step.
    shadowThroughSurface(canvas, shape, color, offset, sigma,
                         [&](Canvas& c) { c.fillRoundedRect(shape, cornerRadius, Color::black(), corners); });
}

void drawSoftShadowOf(Canvas& canvas, Rect area, Color color, Size offset, double blurRadius,
                      const std::function<void(Canvas&)>& draw) {
    if (color.a <= 0 || !draw) return;
    // With no plain-fill path here, a sigma under 0.3 reaches gaussianBlur, which leaves the
    // tinted picture unblurred.
    shadowThroughSurface(canvas, area, color, offset, std::max(0.0, blurRadius) / 2, draw);
}

}  // namespace gfx
