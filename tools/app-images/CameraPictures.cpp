// Pictures of the camera page: the camera-swap icon, the round redo and confirm buttons
// that slide out after a capture, the close arrow, and the focus square. Each button has a
// darker pressed form.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>

namespace {
using namespace appimages;

// Draws on a 30 × 28 box.
void swapIcon(cairo_t* cr) {
    // A camera body with two turning arrows inside; white with a soft dark edge so that it
    // reads on any picture.
    auto shape = [&] {
        // Builds the outline path, the body plus the raised top, without stroking it. It is called
        // twice because cairo_stroke clears the path.
        roundedRect(cr, 2, 7, 26, 18, 3.5);
        cairo_move_to(cr, 10, 7);
        cairo_line_to(cr, 12, 3.5);
        cairo_line_to(cr, 18, 3.5);
        cairo_line_to(cr, 20, 7);
    };
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // A wide, faint dark stroke of 3.5 under a white one of 1.8 leaves a dark rim of 0.85 on each
    // side of the white line.
    shape();
    set(cr, hex(0x000000), 0.25);
    cairo_set_line_width(cr, 3.5);
    cairo_stroke(cr);
    shape();
    set(cr, hex(0xffffff));
    cairo_set_line_width(cr, 1.8);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.6);
    // Both arcs circle (15, 16) with radius 5: the upper one from −171° to −18°, the lower one
    // from 9° to 162°. The gaps between them hold the arrow heads.
    cairo_arc(cr, 15, 16, 5, -M_PI * 0.95, -M_PI * 0.1);
    cairo_stroke(cr);
    cairo_arc(cr, 15, 16, 5, M_PI * 0.05, M_PI * 0.9);
    cairo_stroke(cr);
    // Arrow heads.
    cairo_move_to(cr, 19.8, 12.2);
    cairo_line_to(cr, 20.2, 15.4);
    cairo_line_to(cr, 17.2, 14.6);
    cairo_stroke(cr);
    cairo_move_to(cr, 10.2, 19.8);
    cairo_line_to(cr, 9.8, 16.6);
    cairo_line_to(cr, 12.8, 17.4);
    cairo_stroke(cr);
}

// Draws on a 74 × 74 box: a disc of radius 36 at its centre, then a tick for confirm or a redo
// arrow otherwise.
void roundButton(cairo_t* cr, Rgb face, double alpha, Rgb mark, bool confirm) {
    cairo_arc(cr, 37, 37, 36, 0, 2 * M_PI);
    set(cr, face, alpha);
    cairo_fill(cr);
    set(cr, mark);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (confirm) {
        cairo_move_to(cr, 23, 38);
        cairo_line_to(cr, 33, 48);
        cairo_line_to(cr, 52, 28);
        cairo_stroke(cr);
        // Returns here so the confirm button gets no redo arrow.
        return;
    }
    // Redo: a hooked arrow turning back.
    cairo_move_to(cr, 27, 27);
    cairo_line_to(cr, 42, 27);
    cairo_arc(cr, 42, 37.5, 10.5, -M_PI / 2, M_PI / 2);
    cairo_line_to(cr, 28, 48);
    cairo_stroke(cr);
    cairo_move_to(cr, 33, 21);
    cairo_line_to(cr, 27, 27);
    cairo_line_to(cr, 33, 33);
    cairo_stroke(cr);
}

// Draws on a 40 × 40 box. `alpha` scales both passes, so the pressed form at 0.55 gives a dark rim
// at 0.1375.
void downArrow(cairo_t* cr, double alpha) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The chevron is rebuilt on each pass because the stroke clears the path. Pass 0 draws the
    // wide dark rim and pass 1 the white line over it.
    for (int pass = 0; pass < 2; ++pass) {
        cairo_move_to(cr, 9, 15);
        cairo_line_to(cr, 20, 26);
        cairo_line_to(cr, 31, 15);
        if (pass == 0) {
            set(cr, hex(0x000000), 0.25 * alpha);
            cairo_set_line_width(cr, 5.5);
        } else {
            set(cr, hex(0xffffff), alpha);
            cairo_set_line_width(cr, 3);
        }
        cairo_stroke(cr);
    }
}

void focusSquare(cairo_t* cr) {
    const Rgb yellow = hex(0xffd426);
    set(cr, yellow);
    cairo_set_line_width(cr, 1.5);
    // An inset of 2.75 with a line width of 1.5 puts the square's outer edge at 2 and its inner
    // edge at 3.5, 2 from each side of the 65 box.
    cairo_rectangle(cr, 2.75, 2.75, 59.5, 59.5);
    cairo_stroke(cr);
    // The small ticks in the middle of each side.
    cairo_move_to(cr, 32.5, 3.5);
    cairo_line_to(cr, 32.5, 9);
    cairo_move_to(cr, 32.5, 61.5);
    cairo_line_to(cr, 32.5, 56);
    cairo_move_to(cr, 3.5, 32.5);
    cairo_line_to(cr, 9, 32.5);
    cairo_move_to(cr, 61.5, 32.5);
    cairo_line_to(cr, 56, 32.5);
    cairo_stroke(cr);
}

// The pressed buttons change their face (the confirm button also darkens its tick); the pressed
// down arrow changes only its alpha.
void addCameraPictures(std::vector<Picture>& list) {
    list.push_back({"btn_camera", 30, 28, swapIcon});
    list.push_back({"btn_withdraw", 74, 74, [](cairo_t* cr) { roundButton(cr, hex(0xffffff), 0.92, hex(0x333333), false); }});
    list.push_back({"btn_withdraw_pressed", 74, 74, [](cairo_t* cr) { roundButton(cr, hex(0xd9d4d1), 0.92, hex(0x333333), false); }});
    list.push_back({"btn_confirm", 74, 74, [](cairo_t* cr) { roundButton(cr, hex(0xffffff), 1, kAccent, true); }});
    list.push_back({"btn_confirm_pressed", 74, 74, [](cairo_t* cr) { roundButton(cr, hex(0xd9d4d1), 1, kAccentDark, true); }});
    list.push_back({"btn_white_downArrow", 40, 40, [](cairo_t* cr) { downArrow(cr, 1); }});
    list.push_back({"btn_white_downArrow_pressed", 40, 40, [](cairo_t* cr) { downArrow(cr, 0.55); }});
    list.push_back({"视频焦点", 65, 65, focusSquare});
}

// Static initialisation adds addCameraPictures to pictureAdders().
static PictureRegistrar reg(addCameraPictures);

}  // namespace
