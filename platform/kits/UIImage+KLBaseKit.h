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
