#pragma once
// PNG files written for speed rather than size.
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

// The same pixels in a file written with zlib's fastest level and one cheap row filter
// (straight alpha, RGB when every pixel is opaque, Cairo's rounding): a somewhat larger
// file, in a fraction of the time (a phone screen at 2x: 0.14 s with the default settings).
// For a picture wanted at once (the headless screenshot); files whose bytes are compared
// or kept (generated resources) stay with writePng. False, with no file left, on failure.
bool writePngFast(cairo_surface_t* surface, const std::string& path);

}  // namespace gfx
