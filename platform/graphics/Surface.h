#pragma once
// An offscreen ARGB32 picture to draw into, sized in points, and PNG writing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Canvas.h"
#include "graphics/Image.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

class Surface {
public:
    // Pixels: ceil(width × scale) by ceil(height × scale), transparent; the canvas draws in points.
    Surface(double width, double height, double scale = 1);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    Canvas& canvas() { return *canvas_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;
    cairo_surface_t* cairoSurface() const { return surface_; }

    Color pixelAt(int px, int py) const;  // un-premultiplied
    ImagePtr makeImage() const;           // a copy of what is drawn so far
    bool writePng(const std::string& path) const;
    std::vector<uint8_t> pngData() const;

private:
    double width_, height_, scale_;
    cairo_surface_t* surface_;
    std::unique_ptr<Canvas> canvas_;
};

// PNG of an ARGB32 or RGB24 surface (flushed first). false when it cannot be written.
bool writePng(cairo_surface_t* surface, const std::string& path);
std::vector<uint8_t> encodePng(cairo_surface_t* surface);

}  // namespace gfx
