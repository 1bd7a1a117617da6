// The chat screen's navigation bar: the earpiece indicator before the title, and the
// person and call buttons on the right.
#include "AppImages.h"

namespace {
using namespace appimages;

// An ear: an open curve with an inner fold.
void ear(cairo_t* cr, Rgb c) {
    set(cr, c);
    // The outer curve runs from (6.5, 9) up over the top and down to (9.5, 21). new_path starts it
    // with no current point carried in from before.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 1.8);
    cairo_new_path(cr);
    cairo_move_to(cr, 6.5, 9);
    cairo_curve_to(cr, 6.5, 4.5, 10, 2.5, 12.5, 2.5);
    cairo_curve_to(cr, 16, 2.5, 18.5, 5, 18.5, 8.5);
    cairo_curve_to(cr, 18.5, 12, 15, 13, 14.5, 16);
    cairo_curve_to(cr, 14, 19.5, 12, 21.5, 9.5, 21);
    cairo_stroke(cr);
    // The inner fold is a second, shorter stroke inside the outer curve.
    cairo_move_to(cr, 10, 9);
    cairo_curve_to(cr, 10, 6.5, 12, 5.8, 13.2, 6.2);
    cairo_curve_to(cr, 15, 6.8, 15, 9.5, 13, 11);
    cairo_stroke(cr);
}

// A head and shoulders.
void person(cairo_t* cr, Rgb c) {
    set(cr, c);
    cairo_set_line_width(cr, 1.8);
    // The head is a stroked circle of radius 4 at (12, 8). The shoulders are an open curve from x
    // 4.5 to 19.5 along y 20.5.
    cairo_arc(cr, 12, 8, 4, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, 4.5, 20.5);
    cairo_curve_to(cr, 5, 15.5, 8.5, 13.5, 12, 13.5);
    cairo_curve_to(cr, 15.5, 13.5, 19, 15.5, 19.5, 20.5);
    cairo_stroke(cr);
}

// A handset.
void handset(cairo_t* cr, Rgb c) {
    set(cr, c);
    // Round joins soften the corners of the closed outline, which is stroked, not filled.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.8);
    cairo_new_path(cr);
    cairo_move_to(cr, 6, 3.5);
    cairo_line_to(cr, 9, 3.5);
    cairo_line_to(cr, 10.5, 8);
    cairo_line_to(cr, 8.5, 9.5);
    cairo_curve_to(cr, 9.5, 12, 11.8, 14.5, 14.5, 15.5);
    cairo_line_to(cr, 16, 13.5);
    cairo_line_to(cr, 20.5, 15);
    cairo_line_to(cr, 20.5, 18);
    cairo_curve_to(cr, 20.5, 19.5, 19, 20.5, 17.5, 20.5);
    cairo_curve_to(cr, 10, 20, 4, 14, 3.5, 6.5);
    cairo_curve_to(cr, 3.5, 5, 4.5, 3.5, 6, 3.5);
    cairo_close_path(cr);
    cairo_stroke(cr);
}

void addChatNavPictures(std::vector<Picture>& out) {
    // `normal` inks the resting pictures and `pressed` inks both the _pressed and _high ones.
    const Rgb normal = hex(0x1a1a1a), pressed = hex(0x999999);
    // The ear is laid out for a 24-wide box, but these pictures are 20 wide. Shifting 2 left moves
    // its ink, about x 5.6 to 19.4, to 3.6 to 17.4.
    out.push_back({"icon_nav_hearing_normal", 20, 24, [=](cairo_t* cr) { cairo_translate(cr, -2, 0); ear(cr, normal); }});
    out.push_back({"icon_nav_hearing_pressed", 20, 24, [=](cairo_t* cr) { cairo_translate(cr, -2, 0); ear(cr, pressed); }});
    out.push_back({"icon_nav_contact_detail_normal", 24, 24, [=](cairo_t* cr) { person(cr, normal); }});
    out.push_back({"icon_nav_contact_detail_high", 24, 24, [=](cairo_t* cr) { person(cr, pressed); }});
    out.push_back({"icon_nav_contact_call_normal", 24, 24, [=](cairo_t* cr) { handset(cr, normal); }});
    out.push_back({"icon_nav_contact_call_high", 24, 24, [=](cairo_t* cr) { handset(cr, pressed); }});
}

// Static initialisation adds addChatNavPictures to pictureAdders().
static PictureRegistrar reg(addChatNavPictures);

}  // namespace
