// Pictures of calls: the in-call panel's round buttons (64 pt discs with a white or dark
// glyph; "selected" is a white disc, the states a button toggles through), the twelve
// frames of the answer buttons' pulse, the minimise button and the incoming-call banner's
// small buttons.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>
#include <string>

namespace {
using namespace appimages;

// The Dark variants fill the _pressed and _high states in addCallPictures; the plain ones fill the
// resting states.
const Rgb kRed = hex(0xf0433c);
const Rgb kRedDark = hex(0xc8322c);
const Rgb kGreen = hex(0x2fc65b);
const Rgb kGreenDark = hex(0x239a46);
const Rgb kWhite = hex(0xffffff);
const Rgb kInk = hex(0x2b2b2e);

// Chooses which shape glyph() draws on a disc.
enum class Glyph { Handset, HandsetDown, Camera, Mic, Speaker, SwitchCamera };

// Draws a receiver centred on (cx, cy), turned by `angle`. Its shape is laid out in a 24-unit
// square scaled to `s`. save and restore keep the rotation and scale from leaking into later
// drawing.
void handset(cairo_t* cr, double cx, double cy, double s, double angle) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, angle);
    cairo_scale(cr, s / 24, s / 24);
    // A receiver in profile: a curved grip opening to the right, the ear and mouth cups
    // reaching out from its ends.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 5.5);
    // An arc around (4, 0) from 100° to 260° is the left part of the circle, so the grip bulges
    // left. Its ends, near y ±8.4, fall inside the cups drawn next.
    cairo_arc(cr, 4, 0, 8.5, M_PI * 100 / 180, M_PI * 260 / 180);
    cairo_stroke(cr);
    // The two cups are each 9.5 × 6.5 with corners of radius 3. The ear cup spans y −12 to −5.5
    // and the mouth cup y 5.5 to 12.
    roundedRect(cr, 0.5, -12, 9.5, 6.5, 3);
    cairo_fill(cr);
    roundedRect(cr, 0.5, 5.5, 9.5, 6.5, 3);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The body runs from cx − 0.5s to cx + 0.2s. The lens trapezoid starts at cx + 0.22s and widens to
// its full height at cx + 0.5s, leaving a thin gap of 0.02s between them.
void camera(cairo_t* cr, double cx, double cy, double s) {
    roundedRect(cr, cx - s * 0.5, cy - s * 0.3, s * 0.7, s * 0.6, s * 0.1);
    cairo_fill(cr);
    cairo_move_to(cr, cx + s * 0.22, cy - s * 0.05);
    cairo_line_to(cr, cx + s * 0.5, cy - s * 0.25);
    cairo_line_to(cr, cx + s * 0.5, cy + s * 0.25);
    cairo_line_to(cr, cx + s * 0.22, cy + s * 0.05);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// The capsule spans cy − 0.45s to cy + 0.1s. The cradle is the lower half-circle (0 to π, with y
// pointing down) of radius 0.26s, and its bottom at cy + 0.21s is where the stem starts.
void mic(cairo_t* cr, double cx, double cy, double s) {
    roundedRect(cr, cx - s * 0.14, cy - s * 0.45, s * 0.28, s * 0.55, s * 0.14);
    cairo_fill(cr);
    cairo_set_line_width(cr, s * 0.07);
    cairo_arc(cr, cx, cy - s * 0.05, s * 0.26, 0, M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, cx, cy + s * 0.21);
    cairo_line_to(cr, cx, cy + s * 0.38);
    cairo_move_to(cr, cx - s * 0.15, cy + s * 0.4);
    cairo_line_to(cr, cx + s * 0.15, cy + s * 0.4);
    cairo_stroke(cr);
}

void speaker(cairo_t* cr, double cx, double cy, double s) {
    cairo_move_to(cr, cx - s * 0.42, cy - s * 0.14);
    cairo_line_to(cr, cx - s * 0.22, cy - s * 0.14);
    cairo_line_to(cr, cx + s * 0.02, cy - s * 0.38);
    cairo_line_to(cr, cx + s * 0.02, cy + s * 0.38);
    cairo_line_to(cr, cx - s * 0.22, cy + s * 0.14);
    cairo_line_to(cr, cx - s * 0.42, cy + s * 0.14);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, s * 0.07);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Two sound arcs of radius 0.2s and 0.36s, each stroked on its own. The round cap set just
    // above stays on cr afterwards.
    for (double r : {0.2, 0.36}) {
        cairo_arc(cr, cx + s * 0.04, cy, s * r, -M_PI / 4, M_PI / 4);
        cairo_stroke(cr);
    }
}

// The camera is drawn first. The CLEAR operator then erases the arc's pixels to full transparency,
// through the disc beneath as well, so the turning arc reads as a cut. restore puts the usual
// operator back before anything else is drawn.
void switchCamera(cairo_t* cr, double cx, double cy, double s) {
    camera(cr, cx, cy, s);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_set_line_width(cr, s * 0.06);
    cairo_arc(cr, cx - s * 0.15, cy, s * 0.14, M_PI * 0.2, M_PI * 1.6);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// The diagonal is drawn in whatever source is current. disc() calls it right after the glyph, so
// it takes the glyph's ink.
void slash(cairo_t* cr, double cx, double cy, double s) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, s * 0.08);
    cairo_move_to(cr, cx - s * 0.42, cy - s * 0.42);
    cairo_line_to(cr, cx + s * 0.42, cy + s * 0.42);
    cairo_stroke(cr);
}

// Every glyph is centred on (c, c). The answer handset tilts by −45°, and the hang-up handset is
// turned a quarter turn.
void glyph(cairo_t* cr, Glyph g, double c, double s) {
    switch (g) {
    case Glyph::Handset: handset(cr, c, c, s, -M_PI / 4); break;
    case Glyph::HandsetDown: handset(cr, c, c, s, M_PI / 2); break;
    case Glyph::Camera: camera(cr, c, c, s); break;
    case Glyph::Mic: mic(cr, c, c, s); break;
    case Glyph::Speaker: speaker(cr, c, c, s); break;
    case Glyph::SwitchCamera: switchCamera(cr, c, c, s); break;
    }
}

// A disc of `size` with a glyph; `ink` is the glyph's colour.
Picture disc(std::string name, double size, Rgb fill, double fillAlpha, Glyph g, Rgb ink, double inkAlpha = 1,
             bool crossed = false) {
    return {std::move(name), size, size, [=](cairo_t* cr) {
                const double c = size / 2;
                // A radius of c − 0.5 keeps the disc half a point inside the box edge.
                cairo_arc(cr, c, c, c - 0.5, 0, 2 * M_PI);
                set(cr, fill, fillAlpha);
                cairo_fill(cr);
                set(cr, ink, inkAlpha);
                // The glyph spans 0.44 of the disc: 28.16 on the 64-point buttons and 17.6 on the
                // 40-point ones.
                glyph(cr, g, c, size * 0.44);
                if (crossed) slash(cr, c, c, size * 0.44);
            }};
}

// The answer buttons' pulse: rings widening out of the disc, one cycle over the frames.
Picture pulse(int frame) {
    return {"btn_videochat_pickup_wait_" + std::to_string(frame), 64, 64, [frame](cairo_t* cr) {
                // Frame 1 gives phase 0 and frame 12 gives 11/12. A thirteenth frame would equal
                // the first, so the twelve frames loop without a jump.
                const double phase = double(frame - 1) / 12;
                for (int ring = 0; ring < 2; ++ring) {
                    // The second ring runs half a cycle behind the first. At frame 4 the phase is
                    // 0.25: the rings get p = 0.25 and 0.75, radii 24.375 and 29.125, and alphas
                    // 0.4125 and 0.1375, so they fade as they widen.
                    const double p = std::fmod(phase + ring * 0.5, 1.0);
                    cairo_arc(cr, 32, 32, 22 + 9.5 * p, 0, 2 * M_PI);
                    set(cr, kGreen, 0.55 * (1 - p));
                    cairo_set_line_width(cr, 2.5);
                    cairo_stroke(cr);
                }
                // The disc is drawn after the rings, so it covers their inner part.
                cairo_arc(cr, 32, 32, 22, 0, 2 * M_PI);
                set(cr, kGreen);
                cairo_fill(cr);
                set(cr, kWhite);
                // The handset rocks 0.18 rad about −45°, three times per cycle. phase·3 reaches a
                // whole number at the cycle's end, so the wobble loops too. Frame 1 has no tilt.
                handset(cr, 32, 32, 22, -M_PI / 4 + 0.18 * std::sin(phase * 2 * M_PI * 3));
            }};
}

// On a 39 × 39 box: a translucent dark disc of radius 19.
void minimize(cairo_t* cr) {
    // Two arrows pointing at the middle: make the call small.
    cairo_arc(cr, 19.5, 19.5, 19, 0, 2 * M_PI);
    set(cr, hex(0x000000), 0.3);
    cairo_fill(cr);
    set(cr, kWhite);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // For each sign, a line runs from the corner offset (±10) in to the tip at offset ±3. An L of
    // two 6-point arms meets at that tip, making a head that points at the middle. For −1, that is
    // a line from (9.5, 9.5) to (16.5, 16.5) with arms ending at (16.5, 10.5) and (10.5, 16.5).
    for (int sign : {-1, 1}) {
        const double c = 19.5, d = sign * 3.0, e = sign * 10.0;
        cairo_move_to(cr, c + e, c + e);
        cairo_line_to(cr, c + d, c + d);
        cairo_move_to(cr, c + d, c + d + sign * 6);
        cairo_line_to(cr, c + d, c + d);
        cairo_line_to(cr, c + d + sign * 6, c + d);
        cairo_stroke(cr);
    }
}

// The panel buttons are 64 points and the banner buttons 40. Panel toggles differ by fill and ink:
// normal uses a white fill at 0.22, selected an opaque white fill with a kInk glyph, and disable a
// fill at 0.1 with ink at 0.35.
void addCallPictures(std::vector<Picture>& list) {
    const double b = 64;
    list.push_back(disc("btn_videochat_hangup", b, kRed, 1, Glyph::HandsetDown, kWhite));
    list.push_back(disc("btn_videochat_hangup_pressed", b, kRedDark, 1, Glyph::HandsetDown, kWhite));
    list.push_back(disc("btn_videochat_voicereception", b, kGreen, 1, Glyph::Handset, kWhite));
    list.push_back(disc("btn_videochat_voicereception_pressed", b, kGreenDark, 1, Glyph::Handset, kWhite));
    list.push_back(disc("btn_videochat_videoreception", b, kGreen, 1, Glyph::Camera, kWhite));
    list.push_back(disc("btn_videochat_videoreception_pressed", b, kGreenDark, 1, Glyph::Camera, kWhite));
    list.push_back(disc("btn_videochat_switch", b, kWhite, 0.22, Glyph::Handset, kWhite));
    // Only mute_normal, mute_disable and camera_status_close carry the slash.
    list.push_back(disc("btn_videochat_mute_normal", b, kWhite, 0.22, Glyph::Mic, kWhite, 1, true));
    list.push_back(disc("btn_videochat_mute_selected", b, kWhite, 1, Glyph::Mic, kInk));
    list.push_back(disc("btn_videochat_mute_disable", b, kWhite, 0.1, Glyph::Mic, kWhite, 0.35, true));
    list.push_back(disc("btn_videochat_handsfree_normal", b, kWhite, 0.22, Glyph::Speaker, kWhite));
    list.push_back(disc("btn_videochat_handsfree_selected", b, kWhite, 1, Glyph::Speaker, kInk));
    list.push_back(disc("btn_videochat_handsfree_disable", b, kWhite, 0.1, Glyph::Speaker, kWhite, 0.35));
    list.push_back(disc("btn_videochat_camera", b, kWhite, 0.22, Glyph::SwitchCamera, kWhite));
    list.push_back(disc("btn_videochat_camera_status_close", b, kWhite, 0.22, Glyph::Camera, kWhite, 1, true));
    list.push_back(disc("btn_videochat_camera_status_open", b, kWhite, 1, Glyph::Camera, kInk));
    // Adds btn_videochat_pickup_wait_1 through _12, one picture per pulse frame.
    for (int i = 1; i <= 12; ++i) list.push_back(pulse(i));
    list.push_back({"btn_videochat_minimize", 39, 39, minimize});
    list.push_back(disc("btn_videochat_callmini_hangup_normal", 40, kRed, 1, Glyph::HandsetDown, kWhite));
    list.push_back(disc("btn_videochat_callmini_hangup_high", 40, kRedDark, 1, Glyph::HandsetDown, kWhite));
    list.push_back(disc("btn_videochat_callmini_videoPick_normal", 40, kGreen, 1, Glyph::Camera, kWhite));
    list.push_back(disc("btn_videochat_callmini_videoPick_high", 40, kGreenDark, 1, Glyph::Camera, kWhite));
    list.push_back(disc("btn_videochat_callmini_audioPick_normal", 40, kGreen, 1, Glyph::Handset, kWhite));
    list.push_back(disc("btn_videochat_callmini_audioPick_high", 40, kGreenDark, 1, Glyph::Handset, kWhite));
}

// Static initialisation adds addCallPictures to pictureAdders(). The anonymous namespace gives it
// internal linkage.
appimages::PictureRegistrar reg(addCallPictures);

}  // namespace
