// Draws the app's own pictures with Cairo: the placeholder pictures, the logo, the frames
// of the loading animation and the notice cards' pictures, each at 1x, 2x and 3x:
//   make-app-images --out DIR
// The build runs it into <build>/resources/images (the bundle's generated root); the bundle
// finds the pictures by name.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
using namespace appimages;
// Renders the app's image set to PNG files. main reads the output directory from --out and builds
// one list of Picture entries, each a name, a size in points and a drawing function. It appends,
// in this order, the built-in pictures, the loading frames, the chat pictures, whatever each
// function in pictureAdders() adds, the burst frames and the list marks. write then renders each
// entry three times into a fresh ARGB surface scaled by 1, 2 and 3, so every routine here draws
// only in point coordinates of its own box. A failed file is reported and skipped, and the exit
// status says whether every file was written.
void drawNoData(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    roundedRect(cr, 30, 10, 60, 76, 8);
    fillStroke(cr);
    set(cr, kLine);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Three text lines sit 14 apart at y 32, 46 and 60, and the last one stops at x 64 instead of
    // 78. All three go into one path that is stroked once.
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, 42, 32 + i * 14);
        cairo_line_to(cr, i == 2 ? 64 : 78, 32 + i * 14);
    }
    cairo_stroke(cr);
}

void drawNoSearch(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    // The lens is centred at (54,44) with radius 24. The handle starts at (72,62), about 25.5 from
    // the centre and so just outside the rim, and the cross inside spans 8 each way around the
    // centre.
    cairo_arc(cr, 54, 44, 24, 0, 2 * M_PI);
    fillStroke(cr, 4);
    set(cr, kLine);
    cairo_set_line_width(cr, 8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 72, 62);
    cairo_line_to(cr, 88, 78);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, 46, 36);
    cairo_line_to(cr, 62, 52);
    cairo_move_to(cr, 62, 36);
    cairo_line_to(cr, 46, 52);
    cairo_stroke(cr);
}

void drawNoMessage(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    roundedRect(cr, 20, 16, 80, 56, 14);
    fillStroke(cr);
    cairo_move_to(cr, 38, 70);
    cairo_line_to(cr, 34, 84);
    cairo_line_to(cr, 52, 71);
    fillStroke(cr);
    set(cr, kLine);
    for (int i = 0; i < 3; ++i) {
        // The three dots sit 16 apart at x 44, 60 and 76, centred in the bubble's width of 20 to
        // 100.
        cairo_arc(cr, 44 + i * 16, 44, 4, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void drawNoNet(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    set(cr, kLine);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 6);
    for (int i = 0; i < 3; ++i) {
        // The arc radii are 16, 32 and 48 around (60,78), each spanning 1.25π to 1.75π, the
        // quarter above the centre. new_sub_path keeps an arc from starting with a line drawn from
        // any current point.
        double r = 16 + i * 16;
        cairo_new_sub_path(cr);
        cairo_arc(cr, 60, 78, r, M_PI * 1.25, M_PI * 1.75);
        cairo_stroke(cr);
    }
    cairo_arc(cr, 60, 78, 5, 0, 2 * M_PI);
    cairo_fill(cr);
    set(cr, hex(0xda4a4a), 0.8);
    cairo_set_line_width(cr, 5);
    // The slash runs across the waves at 45°, from (30,20) to (90,80).
    cairo_move_to(cr, 30, 20);
    cairo_line_to(cr, 90, 80);
    cairo_stroke(cr);
}

void drawNoCalls(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    // A handset: a grip bowed to the left between an ear piece and a mouth piece.
    cairo_save(cr);
    // The handset is drawn upright around (54,48) and then turned by −π/6. save and restore keep
    // that turn off the signal arcs drawn afterwards.
    cairo_translate(cr, 54, 48);
    cairo_rotate(cr, -M_PI / 6);
    set(cr, kLine);
    cairo_set_line_width(cr, 11);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_sub_path(cr);
    // The grip is the left side of a radius-30 circle centred 22 to the right, from 0.62π to
    // 1.38π, so it bows left. Its ends fall at about y ±28, inside the two pieces drawn next.
    cairo_arc(cr, 22, 0, 30, M_PI * 0.62, M_PI * 1.38);
    cairo_stroke(cr);
    roundedRect(cr, 2, -38, 24, 14, 6);
    roundedRect(cr, 2, 24, 24, 14, 6);
    fillStroke(cr);
    cairo_restore(cr);
    // Two signal arcs, faded: no calls coming in.
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 2; ++i) {
        set(cr, kLine, 0.9 - 0.35 * i);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 70, 40, 12 + i * 9, -M_PI * 0.45, M_PI * 0.05);
        cairo_stroke(cr);
    }
}

void drawLogo(cairo_t* cr) {
    // The gradient runs diagonally across the 72-point box. Setting it as the source after
    // roundedRect leaves the path intact, and cairo_set_source keeps its own reference, so the
    // pattern can be released after the fill.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 72, 72);
    cairo_pattern_add_color_stop_rgb(p, 0, kAccent.r, kAccent.g, kAccent.b);
    cairo_pattern_add_color_stop_rgb(p, 1, kAccentDark.r, kAccentDark.g, kAccentDark.b);
    roundedRect(cr, 2, 2, 68, 68, 16);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Two overlapping speech bubbles: two languages meeting.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    roundedRect(cr, 13, 17, 30, 22, 8);
    cairo_fill(cr);
    cairo_move_to(cr, 19, 37);
    cairo_line_to(cr, 16, 46);
    cairo_line_to(cr, 27, 38);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
    roundedRect(cr, 30, 31, 30, 22, 8);
    cairo_fill(cr);
    cairo_move_to(cr, 52, 51);
    cairo_line_to(cr, 56, 59);
    cairo_line_to(cr, 45, 52);
    cairo_fill(cr);
}

// Frame `i` (0..10) of the loading animation: three dots, a wave of size and colour
// running through them once per cycle.
void drawLoading(cairo_t* cr, int i) {
    for (int d = 0; d < 3; ++d) {
        // Each dot's phase lags the one before by a sixth of a cycle, and each frame steps an
        // eleventh of a cycle. Frame 11 would therefore repeat frame 0, so the eleven frames loop
        // without a jump. In frame 0, k is 1, 0.75 and 0.25 for the three dots, giving radii 6,
        // 5.375 and 4.125.
        double phase = 2 * M_PI * (i / 11.0 - d / 6.0);
        double k = 0.5 + 0.5 * std::cos(phase);
        double r = 3.5 + 2.5 * k;
        // The colour moves linearly, channel by channel, from kLine at k 0 to kAccent at k 1, so
        // the largest dot is also the most coloured.
        Rgb c{kLine.r + (kAccent.r - kLine.r) * k, kLine.g + (kAccent.g - kLine.g) * k,
              kLine.b + (kAccent.b - kLine.b) * k};
        set(cr, c);
        // The centres are at x 12, 30 and 48 on y 8. The largest radius, 6, keeps every dot within
        // the 16-point height.
        cairo_arc(cr, 12 + d * 18, 8, r, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// The white card of a template notice: rounded corners and a hairline edge on the white
// row, so the card reads as a card. Drawn at the 9-slice size; the cells stretch the middle.
void drawNoticeCard(cairo_t* cr, Rgb fill) {
    // The half-point inset puts the 1-point edge on whole pixels at 1x and keeps it inside the
    // 32-point box.
    roundedRect(cr, 0.5, 0.5, 31, 31, 8);
    set(cr, fill);
    cairo_fill_preserve(cr);
    set(cr, hex(0xe4e6ec));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The small right-pointing arrow of the cards' link rows.
void drawNoticeArrow(cairo_t* cr) {
    set(cr, hex(0xb4b7bd));
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The chevron's points stay 1.5 inside the 8 × 13 box, leaving room for the round caps of the
    // 1.6 line.
    cairo_move_to(cr, 1.5, 1.5);
    cairo_line_to(cr, 6.5, 6.5);
    cairo_line_to(cr, 1.5, 11.5);
    cairo_stroke(cr);
}

// The unread bubble's burst: frame i of five, a ring of drops flying apart and fading.
void drawBomb(cairo_t* cr, int i, Rgb color) {
    // k runs 0.2, 0.4 … 1 over the five frames. Across them the drops move out from 6.2 to 15 from
    // the centre, shrink from radius 4.6 to 1 and fade from alpha 0.88 to 0.4, and the ring turns
    // 0.2 radians per frame. The last frame reaches 17 + 15 + 1 = 33, inside the 34-point box.
    const double k = (i + 1) / 5.0;
    for (int j = 0; j < 8; ++j) {
        const double a = j * M_PI / 4 + i * 0.2;
        const double dist = 4 + 11 * k, r = 4.5 * (1 - k) + 1;
        set(cr, color, 1 - 0.6 * k);
        cairo_arc(cr, 17 + dist * std::cos(a), 17 + dist * std::sin(a), r, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// The conversation list's small icons.
void drawCircleMark(cairo_t* cr, Rgb color, bool cross) {
    set(cr, color);
    cairo_arc(cr, 7.5, 7.5, 7, 0, 2 * M_PI);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // With cross true the mark is an exclamation, a stem with a dot below it. Otherwise it is two
    // clock hands, one from the centre up and one to the lower right.
    if (cross) {
        cairo_move_to(cr, 7.5, 3.5);
        cairo_line_to(cr, 7.5, 8.5);
        cairo_stroke(cr);
        cairo_arc(cr, 7.5, 11, 1, 0, 2 * M_PI);
        cairo_fill(cr);
    } else {
        cairo_move_to(cr, 7.5, 3.5);
        cairo_line_to(cr, 7.5, 7.5);
        cairo_line_to(cr, 10.5, 9.5);
        cairo_stroke(cr);
    }
}

void drawAvatar(cairo_t* cr, Rgb bg, bool bell) {
    set(cr, bg);
    roundedRect(cr, 0, 0, 48, 48, 6);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    // With bell true the white shape is a bell and its clapper. Otherwise it is a head over
    // shoulders, the shoulders drawn as the upper half of a disc.
    if (bell) {
        cairo_move_to(cr, 14, 32);
        cairo_curve_to(cr, 16, 28, 14, 14, 24, 13);
        cairo_curve_to(cr, 34, 14, 32, 28, 34, 32);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_arc(cr, 24, 35, 3, 0, 2 * M_PI);
        cairo_fill(cr);
    } else {
        cairo_arc(cr, 24, 19, 8, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, 24, 44, 15, M_PI, 2 * M_PI);
        cairo_fill(cr);
    }
}

void drawStrokeIcon(cairo_t* cr, Rgb color, int kind) {
    set(cr, color);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (kind == 0) {  // scan: four corners and a line
        for (int c = 0; c < 4; ++c) {
            // c's low bit picks the right column and c / 2 picks the bottom row, and the signs
            // turn each bracket's arms inward. For c 3 the corner is (18,18) and its arms reach
            // (18,13) and (13,18).
            const double x = c % 2 ? 18 : 4, y = c / 2 ? 18 : 4, sx = c % 2 ? -1 : 1, sy = c / 2 ? -1 : 1;
            cairo_move_to(cr, x, y + 5 * sy);
            cairo_line_to(cr, x, y);
            cairo_line_to(cr, x + 5 * sx, y);
        }
        cairo_move_to(cr, 5, 11);
        cairo_line_to(cr, 17, 11);
    } else if (kind == 1) {  // search: a lens
        cairo_arc(cr, 10, 10, 6, 0, 2 * M_PI);
        cairo_move_to(cr, 14.5, 14.5);
        cairo_line_to(cr, 19, 19);
    } else {  // clear: a brush sweeping
        cairo_move_to(cr, 6, 18);
        cairo_line_to(cr, 16, 18);
        cairo_move_to(cr, 8, 14);
        cairo_line_to(cr, 14, 5);
        cairo_move_to(cr, 5, 15);
        cairo_line_to(cr, 13, 15);
    }
    // All three kinds end in this one stroke. Any kind other than 0 or 1 draws the brush.
    cairo_stroke(cr);
}



// The sign-in page's agreement toggle (a 14 pt ring in a 35 pt touch area): empty, and
// filled with a tick.
void drawAgreeNormal(cairo_t* cr) {
    // Radius 6.5 plus half the 1-point line reaches 7, a 14-point ring; the selected look fills
    // radius 7 to match.
    cairo_arc(cr, 17.5, 17.5, 6.5, 0, 2 * M_PI);
    set(cr, kLine);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void drawAgreeSelected(cairo_t* cr) {
    cairo_arc(cr, 17.5, 17.5, 7, 0, 2 * M_PI);
    set(cr, kAccent);
    cairo_fill(cr);
    cairo_move_to(cr, 14.2, 17.6);
    cairo_line_to(cr, 16.7, 20.0);
    cairo_line_to(cr, 20.9, 15.1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

bool write(const std::string& dir, const Picture& p, int scale) {
    // Sizes may be fractional, so the pixel size is rounded up. The 8.5-point jump arrow becomes
    // 9, 17 and 26 pixels wide at 1x, 2x and 3x.
    int w = static_cast<int>(std::ceil(p.width * scale)), h = static_cast<int>(std::ceil(p.height * scale));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    // Scaling the context lets every drawing function work in points whatever the output scale.
    cairo_scale(cr, scale, scale);
    p.draw(cr);
    // The context is released before the write. The surface keeps the drawn pixels until it is
    // destroyed after writing.
    cairo_destroy(cr);
    std::string path = dir + "/" + p.name + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ".png";
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    // A failed write is reported here and returned as false, and main goes on with the other
    // files.
    if (!ok) std::fprintf(stderr, "could not write %s\n", path.c_str());
    return ok;
}

// ---- Chat pictures: bubbles, avatars, send-state buttons, check boxes, the long-press
// menu's icons and arrows, the play-mode banner and the chat-list badges.

const Rgb kMenuPanel = hex(0x5c5c5c);
const Rgb kRed = hex(0xda4a4a);

// A bubble 40 × 40 with its tail near the top of one side; the caps (top 24, 10 on the far
// side, 16 on the tail's side, bottom 12) keep the corners and the tail when it stretches.
void drawBubble(cairo_t* cr, bool tailRight, Rgb fill, Rgb stroke) {
    cairo_save(cr);
    // A left tail is drawn as the right-tailed bubble mirrored about x 20, by translating 40 and
    // flipping x. save and restore keep the flip off later drawing.
    if (!tailRight) {
        cairo_translate(cr, 40, 0);
        cairo_scale(cr, -1, 1);
    }
    roundedRect(cr, 0.5, 0.5, 33.5, 39, 6);
    // The tail's triangle is added to the body's path, so the fill and the 0.6-alpha, half-point
    // stroke below cover both.
    cairo_move_to(cr, 33.5, 11);
    cairo_line_to(cr, 39.5, 16);
    cairo_line_to(cr, 33.5, 21);
    cairo_close_path(cr);
    set(cr, fill);
    cairo_fill_preserve(cr);
    set(cr, stroke, 0.6);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
    // Cover the seam between the body and the tail.
    set(cr, fill);
    // The strip from x 32.5 to 34 and y 11.6 to 20.4 covers the stroked body edge where the tail
    // joins. It stays inside the tail's height of 11 to 21, so the tail's own edges remain.
    cairo_rectangle(cr, 32.5, 11.6, 1.5, 8.8);
    cairo_fill(cr);
    cairo_restore(cr);
}

void drawAvatarGround(cairo_t* cr, Rgb c) {
    cairo_rectangle(cr, 0, 0, 40, 40);
    set(cr, c);
    cairo_fill(cr);
}

void drawPerson(cairo_t* cr, double cx, double cy, double s, Rgb c, double a = 1) {
    set(cr, c, a);
    // The head is a disc of radius 5s centred 4s above (cx, cy). The shoulders are the upper half
    // of a disc of radius 10s centred 11s below it, so at s 1.2 around (20,20) they span y 21.2 to
    // 33.2.
    cairo_arc(cr, cx, cy - 4 * s, 5 * s, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy + 11 * s, 10 * s, M_PI, 2 * M_PI);
    cairo_fill(cr);
}

void drawAvatarDefault(cairo_t* cr) {
    drawAvatarGround(cr, hex(0xdfe2df));
    drawPerson(cr, 20, 20, 1.2, hex(0xffffff));
}

void drawAvatarPhone(cairo_t* cr) {
    drawAvatarGround(cr, hex(0x4a90e2));
    roundedRect(cr, 13, 7, 14, 26, 3);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_arc(cr, 20, 29, 1.3, 0, 2 * M_PI);
    cairo_fill(cr);
}

void drawAvatarGroup(cairo_t* cr) {
    drawAvatarGround(cr, kAccent);
    // The two side figures are drawn first and translucent, so the larger middle one covers them.
    drawPerson(cr, 13, 20, 0.7, hex(0xffffff), 0.75);
    drawPerson(cr, 27, 20, 0.7, hex(0xffffff), 0.75);
    drawPerson(cr, 20, 22, 0.9, hex(0xffffff));
}

void drawAvatarComputer(cairo_t* cr) {
    drawAvatarGround(cr, hex(0x5b7bd5));
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    roundedRect(cr, 8, 9, 24, 16, 2);
    cairo_stroke(cr);
    cairo_move_to(cr, 16, 30);
    cairo_line_to(cr, 24, 30);
    cairo_move_to(cr, 20, 25);
    cairo_line_to(cr, 20, 30);
    cairo_stroke(cr);
}

// A red round "!" button of the failed send.
void drawResend(cairo_t* cr, Rgb c) {
    // The disc has radius 9.5 in the 20-point box; the normal and high pictures pass different
    // reds.
    cairo_arc(cr, 10, 10, 9.5, 0, 2 * M_PI);
    set(cr, c);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 10, 5);
    cairo_line_to(cr, 10, 11.5);
    cairo_stroke(cr);
    cairo_arc(cr, 10, 15, 1.3, 0, 2 * M_PI);
    cairo_fill(cr);
}

void drawCross(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_move_to(cr, x1, y0);
    cairo_line_to(cr, x0, y1);
    cairo_stroke(cr);
}

void drawCancel(cairo_t* cr) {
    cairo_arc(cr, 14, 14, 13, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The cross spans 9 points centred on (14,14).
    drawCross(cr, 9.5, 9.5, 18.5, 18.5);
}

void drawCheckBox(cairo_t* cr, int kind) {
    cairo_arc(cr, 12, 12, 10.5, 0, 2 * M_PI);
    // kind 1 is selected and filled with a tick, kind 2 is the unselectable look, and any other
    // value is the normal empty ring.
    if (kind == 1) {
        set(cr, kAccent);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, 7, 12.5);
        cairo_line_to(cr, 10.5, 16);
        cairo_line_to(cr, 17, 8.5);
        cairo_stroke(cr);
    } else if (kind == 2) {
        set(cr, hex(0xe4e6e4));
        cairo_fill_preserve(cr);
        set(cr, hex(0xcfd1cf));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill_preserve(cr);
        set(cr, hex(0xb8bbb8));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }
}

// The menu's white line icons, 19 × 19.
void menuPen(cairo_t* cr) {
    // This sets the white line style that every menu icon draws with, including the play-mode
    // marks that go through drawMenuIcon.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// type is the index into the menu names in addChatPictures, from 0 for copy to 8 for speaker. 9
// and any other value fall to the multi-select list.
void drawMenuIcon(cairo_t* cr, int type) {
    menuPen(cr);
    switch (type) {
    case 0:  // copy
        roundedRect(cr, 6, 2, 11, 12, 1.5);
        cairo_stroke(cr);
        cairo_move_to(cr, 4, 5);
        cairo_line_to(cr, 2, 5);
        cairo_line_to(cr, 2, 17);
        cairo_line_to(cr, 13, 17);
        cairo_line_to(cr, 13, 15.5);
        cairo_stroke(cr);
        break;
    case 1:  // forward
        cairo_move_to(cr, 2, 16);
        cairo_curve_to(cr, 3, 9, 8, 7, 13, 7);
        cairo_stroke(cr);
        cairo_move_to(cr, 10, 3);
        cairo_line_to(cr, 15, 7);
        cairo_line_to(cr, 10, 11);
        cairo_stroke(cr);
        break;
    case 2:  // share
        cairo_move_to(cr, 6, 8);
        cairo_line_to(cr, 3, 8);
        cairo_line_to(cr, 3, 17);
        cairo_line_to(cr, 16, 17);
        cairo_line_to(cr, 16, 8);
        cairo_line_to(cr, 13, 8);
        cairo_stroke(cr);
        cairo_move_to(cr, 9.5, 12);
        cairo_line_to(cr, 9.5, 2);
        cairo_move_to(cr, 6.5, 5);
        cairo_line_to(cr, 9.5, 2);
        cairo_line_to(cr, 12.5, 5);
        cairo_stroke(cr);
        break;
    case 3:  // collect: a star
        for (int i = 0; i < 10; ++i) {
            // Ten points alternate between radius 8 and 3.5, 36° apart and starting straight up,
            // which traces a five-pointed star centred at (9.5,10.3).
            double r = i % 2 == 0 ? 8 : 3.5, a = -M_PI / 2 + i * M_PI / 5;
            double x = 9.5 + r * std::cos(a), y = 10.3 + r * std::sin(a);
            if (i == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
        cairo_close_path(cr);
        cairo_stroke(cr);
        break;
    case 4:  // revoke: a turning-back arrow
        cairo_new_sub_path(cr);
        // The arc runs clockwise on screen from the top, round through the right and bottom, to
        // the lower left.
        cairo_arc(cr, 10.5, 10.5, 6, -M_PI / 2, M_PI * 0.75);
        cairo_stroke(cr);
        cairo_move_to(cr, 7.5, 1.5);
        cairo_line_to(cr, 10.5, 4.5);
        cairo_line_to(cr, 7.5, 7.5);
        cairo_stroke(cr);
        break;
    case 5:  // delete: a bin
        cairo_move_to(cr, 2.5, 4.5);
        cairo_line_to(cr, 16.5, 4.5);
        cairo_move_to(cr, 7, 4.5);
        cairo_line_to(cr, 7.5, 2);
        cairo_line_to(cr, 11.5, 2);
        cairo_line_to(cr, 12, 4.5);
        cairo_stroke(cr);
        cairo_move_to(cr, 4.5, 4.5);
        cairo_line_to(cr, 5.5, 17);
        cairo_line_to(cr, 13.5, 17);
        cairo_line_to(cr, 14.5, 4.5);
        cairo_stroke(cr);
        cairo_move_to(cr, 8, 8);
        cairo_line_to(cr, 8, 14);
        cairo_move_to(cr, 11, 8);
        cairo_line_to(cr, 11, 14);
        cairo_stroke(cr);
        break;
    case 6:  // translate: a speech box with lines
        roundedRect(cr, 2, 3, 15, 11, 2);
        cairo_stroke(cr);
        cairo_move_to(cr, 6, 14);
        cairo_line_to(cr, 5, 17.5);
        cairo_line_to(cr, 9.5, 14);
        cairo_stroke(cr);
        cairo_move_to(cr, 5.5, 7);
        cairo_line_to(cr, 13.5, 7);
        cairo_move_to(cr, 5.5, 10.5);
        cairo_line_to(cr, 11, 10.5);
        cairo_stroke(cr);
        break;
    case 7:  // earpiece: an ear
        cairo_new_sub_path(cr);
        cairo_arc(cr, 10, 8, 5.5, M_PI, M_PI * 2.25);
        cairo_curve_to(cr, 13, 13, 10, 13, 10, 16);
        cairo_curve_to(cr, 10, 18, 6, 18, 6, 15.5);
        cairo_stroke(cr);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 10, 8, 2.2, M_PI, M_PI * 2);
        cairo_stroke(cr);
        break;
    case 8:  // speaker
        cairo_move_to(cr, 2, 7);
        cairo_line_to(cr, 5.5, 7);
        cairo_line_to(cr, 10, 3);
        cairo_line_to(cr, 10, 16);
        cairo_line_to(cr, 5.5, 12);
        cairo_line_to(cr, 2, 12);
        cairo_close_path(cr);
        cairo_stroke(cr);
        cairo_new_sub_path(cr);
        // The two sound waves share the centre (10,9.5) and span ±60°, at radii 4 and 7.5.
        cairo_arc(cr, 10, 9.5, 4, -M_PI / 3, M_PI / 3);
        cairo_stroke(cr);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 10, 9.5, 7.5, -M_PI / 3, M_PI / 3);
        cairo_stroke(cr);
        break;
    default:  // multi-select: a list with ticks
        for (int i = 0; i < 3; ++i) {
            double y = 4 + i * 5.5;
            cairo_arc(cr, 3.5, y, 1.2, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_move_to(cr, 7, y);
            cairo_line_to(cr, 17, y);
            cairo_stroke(cr);
        }
        break;
    }
}

void drawMenuArrow(cairo_t* cr, bool up) {
    set(cr, kMenuPanel);
    if (up) {
        cairo_move_to(cr, 0, 6);
        cairo_line_to(cr, 6.5, 0);
        cairo_line_to(cr, 13, 6);
    } else {
        cairo_move_to(cr, 0, 0);
        cairo_line_to(cr, 6.5, 6);
        cairo_line_to(cr, 13, 0);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawNavClose(cairo_t* cr) {
    set(cr, hex(0x767977));
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    drawCross(cr, 2, 2, 13, 13);
}

// The banner's play-mode marks, 18 × 18: the speaker and the earpiece on a green disc.
void drawPlayMode(cairo_t* cr, int menuType) {
    cairo_arc(cr, 9, 9, 9, 0, 2 * M_PI);
    set(cr, kAccent);
    cairo_fill(cr);
    // Scaling by 0.65 shrinks the 19-point menu icon, and the translation moves its centre
    // (9.5,9.5) onto the disc's centre: 9.5 × 0.65 + (9 − 9.5 × 0.65) = 9.
    cairo_translate(cr, 9 - 9.5 * 0.65, 9 - 9.5 * 0.65);
    cairo_scale(cr, 0.65, 0.65);
    drawMenuIcon(cr, menuType);
}

void drawRedPoint(cairo_t* cr) {
    cairo_arc(cr, 7, 7, 7, 0, 2 * M_PI);
    set(cr, kRed);
    cairo_fill(cr);
}

// The reminder button's ground: a white pill with a soft edge (grey while pressed).
void drawRemindGround(cairo_t* cr, bool pressed) {
    // The radius of 19 is half the 38-point height, so both ends are full semicircles.
    roundedRect(cr, 1, 1, 118, 38, 19);
    set(cr, pressed ? hex(0xeeeeee) : hex(0xffffff));
    cairo_fill_preserve(cr);
    set(cr, hex(0xdddddd));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void drawJump(cairo_t* cr, Rgb c, bool up) {
    set(cr, c);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (int i = 0; i < 2; ++i) {
        // Two chevrons sit 3.5 apart. Going up, row 0 has y 6 and runs (1,8)–(4.25,5)–(7.5,8), and
        // row 1 sits 3.5 higher. Going down, row 0 runs (1,1)–(4.25,4)–(7.5,1), and row 1 sits 3.5
        // lower. Both are stroked together after the loop.
        double y = up ? 4 - i * 3.5 + 2 : 1 + i * 3.5;
        cairo_move_to(cr, 1, up ? y + 2 : y);
        cairo_line_to(cr, 4.25, up ? y - 1 : y + 3);
        cairo_line_to(cr, 7.5, up ? y + 2 : y);
    }
    cairo_stroke(cr);
}

void drawContactPressedGround(cairo_t* cr) {
    cairo_rectangle(cr, 0, 0, 70, 77);
    set(cr, hex(0xe2e4e2));
    cairo_fill(cr);
}

void drawRedPacketLogo(cairo_t* cr) {
    roundedRect(cr, 0.5, 0.5, 13, 16, 2);
    set(cr, hex(0xe9573f));
    cairo_fill(cr);
    cairo_arc(cr, 7, 7, 3, 0, 2 * M_PI);
    set(cr, hex(0xf8d66d));
    cairo_fill(cr);
}

void addChatPictures(std::vector<Picture>& pictures) {
    const Rgb mine = hex(0xa9e9b3), mineHigh = hex(0x86d493), yours = hex(0xffffff), yoursHigh = hex(0xdcdcdc);
    // The outgoing file bubble uses the same white as the incoming bubble but keeps the right-side
    // tail.
    const Rgb fileMine = hex(0xffffff), fileMineHigh = hex(0xdcdcdc), edge = hex(0xc4c7c5);
    pictures.push_back({"icon_image_my_message_bg_normal", 40, 40, [=](cairo_t* cr) { drawBubble(cr, true, mine, edge); }});
    pictures.push_back({"icon_image_my_message_bg_high", 40, 40, [=](cairo_t* cr) { drawBubble(cr, true, mineHigh, edge); }});
    pictures.push_back({"icon_image_you_message_bg_normal", 40, 40, [=](cairo_t* cr) { drawBubble(cr, false, yours, edge); }});
    pictures.push_back({"icon_image_you_message_bg_high", 40, 40, [=](cairo_t* cr) { drawBubble(cr, false, yoursHigh, edge); }});
    pictures.push_back({"icon_file_my_message_bg_normal", 40, 40, [=](cairo_t* cr) { drawBubble(cr, true, fileMine, edge); }});
    pictures.push_back({"icon_file_my_message_bg_high", 40, 40, [=](cairo_t* cr) { drawBubble(cr, true, fileMineHigh, edge); }});
    pictures.push_back({"icon_avatar_default", 40, 40, drawAvatarDefault});
    pictures.push_back({"my_device_mob", 40, 40, drawAvatarPhone});
    pictures.push_back({"头像_讨论组", 40, 40, drawAvatarGroup});
    pictures.push_back({"头像_我的电脑", 40, 40, drawAvatarComputer});
    pictures.push_back({"icon_chat_message_resent_high", 20, 20, [](cairo_t* cr) { drawResend(cr, kRed); }});
    pictures.push_back({"icon_chat_message_resent_normal", 20, 20, [](cairo_t* cr) { drawResend(cr, hex(0xb83a3a)); }});
    pictures.push_back({"icon_message_cell_cancel", 28, 28, drawCancel});
    pictures.push_back({"icon_common_roundselect_normal", 24, 24, [](cairo_t* cr) { drawCheckBox(cr, 0); }});
    pictures.push_back({"icon_common_roundselect_selected", 24, 24, [](cairo_t* cr) { drawCheckBox(cr, 1); }});
    pictures.push_back({"icon_common_roundselect_unableSelect_unselect", 24, 24, [](cairo_t* cr) { drawCheckBox(cr, 2); }});
    const char* menu[] = {"copy", "forward", "share", "collect", "revoke", "delete", "translate", "audio_back", "audio_out", "muti"};
    // Index i matches drawMenuIcon's types, so the order of menu must follow the switch's cases. i
    // is captured by value in each lambda.
    for (int i = 0; i < 10; ++i)
        pictures.push_back({std::string("icon_menu_ctl_") + menu[i], 19, 19, [i](cairo_t* cr) { drawMenuIcon(cr, i); }});
    pictures.push_back({"icon_menu_ctl_arrow_up", 13, 6, [](cairo_t* cr) { drawMenuArrow(cr, true); }});
    pictures.push_back({"icon_menu_ctl_arrow_down", 13, 6, [](cairo_t* cr) { drawMenuArrow(cr, false); }});
    pictures.push_back({"icon_nav_close_normal", 15, 15, drawNavClose});
    // The play-mode marks reuse the menu's speaker (8) and earpiece (7) icons.
    pictures.push_back({"icon_audioPlay_status_playback_mode", 18, 18, [](cairo_t* cr) { drawPlayMode(cr, 8); }});
    pictures.push_back({"icon_audioPlay_status_playrecord_mode", 18, 18, [](cairo_t* cr) { drawPlayMode(cr, 7); }});
    pictures.push_back({"消息_红点", 14, 14, drawRedPoint});
    pictures.push_back({"icon_chat_remind_at_normal", 120, 40, [](cairo_t* cr) { drawRemindGround(cr, false); }});
    pictures.push_back({"icon_chat_remind_at_high", 120, 40, [](cairo_t* cr) { drawRemindGround(cr, true); }});
    // The jump arrows are 8.5 points wide; write rounds their pixel width up.
    pictures.push_back({"icon_chat_remind_at_jump", 8.5, 8, [](cairo_t* cr) { drawJump(cr, hex(0xff8743), true); }});
    pictures.push_back({"icon_chat_remind_new_jump", 8.5, 8, [](cairo_t* cr) { drawJump(cr, kAccentDark, false); }});
    pictures.push_back({"头像点击灰色背景_最近联系人", 70, 77, drawContactPressedGround});
    pictures.push_back({"icon_message_cell_redPacket_logo", 14, 17, drawRedPacketLogo});
}

// The navigation bar's back chevron.
void drawBack(cairo_t* cr, Rgb color) {
    set(cr, color);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2.4);
    cairo_move_to(cr, 15, 4);
    cairo_line_to(cr, 7, 12);
    cairo_line_to(cr, 15, 20);
    cairo_stroke(cr);
}

// The home tab: a house with a door.
void drawHomeTab(cairo_t* cr, Rgb color, bool filled) {
    set(cr, color);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.8);
    // The roof and the walls are two open subpaths. The stroke draws them, and in the filled look
    // the fill closes each one to make a solid house.
    cairo_move_to(cr, 3, 12);
    cairo_line_to(cr, 12.5, 3.5);
    cairo_line_to(cr, 22, 12);
    cairo_move_to(cr, 6, 10);
    cairo_line_to(cr, 6, 21.5);
    cairo_line_to(cr, 19, 21.5);
    cairo_line_to(cr, 19, 10);
    // In the filled look the door is then drawn in white over the solid house. In the outline look
    // it keeps the outline colour.
    if (filled) {
        cairo_stroke_preserve(cr);
        cairo_fill(cr);
        set(cr, hex(0xffffff));
    } else {
        cairo_stroke(cr);
    }
    roundedRect(cr, 10.5, 14.5, 4, 7, 1);
    cairo_fill(cr);
}

// The default avatar: a head and shoulders on a soft green disc.
void drawAvatarBoy(cairo_t* cr) {
    set(cr, hex(0xd9f5de));
    cairo_arc(cr, 50, 50, 50, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_arc(cr, 50, 50, 50, 0, 2 * M_PI);
    // The clip to the radius-50 disc cuts the shoulders, radius 34 centred at y 98, at the disc's
    // edge. restore removes the clip.
    cairo_clip(cr);
    set(cr, kAccentDark);
    cairo_arc(cr, 50, 40, 17, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 50, 98, 34, M_PI, 2 * M_PI);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The profile button of the home page: a person's outline.
void drawNavProfile(cairo_t* cr) {
    set(cr, hex(0x1a1a1a));
    cairo_set_line_width(cr, 1.8);
    cairo_arc(cr, 12, 8.5, 4.2, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The shoulders are an arc from 1.05π to 1.95π, the top of a circle centred below the head,
    // left open at both ends.
    cairo_arc(cr, 12, 22, 8, M_PI * 1.05, M_PI * 1.95);
    cairo_stroke(cr);
}

// The edit badge on the avatar: a pencil on a green disc with a white rim.
void drawUserInfoEdit(cairo_t* cr) {
    set(cr, hex(0xffffff));
    cairo_arc(cr, 13, 13, 13, 0, 2 * M_PI);
    cairo_fill(cr);
    set(cr, kAccentDark);
    cairo_arc(cr, 13, 13, 11, 0, 2 * M_PI);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // The pencil is a thick, butt-capped stroke with a small triangular tip filled at its
    // lower-left end.
    cairo_move_to(cr, 8.5, 17.5);
    cairo_line_to(cr, 16.5, 9.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 7, 19);
    cairo_line_to(cr, 7.6, 16.2);
    cairo_line_to(cr, 9.8, 18.4);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The order-taking button's background: a wide rounded plate in the main colour, darker
// while pressed.
void drawHomeButton(cairo_t* cr, bool pressed) {
    const double w = 335, h = 111;
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w, h);
    // Pressing shifts both stops one shade darker: the accent becomes the dark accent, and the
    // dark accent becomes a darker green.
    Rgb a = pressed ? kAccentDark : kAccent, b = pressed ? hex(0x2f9f45) : kAccentDark;
    cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
    roundedRect(cr, 0, 0, w, h, 20);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    set(cr, hex(0xffffff), 0.12);
    cairo_arc(cr, w - 40, 20, 60, 0, 2 * M_PI);
    cairo_fill(cr);
}

}  // namespace

namespace appimages {
// The list is a function-local static created on its first call. It therefore exists whenever any
// code reaches it, including the initialisers of other files' static objects.
std::vector<PictureAdder>& pictureAdders() {
    static std::vector<PictureAdder> adders;
    return adders;
}
}  // namespace appimages

int main(int argc, char** argv) {
    std::string out;
    // Only --out followed by a value is read. A later --out replaces an earlier one, and a
    // trailing --out with nothing after it is ignored.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    if (out.empty()) {
        std::fprintf(stderr, "usage: make-app-images --out DIR\n");
        // Exit status 2 marks a usage error, as distinct from 1 for a failed write.
        return 2;
    }
    std::vector<Picture> pictures = {
        {"icon_placeholder_noData", 120, 100, drawNoData},
        {"icon_placeholder_noSearchData", 120, 100, drawNoSearch},
        {"icon_placeholder_noMessage", 120, 100, drawNoMessage},
        {"icon_placeholder_noNet", 120, 100, drawNoNet},
        {"icon_placeholder_noConnect_data", 120, 100, drawNoCalls},
        {"pic_placeholder_Logo", 72, 72, drawLogo},
        {"icon_login_protocol_agree_normal", 35, 35, drawAgreeNormal},
        {"icon_login_protocol_agree_selected", 35, 35, drawAgreeSelected},
        {"icon_common_logo", 72, 72, drawLogo},
        {"bg_notice_cell_white_normal", 32, 32, [](cairo_t* cr) { drawNoticeCard(cr, hex(0xffffff)); }},
        {"bg_notice_cell_white_pre", 32, 32, [](cairo_t* cr) { drawNoticeCard(cr, hex(0xf0f1f4)); }},
        {"btn_notice_cell_right_normal", 8, 13, drawNoticeArrow},
        {"icon_nav_back_normal", 24, 24, [](cairo_t* cr) { drawBack(cr, hex(0x1a1a1a)); }},
        {"icon_nav_back_high", 24, 24, [](cairo_t* cr) { drawBack(cr, hex(0x999999)); }},
        {"icon_tabbar_home_normal", 25, 25, [](cairo_t* cr) { drawHomeTab(cr, hex(0x999999), false); }},
        {"icon_tabbar_home_selected", 25, 25, [](cairo_t* cr) { drawHomeTab(cr, hex(0x43bf59), true); }},
        {"icon_common_avatar_boy", 100, 100, drawAvatarBoy},
        {"icon_nav_profile", 24, 24, drawNavProfile},
        {"icon_mine_userinfo_edit", 26, 26, drawUserInfoEdit},
        {"icon_home_page_btn_normal", 335, 111, [](cairo_t* cr) { drawHomeButton(cr, false); }},
        {"icon_home_page_btn_high", 335, 111, [](cairo_t* cr) { drawHomeButton(cr, true); }},
    };
    // The eleven loading frames are named 1 to 11, while drawLoading receives 0 to 10; i is
    // captured by value.
    for (int i = 0; i < 11; ++i)
        pictures.push_back({"pic_placeholder_loading" + std::to_string(i + 1), 60, 16,
                            [i](cairo_t* cr) { drawLoading(cr, i); }});
    addChatPictures(pictures);
    // Pictures from the other files are appended here, after the chat pictures, by each adder in
    // pictureAdders().
    for (auto add : appimages::pictureAdders()) add(pictures);
    for (int i = 0; i < 5; ++i) {
        // Five burst frames come in two colours, named bombN and bombN_blue for N from 0 to 4.
        pictures.push_back({"bomb" + std::to_string(i), 34, 34, [i](cairo_t* cr) { drawBomb(cr, i, hex(0xda4a4a)); }});
        pictures.push_back({"bomb" + std::to_string(i) + "_blue", 34, 34,
                            [i](cairo_t* cr) { drawBomb(cr, i, hex(0x3478f6)); }});
    }
    pictures.push_back({"icon_chatlist_message_status_fail", 15, 15, [](cairo_t* cr) { drawCircleMark(cr, hex(0xda4a4a), true); }});
    pictures.push_back({"icon_chatlist_message_status_sending", 15, 15, [](cairo_t* cr) { drawCircleMark(cr, hex(0xcfd1cf), false); }});
    // The warning mark reuses the 15-point failure mark, scaled by 20/15 to fill its 20-point box.
    pictures.push_back({"icon_common_warning", 20, 20, [](cairo_t* cr) { cairo_scale(cr, 20 / 15.0, 20 / 15.0); drawCircleMark(cr, hex(0xda4a4a), true); }});
    pictures.push_back({"icon_avatar_notice", 48, 48, [](cairo_t* cr) { drawAvatar(cr, hex(0xffaa24), true); }});
    pictures.push_back({"icon_nav_scan_normal", 22, 22, [](cairo_t* cr) { drawStrokeIcon(cr, hex(0x121813), 0); }});
    pictures.push_back({"icon_nav_scan_high", 22, 22, [](cairo_t* cr) { drawStrokeIcon(cr, hex(0x999999), 0); }});
    pictures.push_back({"icon_nav_search_normal", 22, 22, [](cairo_t* cr) { drawStrokeIcon(cr, hex(0x121813), 1); }});
    pictures.push_back({"icon_nav_search_high", 22, 22, [](cairo_t* cr) { drawStrokeIcon(cr, hex(0x999999), 1); }});
    pictures.push_back({"icon_nav_message_top_clear", 22, 22, [](cairo_t* cr) { drawStrokeIcon(cr, hex(0x121813), 2); }});
    bool ok = true;
    for (const auto& p : pictures)
        for (int scale : {1, 2, 3}) ok = write(out, p, scale) && ok;
    return ok ? 0 : 1;
}
