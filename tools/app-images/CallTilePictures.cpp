// Pictures of the floating call tiles: the small restore button in the corner of a
// floating video tile, and the voice tile's card (a handset above the room the call time
// takes), plain and pressed.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>

namespace {
using namespace appimages;

void miniZoom(cairo_t* cr) {
    // A dark disc with two arrows pointing out to the corners: back to full screen.
    cairo_arc(cr, 10.5, 10.5, 10, 0, 2 * M_PI);
    set(cr, hex(0x000000), 0.45);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    cairo_set_line_width(cr, 1.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int sign : {-1, 1}) {
        const double c = 10.5, from = sign * 1.5, to = sign * 5.5;
        cairo_move_to(cr, c + from, c + from);
        cairo_line_to(cr, c + to, c + to);
        cairo_move_to(cr, c + to - sign * 3.5, c + to);
        cairo_line_to(cr, c + to, c + to);
        cairo_line_to(cr, c + to, c + to - sign * 3.5);
        cairo_stroke(cr);
    }
}

void voiceCard(cairo_t* cr, bool pressed) {
    roundedRect(cr, 1, 1, 67, 87, 8);
    set(cr, pressed ? hex(0xe4e6e4) : hex(0xffffff));
    cairo_fill_preserve(cr);
    set(cr, hex(0xc4c7c5));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The handset, tilted like a receiver held to the ear.
    cairo_save(cr);
    cairo_translate(cr, 34.5, 32);
    cairo_rotate(cr, -M_PI / 4);
    set(cr, kAccentDark);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 5);
    cairo_move_to(cr, -9, 0);
    cairo_curve_to(cr, -5, -4, 5, -4, 9, 0);
    cairo_stroke(cr);
    roundedRect(cr, -14, -1, 8, 9, 3);
    cairo_fill(cr);
    roundedRect(cr, 6, -1, 8, 9, 3);
    cairo_fill(cr);
    cairo_restore(cr);
}

void addCallTilePictures(std::vector<Picture>& list) {
    list.push_back({"btn_videochat_minimize_mini", 21, 21, miniZoom});
    list.push_back({"icon_videochat_wait", 69, 89, [](cairo_t* cr) { voiceCard(cr, false); }});
    list.push_back({"icon_videochat_wait_pressed", 69, 89, [](cairo_t* cr) { voiceCard(cr, true); }});
}

appimages::PictureRegistrar reg(addCallTilePictures);

}  // namespace
