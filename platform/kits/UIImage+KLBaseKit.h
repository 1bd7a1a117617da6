#pragma once
// The base kit's image helpers (instance extensions: the image comes first).
#include "graphics/Geometry.h"
#include "graphics/Image.h"
#include "ui/View.h"

// The image upright: itself when it already is, else a copy marked upright.
gfx::ImagePtr kl_fixOrientation(const gfx::ImagePtr& image);
// The image redrawn at `size` points (same scale): fill stretches it; aspect fit shows all
// of it centred with clear margins; aspect fill covers the size centred and cut. Other
// modes draw as fill. Nil for no image or an empty size. Safe on any thread.
gfx::ImagePtr kl_imageByResizeToSizeContentMode(const gfx::ImagePtr& image, gfx::Size size, ui::ContentMode mode);
// The part of the image inside `rect` (points of the image, at its scale), cut to the
// image's own area; nil for no image or when nothing of the rectangle lies inside. Safe on
// any thread.
gfx::ImagePtr kl_imageByCropToRect(const gfx::ImagePtr& image, gfx::Rect rect);
