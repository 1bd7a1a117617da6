// Pictures of the chat table: the full-screen text review's size slider knob, a green disc in
// a thin white ring with a soft edge, so it reads on the light track and the bar; and the
// mark of a picture that failed to load, a grey picture frame split by a crack.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>

namespace {
using namespace appimages;

void roundKnob(cairo_t* cr) {
    cairo_arc(cr, 8, 8, 8, 0, 2 * M_PI);
    set(cr, hex(0x000000), 0.12);
    cairo_fill(cr);
    cairo_arc(cr, 8, 8, 7.5, 0, 2 * M_PI);
    set(cr, hex(0xffffff));
    cairo_fill(cr);
    cairo_arc(cr, 8, 8, 6, 0, 2 * M_PI);
    set(cr, kAccentDark);
    cairo_fill(cr);
}

// 32 x 26: a frame with a hill and a sun, broken by a zigzag gap down its middle.
void brokenPicture(cairo_t* cr) {
    const Rgb grey = hex(0xb4b7b5);
    cairo_save(cr);
    // The gap: everything is drawn outside the zigzag band.
    cairo_rectangle(cr, 0, 0, 32, 26);
    cairo_move_to(cr, 17.5, -1);
    cairo_line_to(cr, 13.5, 9);
    cairo_line_to(cr, 18.5, 15);
    cairo_line_to(cr, 14.5, 27);
    cairo_line_to(cr, 16.5, 27);
    cairo_line_to(cr, 20.5, 15);
    cairo_line_to(cr, 15.5, 9);
    cairo_line_to(cr, 19.5, -1);
    cairo_close_path(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr);
    roundedRect(cr, 1.5, 1.5, 29, 23, 3);
    set(cr, grey);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_arc(cr, 23, 8, 2.5, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_move_to(cr, 4, 21);
    cairo_line_to(cr, 11, 12);
    cairo_line_to(cr, 17, 18);
    cairo_line_to(cr, 21, 14);
    cairo_line_to(cr, 28, 21);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void addChatTablePictures(std::vector<Picture>& list) {
    list.push_back({"icon_common_roundCircle", 16, 16, roundKnob});
    list.push_back({"icon_chat_image_load_fail", 32, 26, brokenPicture});
}

static PictureRegistrar reg(addChatTablePictures);

}  // namespace
