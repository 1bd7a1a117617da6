// Shared drawing helpers of the picture generator. Each area draws its pictures in a file of
// its own and registers them with a static `PictureRegistrar`, so areas never edit one list.
#pragma once
#include <cairo.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace appimages {


struct Rgb {
    double r, g, b;
};
constexpr Rgb hex(unsigned v) { return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0}; }

inline const Rgb kLine = hex(0xc4c7c5);   // outlines of the empty-state pictures
inline const Rgb kFill = hex(0xeef0ee);   // their soft fills
inline const Rgb kAccent = hex(0x66dc79); // the app's main colour
inline const Rgb kAccentDark = hex(0x43bf59);

inline void set(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

inline void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

inline void fillStroke(cairo_t* cr, double lineWidth = 3) {
    set(cr, kFill);
    cairo_fill_preserve(cr);
    set(cr, kLine);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

// A soft ground shadow under each picture.
inline void ground(cairo_t* cr, double cx, double y, double w) {
    cairo_save(cr);
    cairo_translate(cr, cx, y);
    cairo_scale(cr, w / 2, 4);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    set(cr, kFill);
    cairo_fill(cr);
}

struct Picture {
    std::string name;
    double width, height;
    std::function<void(cairo_t*)> draw;
};

// Adds an area's pictures to the generator's list; construct one at namespace scope.
using PictureAdder = void (*)(std::vector<Picture>&);
std::vector<PictureAdder>& pictureAdders();
struct PictureRegistrar {
    explicit PictureRegistrar(PictureAdder add) { pictureAdders().push_back(add); }
};

}  // namespace appimages
