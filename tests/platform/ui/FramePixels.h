#pragma once
// The compositor's frame against the exact rendering of the screen, for tests that keep
// pictures between frames and must still show what drawing everything shows.
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "graphics/Surface.h"
#include "ui/LayerCompositor.h"
#include "ui/Snapshot.h"

namespace uitest {

// Pixels more than one step apart in a channel (-1 when the sizes differ): glyphs drawn over
// other glyphs of the same view (a text's shadow) are composed on transparency first, which
// may round them by one.
inline int differingPixels(cairo_surface_t* a, cairo_surface_t* b) {
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return -1;
    int differ = 0;
    for (int y = 0; y < h; ++y) {
        auto* ra = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a));
        auto* rb = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b));
        for (int x = 0; x < w; ++x) {
            if (ra[x] == rb[x]) continue;
            for (int c = 0; c < 32; c += 8)
                if (std::abs(int((ra[x] >> c) & 255) - int((rb[x] >> c) & 255)) > 1) {
                    ++differ;
                    break;
                }
        }
    }
    return differ;
}

// Pixels of a frame at 2x off the exact rendering of the screen at `at`.
inline int framePixelsOffExact(const gfx::Surface& frame, double at = NAN) {
    auto exact = gfx::snapshotScreenImage(at, 2);
    return differingPixels(frame.cairoSurface(), exact->surface());
}

// Composes the frame at `at` (2x) and counts its pixels off the exact rendering then.
inline int framePixelsOffExact(ui::LayerCompositor& compositor, double at) {
    const gfx::Surface& frame = compositor.composeScreen(at, 2);
    return framePixelsOffExact(frame, at);
}

}  // namespace uitest
