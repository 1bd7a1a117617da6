// The pictures of the profile, mine, feedback, about and version pages: the version card's
// rocket, the round close button, the list arrow, the editor's finish tick and clear
// button, the add-picture square and the about page's logo.
#include <tuple>

#include "AppImages.h"

namespace {
using namespace appimages;

// Draws the profile-side pictures and registers them. addMinePictures appends each picture to the
// list it is given, as a name, a size in points and a drawing function, and the static reg at the
// end passes addMinePictures to PictureRegistrar. Helpers such as closeCircle and finishTick take
// the one value that differs between a normal and a pressed or highlighted look, so each pair of
// pictures comes from one routine. Every routine draws in the picture's own point coordinates and
// leaves scaling to the caller.
const Rgb kArrowGrey = hex(0xC4C4C4);
const Rgb kTextGrey = hex(0x9A9A9A);

// Radius 16 plus half the 1.8 line width reaches 16.9 from the centre at 18, so the ring stays
// inside the 36-point box. The alpha fades ring and cross together: 1 for the normal button and
// 0.6 for the pressed one.
void closeCircle(cairo_t* cr, double alpha) {
    cairo_set_line_width(cr, 1.8);
    set(cr, hex(0xFFFFFF), alpha);
    cairo_arc(cr, 18, 18, 16, 0, 2 * M_PI);
    cairo_stroke(cr);
    // The two move_to calls put both strokes of the cross into one path, so a single stroke call
    // draws them with round caps.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 12, 12);
    cairo_line_to(cr, 24, 24);
    cairo_move_to(cr, 24, 12);
    cairo_line_to(cr, 12, 24);
    cairo_stroke(cr);
}

// The tick goes from (5,12) down to (10,17) and up to (19,7). The normal and highlighted finish
// icons differ only in the colour passed.
void finishTick(cairo_t* cr, Rgb c) {
    set(cr, c);
    cairo_set_line_width(cr, 2.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 5, 12);
    cairo_line_to(cr, 10, 17);
    cairo_line_to(cr, 19, 7);
    cairo_stroke(cr);
}

// A rocket leaving a green hill under two clouds: the card's header picture.
void versionPicture(cairo_t* cr) {
    const double w = 305, h = 130;
    // The sky gradient runs straight down, from pale green at y 0 to white at y 130.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.86, 0.97, 0.89);
    cairo_pattern_add_color_stop_rgb(sky, 1, 1, 1, 1);
    cairo_set_source(cr, sky);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    // cairo_set_source keeps its own reference, so the local pattern can be released once the fill
    // is done.
    cairo_pattern_destroy(sky);
    set(cr, hex(0xFFFFFF));
    // Each cloud is three overlapping discs placed from (x, y) and scaled by s, filled together.
    // The first cloud is full size; the second is 0.8 and sits lower on the right.
    for (auto [x, y, s] : {std::tuple{60.0, 38.0, 1.0}, std::tuple{240.0, 56.0, 0.8}}) {
        cairo_arc(cr, x, y, 12 * s, 0, 2 * M_PI);
        cairo_arc(cr, x + 14 * s, y - 6 * s, 15 * s, 0, 2 * M_PI);
        cairo_arc(cr, x + 30 * s, y, 11 * s, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    set(cr, kAccent, 0.35);
    // The path closes from (305,130) back to (0,130), so the curve's control points at y 92 lift
    // the hill's middle above the bottom edge. The accent at 0.35 alpha lets the sky show through.
    cairo_move_to(cr, 0, h);
    cairo_curve_to(cr, 70, 92, 230, 92, w, h);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The rocket, tilted up and to the right.
    cairo_save(cr);
    // Moving the origin to (152,66) and turning by π/5 lets the rocket's parts be written upright
    // around (0,0). The restore at the end undoes both.
    cairo_translate(cr, 152, 66);
    cairo_rotate(cr, M_PI / 5);
    set(cr, hex(0xFFB74D));
    // The flame and the fins are filled before the body, so the body covers their inner ends.
    cairo_move_to(cr, -7, 30);
    cairo_line_to(cr, 0, 48);
    cairo_line_to(cr, 7, 30);
    cairo_close_path(cr);
    cairo_fill(cr);
    set(cr, kAccentDark);
    cairo_move_to(cr, -13, 26);
    cairo_line_to(cr, -22, 36);
    cairo_line_to(cr, -10, 34);
    cairo_move_to(cr, 13, 26);
    cairo_line_to(cr, 22, 36);
    cairo_line_to(cr, 10, 34);
    cairo_fill(cr);
    set(cr, hex(0xFFFFFF));
    cairo_move_to(cr, 0, -40);
    cairo_curve_to(cr, 18, -22, 16, 14, 12, 32);
    cairo_line_to(cr, -12, 32);
    cairo_curve_to(cr, -16, 14, -18, -22, 0, -40);
    cairo_close_path(cr);
    // fill_preserve keeps the body's outline for the dark edge stroked next.
    cairo_fill_preserve(cr);
    set(cr, kAccentDark);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    set(cr, kAccent);
    // The window sits 8 above the turned origin, on the rocket's axis.
    cairo_arc(cr, 0, -8, 7, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
}

void addMinePictures(std::vector<Picture>& out) {
    out.push_back({"pic_version_update", 305, 130, versionPicture});
    // Both close buttons share one routine; only the alpha passed differs.
    out.push_back({"btn_circle_close", 36, 36, [](cairo_t* cr) { closeCircle(cr, 1); }});
    out.push_back({"btn_circle_close_pre", 36, 36, [](cairo_t* cr) { closeCircle(cr, 0.6); }});
    out.push_back({"icon_common_cell_indicator_lightgray", 6, 12, [](cairo_t* cr) {
                       set(cr, kArrowGrey);
                       cairo_set_line_width(cr, 1.5);
                       cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                       cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                       // The chevron's points at x 1 and 5 and y 1 and 11 leave room in the 6 × 12
                       // box for the 1.5 line's round caps and join.
                       cairo_move_to(cr, 1, 1);
                       cairo_line_to(cr, 5, 6);
                       cairo_line_to(cr, 1, 11);
                       cairo_stroke(cr);
                   }});
    out.push_back({"icon_nav_finish_normal", 24, 24, [](cairo_t* cr) { finishTick(cr, kAccentDark); }});
    out.push_back({"icon_nav_finish_high", 24, 24, [](cairo_t* cr) { finishTick(cr, kAccent); }});
    out.push_back({"btn_textView_clean", 20, 20, [](cairo_t* cr) {
                       set(cr, hex(0xC8C8C8));
                       cairo_arc(cr, 10, 10, 9, 0, 2 * M_PI);
                       cairo_fill(cr);
                       set(cr, hex(0xFFFFFF));
                       cairo_set_line_width(cr, 1.6);
                       cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                       cairo_move_to(cr, 6.5, 6.5);
                       cairo_line_to(cr, 13.5, 13.5);
                       cairo_move_to(cr, 13.5, 6.5);
                       cairo_line_to(cr, 6.5, 13.5);
                       cairo_stroke(cr);
                   }});
    out.push_back({"icon_add_pictures_normal", 100, 100, [](cairo_t* cr) {
                       set(cr, hex(0xF5F6F7));
                       cairo_rectangle(cr, 0, 0, 100, 100);
                       cairo_fill(cr);
                       set(cr, kTextGrey);
                       cairo_set_line_width(cr, 2.5);
                       cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                       // Each arm of the plus is 32 long and centred on (50,50) in the 100-point
                       // square.
                       cairo_move_to(cr, 50, 34);
                       cairo_line_to(cr, 50, 66);
                       cairo_move_to(cr, 34, 50);
                       cairo_line_to(cr, 66, 50);
                       cairo_stroke(cr);
                   }});
    out.push_back({"icon_about_logo", 60, 60, [](cairo_t* cr) {
                       // The logo's gradient runs corner to corner, from the accent at the top
                       // left to the dark accent at the bottom right.
                       cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 60, 60);
                       cairo_pattern_add_color_stop_rgb(g, 0, kAccent.r, kAccent.g, kAccent.b);
                       cairo_pattern_add_color_stop_rgb(g, 1, kAccentDark.r, kAccentDark.g, kAccentDark.b);
                       cairo_set_source(cr, g);
                       cairo_rectangle(cr, 0, 0, 60, 60);
                       cairo_fill(cr);
                       cairo_pattern_destroy(g);
                       // Two speech bubbles: one voice, two languages.
                       set(cr, hex(0xFFFFFF));
                       roundedRect(cr, 11, 14, 26, 20, 6);
                       cairo_fill(cr);
                       cairo_move_to(cr, 16, 33);
                       cairo_line_to(cr, 14, 40);
                       cairo_line_to(cr, 22, 33);
                       cairo_fill(cr);
                       set(cr, hex(0xFFFFFF), 0.75);
                       // The second bubble is drawn after the first and partly over it, in white
                       // at 0.75 alpha.
                       roundedRect(cr, 25, 26, 24, 18, 6);
                       cairo_fill(cr);
                       cairo_move_to(cr, 43, 43);
                       cairo_line_to(cr, 46, 49);
                       cairo_line_to(cr, 38, 43);
                       cairo_fill(cr);
                   }});
}

// reg is constructed during static initialisation and hands addMinePictures to PictureRegistrar.
// The file exposes nothing else, so this object is its only link to the generator.
static PictureRegistrar reg(addMinePictures);

}  // namespace
