// The location pictures: the picker's handle, pin and locate button, the search and tick
// icons of its list, the chat bubble's placeholder map and centre pin, and the map page's
// route button.
#include "AppImages.h"

namespace {
using namespace appimages;

// The pins' fill, shared by the picker's pin and the chat bubble's centre pin.
const Rgb kPinRed = hex(0xF2504B);
// Ground, streets and blocks of the placeholder map.
const Rgb kMapGround = hex(0xF2F0EA);
const Rgb kMapRoad = hex(0xFFFFFF);
const Rgb kMapBlock = hex(0xE4E1D8);
const Rgb kGrey = hex(0x9A9A9A);

// A teardrop pin with its tip at the bottom centre of a w × h box.
void teardrop(cairo_t* cr, double w, double h, Rgb fill) {
    // The head's radius leaves 1 to the sides; for w 30, r is 14 and the head is centred at (15,
    // 15), and the tip sits 1 above the bottom, at (15, 43) for h 44.
    const double r = w / 2 - 1, cx = w / 2, cy = r + 1;
    cairo_new_path(cr);
    cairo_move_to(cr, cx, h - 1);
    // A curve from the tip up to the head's left side, the arc over the top from π to 2π, then the
    // mirrored curve back down to the tip.
    cairo_curve_to(cr, cx - r * 0.35, h - (h - cy) * 0.45, cx - r, cy + r * 0.75, cx - r, cy);
    cairo_arc(cr, cx, cy, r, M_PI, 2 * M_PI);
    cairo_curve_to(cr, cx + r, cy + r * 0.75, cx + r * 0.35, h - (h - cy) * 0.45, cx, h - 1);
    cairo_close_path(cr);
    set(cr, fill);
    cairo_fill_preserve(cr);
    set(cr, hex(0xFFFFFF), 0.9);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The white hole has radius 0.38 r, 5.32 for w 30.
    cairo_arc(cr, cx, cy, r * 0.38, 0, 2 * M_PI);
    set(cr, hex(0xFFFFFF));
    cairo_fill(cr);
}

void magnifier(cairo_t* cr, double s, Rgb c) {
    // Every size scales with s; for s 16 the lens is centred at (6.72, 6.72) with radius 4.8, the
    // handle runs from (10.24, 10.24) to (14.4, 14.4), and the width is 1.92.
    cairo_set_line_width(cr, s * 0.12);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    set(cr, c);
    cairo_arc(cr, s * 0.42, s * 0.42, s * 0.3, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, s * 0.64, s * 0.64);
    cairo_line_to(cr, s * 0.9, s * 0.9);
    cairo_stroke(cr);
}

// A few streets and blocks, the look of a map before its picture arrives.
void placeholderMap(cairo_t* cr, double w, double h) {
    set(cr, kMapGround);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_fill(cr);
    set(cr, kMapBlock);
    // The blocks use a fixed pitch of 38 by 26, not scaled by w and h; the streets below use
    // fractions of w and h.
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 3; ++j) {
            roundedRect(cr, 8 + i * 38, 6 + j * 26, 28, 16, 2);
            cairo_fill(cr);
        }
    set(cr, kMapRoad);
    cairo_set_line_width(cr, 6);
    // For 223 × 80 the main road runs from (0, 49.6) up to (223, 38.4).
    cairo_move_to(cr, 0, h * 0.62);
    cairo_line_to(cr, w, h * 0.48);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 4);
    // Two cross streets, near 30% and 72% of the width, each leaning slightly.
    cairo_move_to(cr, w * 0.3, 0);
    cairo_line_to(cr, w * 0.36, h);
    cairo_stroke(cr);
    cairo_move_to(cr, w * 0.74, 0);
    cairo_line_to(cr, w * 0.7, h);
    cairo_stroke(cr);
}

void addLocationPictures(std::vector<Picture>& out) {
    out.push_back({"icon_location_search_menu_hide", 48, 24, [](cairo_t* cr) {
                       // A chevron pointing down: lowers the list.
                       set(cr, hex(0xC8C8C8));
                       cairo_set_line_width(cr, 4);
                       cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                       cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                       // The chevron's point is at (24, 16), the middle of the 48-wide picture.
                       cairo_move_to(cr, 10, 8);
                       cairo_line_to(cr, 24, 16);
                       cairo_line_to(cr, 38, 8);
                       cairo_stroke(cr);
                   }});
    out.push_back({"icon_chat_map_locate_normal", 49, 49, [](cairo_t* cr) {
                       // A shadow disc 1 point lower is drawn first; the white disc drawn over it
                       // hides all but a thin rim along the bottom.
                       cairo_arc(cr, 24.5, 25.5, 21, 0, 2 * M_PI);
                       set(cr, hex(0x000000), 0.12);
                       cairo_fill(cr);
                       cairo_arc(cr, 24.5, 24.5, 21, 0, 2 * M_PI);
                       set(cr, hex(0xFFFFFF));
                       cairo_fill(cr);
                       // A crosshair around a dot.
                       set(cr, hex(0x3D8BF2));
                       cairo_set_line_width(cr, 2);
                       cairo_arc(cr, 24.5, 24.5, 8, 0, 2 * M_PI);
                       cairo_stroke(cr);
                       cairo_arc(cr, 24.5, 24.5, 3.5, 0, 2 * M_PI);
                       cairo_fill(cr);
                       // Four ticks at 0°, 90°, 180° and 270°, from radius 10 to 14, clear of the
                       // ring of radius 8.
                       for (int i = 0; i < 4; ++i) {
                           const double a = i * M_PI / 2;
                           cairo_move_to(cr, 24.5 + std::cos(a) * 10, 24.5 + std::sin(a) * 10);
                           cairo_line_to(cr, 24.5 + std::cos(a) * 14, 24.5 + std::sin(a) * 14);
                       }
                       cairo_stroke(cr);
                   }});
    // The same teardrop at two sizes: 30 × 44 for the picker and 22 × 36 for the chat bubble.
    out.push_back({"icon_location_search_location", 30, 44, [](cairo_t* cr) { teardrop(cr, 30, 44, kPinRed); }});
    out.push_back({"icon_message_cell_map_center", 22, 36, [](cairo_t* cr) { teardrop(cr, 22, 36, kPinRed); }});
    out.push_back({"icon_common_search", 16, 16, [](cairo_t* cr) { magnifier(cr, 16, kGrey); }});
    out.push_back({"icon_common_select_status", 15, 11, [](cairo_t* cr) {
                       set(cr, kAccent);
                       cairo_set_line_width(cr, 2);
                       cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                       cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                       // The tick's short leg ends at (5.5, 9.5), 1.5 from the bottom of the 15 ×
                       // 11 picture.
                       cairo_move_to(cr, 1.5, 5.5);
                       cairo_line_to(cr, 5.5, 9.5);
                       cairo_line_to(cr, 13.5, 1.5);
                       cairo_stroke(cr);
                   }});
    out.push_back({"icon_message_cell_map", 223, 80, [](cairo_t* cr) { placeholderMap(cr, 223, 80); }});
    out.push_back({"icon_map_route_normal", 42, 51, [](cairo_t* cr) {
                       // A round blue button with a turning arrow, "route" under it.
                       cairo_arc(cr, 21, 19, 18, 0, 2 * M_PI);
                       set(cr, hex(0x3D8BF2));
                       cairo_fill(cr);
                       set(cr, hex(0xFFFFFF));
                       cairo_set_line_width(cr, 2.5);
                       cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                       cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                       // A turning arrow: up from (15, 28), right to (26, 19), with its head at
                       // (27, 19).
                       cairo_move_to(cr, 15, 28);
                       cairo_line_to(cr, 15, 19);
                       cairo_line_to(cr, 26, 19);
                       cairo_stroke(cr);
                       cairo_move_to(cr, 22, 14);
                       cairo_line_to(cr, 27, 19);
                       cairo_line_to(cr, 22, 24);
                       cairo_stroke(cr);
                       // Three dots under the button.
                       set(cr, hex(0x3D8BF2));
                       // Dots at x 15, 21 and 27 on y 45, below the button, which ends at y 37.
                       for (int i = 0; i < 3; ++i) {
                           cairo_arc(cr, 15 + i * 6, 45, 1.8, 0, 2 * M_PI);
                           cairo_fill(cr);
                       }
                   }});
}

static PictureRegistrar reg(addLocationPictures);

}  // namespace
