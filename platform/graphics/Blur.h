#pragma once
// Gaussian blur of Cairo image surfaces (ARGB32, premultiplied), for blur effect views and
// soft shadows.
#include <functional>

#include "graphics/Color.h"
#include "graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

class Canvas;

// Blurs the whole image in place with a Gaussian of `sigma` pixels (edges repeat the border
// pixels). Large radii are blurred on a reduced copy and scaled back, as a Gaussian that wide
// has no detail the reduction loses. Surfaces that are not ARGB32 images are left alone.
void gaussianBlur(cairo_surface_t* image, double sigma);

// Replaces what is drawn so far under `rect` (user space of the canvas, rounded by
// `cornerRadius`) with its blur of `sigma` points: the backdrop of a blur effect view. It reads
// the canvas's current target, so it sees what lies below inside the current layer. False
// when the target cannot be read (then nothing changes).
bool blurBackdrop(Canvas& canvas, Rect rect, double cornerRadius, double sigma);

// A soft shadow of the rounded rect `shape` moved by `offset`: the shape filled with `color`
// and blurred by a Gaussian of sigma blurRadius / 2 (a layer's shadow radius).
void drawSoftShadow(Canvas& canvas, Rect shape, double cornerRadius, unsigned corners, Color color, Size offset,
                    double blurRadius);
// The same shadow in the shape of what `draw` draws inside `area` (its alpha): the shadow of
// a layer without a background, such as a label's glyphs.
void drawSoftShadowOf(Canvas& canvas, Rect area, Color color, Size offset, double blurRadius,
                      const std::function<void(Canvas&)>& draw);

}  // namespace gfx
