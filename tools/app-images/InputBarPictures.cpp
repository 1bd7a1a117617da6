// The chat input bar's pictures: the voice, face and more buttons (normal and pressed), the
// full-screen and line-feed marks, the text field's rounded ground, the more button's gift
// badge and the six benefit chips of the input menu strip.
#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "AppImages.h"

namespace {
using namespace appimages;

const Rgb kIcon = hex(0x4a4d4b);       // the bar's marks at rest
// The pressed colour, used for every _high variant of the voice, face and more buttons.
const Rgb kIconPressed = hex(0x9a9d9b);
// Each chip's colour in the not-yet-received state.
const Rgb kChipGift = hex(0xff7a45);
const Rgb kChipTraffic = hex(0x3d8bfd);
const Rgb kChipCoupons = hex(0xf5a623);
// The one grey used for the _get state of every chip.
const Rgb kChipReceived = hex(0xb8bbb9);

// A 40 × 40 button face: a ring of 26 around the centre and the mark inside.
void ring(cairo_t* cr, Rgb c) {
    set(cr, c);
    // Half of the 1.6 width falls on each side of radius 13, so the ring spans 12.2 to 13.8 from
    // (20, 20).
    cairo_set_line_width(cr, 1.6);
    cairo_arc(cr, 20, 20, 13, 0, 2 * M_PI);
    cairo_stroke(cr);
}

void drawVoice(cairo_t* cr, Rgb c) {
    ring(cr, c);
    set(cr, c);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // A dot at (15, 20) with two arcs opening to its right, from −π/4 to π/4: sound waves.
    cairo_arc(cr, 15, 20, 1.6, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 15, 20, 5, -M_PI / 4, M_PI / 4);
    cairo_stroke(cr);
    // The outer arc runs from (21.4, 13.6) to (21.4, 26.4), about 6.5 from the centre, well inside
    // the ring.
    cairo_arc(cr, 15, 20, 9, -M_PI / 4, M_PI / 4);
    cairo_stroke(cr);
}

void drawFace(cairo_t* cr, Rgb c) {
    ring(cr, c);
    set(cr, c);
    // Two eye dots, then a smile arc from 0.2π to 0.8π below the centre, as y grows downward.
    cairo_arc(cr, 15.5, 17, 1.6, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 24.5, 17, 1.6, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, 20, 21, 6, M_PI * 0.2, M_PI * 0.8);
    cairo_stroke(cr);
}

void drawMore(cairo_t* cr, Rgb c) {
    ring(cr, c);
    set(cr, c);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The arms reach 6.5 from the centre, leaving a gap of 6.5 to the ring.
    cairo_move_to(cr, 20, 13.5);
    cairo_line_to(cr, 20, 26.5);
    cairo_move_to(cr, 13.5, 20);
    cairo_line_to(cr, 26.5, 20);
    cairo_stroke(cr);
}

// Two corner arrows on a 29 × 29 field, pointing out (enter) or in (leave).
void drawFullScreen(cairo_t* cr, bool exit) {
    set(cr, kIcon);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Draws an L whose corner is the tip: one 5-point leg along x in direction dx and one along y
    // in direction dy; corner(19, 10, −1, 1) runs from (14, 10) to (19, 10) to (19, 15).
    auto corner = [&](double tipX, double tipY, double dx, double dy) {
        cairo_move_to(cr, tipX + dx * 5, tipY);
        cairo_line_to(cr, tipX, tipY);
        cairo_line_to(cr, tipX, tipY + dy * 5);
        cairo_stroke(cr);
    };
    if (!exit) {
        // Entering: heads at (19, 10) and (10, 19) point outward, with shafts running in toward
        // the centre.
        corner(19, 10, -1, 1);
        cairo_move_to(cr, 19, 10);
        cairo_line_to(cr, 15, 14);
        cairo_stroke(cr);
        corner(10, 19, 1, -1);
        cairo_move_to(cr, 10, 19);
        cairo_line_to(cr, 14, 15);
        cairo_stroke(cr);
    } else {
        // Leaving: the tips (16, 13) and (13, 16) are near the centre and the shafts run outward
        // to (20, 9) and (9, 20), so the heads point in.
        corner(16, 13, 1, -1);
        cairo_move_to(cr, 16, 13);
        cairo_line_to(cr, 20, 9);
        cairo_stroke(cr);
        corner(13, 16, -1, 1);
        cairo_move_to(cr, 13, 16);
        cairo_line_to(cr, 9, 20);
        cairo_stroke(cr);
    }
}

void drawLineFeed(cairo_t* cr) {
    set(cr, kIcon);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // A return arrow: down from (20, 9), left to (9.5, 17), with the head drawn at that end.
    cairo_move_to(cr, 20, 9);
    cairo_line_to(cr, 20, 17);
    cairo_line_to(cr, 9.5, 17);
    cairo_stroke(cr);
    cairo_move_to(cr, 13, 13.5);
    cairo_line_to(cr, 9.5, 17);
    cairo_line_to(cr, 13, 20.5);
    cairo_stroke(cr);
}

// 20 × 20, stretched by its 8-point caps around the text.
void drawInputGround(cairo_t* cr) {
    // The 0.5 inset keeps the 1-wide border, centred on the path, inside the 20 × 20 picture.
    roundedRect(cr, 0.5, 0.5, 19, 19, 6);
    set(cr, hex(0xffffff));
    cairo_fill_preserve(cr);
    set(cr, hex(0xe2e4e3));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void drawGiftBox(cairo_t* cr, double size, Rgb c) {
    // All gift coordinates are in a 16-unit box; size 16 gives s = 1, and save/restore puts back
    // the caller's matrix and colour state.
    const double s = size / 16;
    cairo_save(cr);
    cairo_scale(cr, s, s);
    set(cr, c);
    roundedRect(cr, 2, 7, 12, 8, 1.2);
    cairo_fill(cr);
    roundedRect(cr, 1, 4.5, 14, 3.5, 1);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    // A white ribbon strip down the middle, across both the lid and the body.
    cairo_rectangle(cr, 7.2, 4.5, 1.6, 10.5);
    cairo_fill(cr);
    set(cr, c);
    cairo_set_line_width(cr, 1.3);
    // The bow's two loops, stroked at width 1.3 above the lid.
    cairo_arc(cr, 6, 3, 1.8, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_arc(cr, 10, 3, 1.8, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void drawTraffic(cairo_t* cr, Rgb c) {
    set(cr, c);
    // Signal bars rising to the right.
    for (int i = 0; i < 4; ++i) {
        // i = 0 to 3 gives heights 4, 7, 10 and 13, all ending at y 15, at x 1.5, 5, 8.5 and 12;
        // the last bar ends at 14.5.
        const double h = 4 + i * 3;
        roundedRect(cr, 1.5 + i * 3.5, 15 - h, 2.5, h, 0.8);
        cairo_fill(cr);
    }
}

void drawCoupon(cairo_t* cr, Rgb c) {
    set(cr, c);
    cairo_new_path(cr);
    // The ticket body spans y 3.5 to 12.5.
    roundedRect(cr, 1, 3.5, 14, 9, 1.5);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    // White discs at the side centres, y 8, cut notches into both ends of the ticket.
    cairo_arc(cr, 1, 8, 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 15, 8, 1.8, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    // A white perforation line across the ticket at x 10.5.
    cairo_move_to(cr, 10.5, 4.5);
    cairo_line_to(cr, 10.5, 11.5);
    cairo_stroke(cr);
}

void addInputBarPictures(std::vector<Picture>& pictures) {
    pictures.push_back({"icon_chatting_input_voice_normal", 40, 40, [](cairo_t* cr) { drawVoice(cr, kIcon); }});
    pictures.push_back({"icon_chatting_input_voice_high", 40, 40, [](cairo_t* cr) { drawVoice(cr, kIconPressed); }});
    pictures.push_back({"icon_chatting_input_face_normal", 40, 40, [](cairo_t* cr) { drawFace(cr, kIcon); }});
    pictures.push_back({"icon_chatting_input_face_high", 40, 40, [](cairo_t* cr) { drawFace(cr, kIconPressed); }});
    pictures.push_back({"icon_chatting_input_more_normal", 40, 40, [](cairo_t* cr) { drawMore(cr, kIcon); }});
    pictures.push_back({"icon_chatting_input_more_high", 40, 40, [](cairo_t* cr) { drawMore(cr, kIconPressed); }});
    pictures.push_back({"icon_inputibox_fullscreen", 29, 29, [](cairo_t* cr) { drawFullScreen(cr, false); }});
    pictures.push_back({"icon_inputibox_exit_fullscreen", 29, 29, [](cairo_t* cr) { drawFullScreen(cr, true); }});
    pictures.push_back({"icon_inputibox_linefeed", 29, 29, drawLineFeed});
    pictures.push_back({"bg_chat_input_container", 20, 20, drawInputGround});
    // The input bar's gift badge uses its own red, not the gift chip's colour.
    pictures.push_back({"icon_chatting_input_more_gift", 16, 16, [](cairo_t* cr) { drawGiftBox(cr, 16, hex(0xda4a4a)); }});
    // Each row gives a chip its colour and a draw function taking a colour, so one loop yields
    // both states of each chip.
    const struct {
        const char* kind;
        Rgb colour;
        void (*draw)(cairo_t*, Rgb);
    } chips[] = {
        {"gift", kChipGift, [](cairo_t* cr, Rgb c) { drawGiftBox(cr, 16, c); }},
        {"traffic", kChipTraffic, drawTraffic},
        {"coupons", kChipCoupons, drawCoupon},
    };
    for (const auto& chip : chips) {
        // Copies taken so the lambdas keep them after the local table is gone.
        auto draw = chip.draw;
        const Rgb colour = chip.colour;
        // For "traffic" the names are icon_chat_input_menu_traffic_unget, in the chip's colour,
        // and icon_chat_input_menu_traffic_get, in the grey.
        pictures.push_back({std::string("icon_chat_input_menu_") + chip.kind + "_unget", 16, 16,
                            [draw, colour](cairo_t* cr) { draw(cr, colour); }});
        pictures.push_back({std::string("icon_chat_input_menu_") + chip.kind + "_get", 16, 16,
                            [draw](cairo_t* cr) { draw(cr, kChipReceived); }});
    }
}

static PictureRegistrar reg(addInputBarPictures);

}  // namespace
