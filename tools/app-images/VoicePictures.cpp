// Pictures of the voice record panel and page: the round record button in its three
// looks, the bin and its guide line, the six input-level strips and the record page's
// decorations.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>

namespace {
using namespace appimages;

// Draws the voice recording pictures and registers them through reg at the file's end, which
// passes addVoicePictures to PictureRegistrar. Each helper takes only the part that varies between
// looks. recordButton takes the ground, the microphone colour and whether to draw a ring; bin and
// round take colours; volume takes how many bars per side are lit. microphone is used twice, by
// recordButton and by blessing, and it derives every measure from the height it is given.
const Rgb kRed = hex(0xf0524a);
const Rgb kDark = hex(0x4a4d4a);
const Rgb kIdle = hex(0xe6e8e6);
const Rgb kHeld = hex(0xcfd3cf);
const Rgb kBar = hex(0xd0d4d0);

// A microphone centred on (cx, cy), `h` tall.
void microphone(cairo_t* cr, double cx, double cy, double h, Rgb color) {
    // Every measure is a fraction of h. For the record button (h 46, centre y 58) the width is
    // 19.32, the body 26.68 and the top 35, so the capsule spans y 35 to 61.68. Its ends are fully
    // round because the corner radius is half its width.
    const double w = h * 0.42, body = h * 0.58;
    const double top = cy - h / 2;
    set(cr, color);
    roundedRect(cr, cx - w / 2, top, w, body, w / 2);
    cairo_fill(cr);
    cairo_set_line_width(cr, h * 0.07);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The arc from 0 to π passes through the bottom, since y grows downward, giving the U-shaped
    // holder around the capsule's lower end. With h 46 it is centred at y 51.98 with radius 18.35.
    cairo_arc(cr, cx, top + body - w / 2, w * 0.95, 0, M_PI);
    cairo_stroke(cr);
    // The stem starts at the holder's lowest point and runs down to 0.93 h below the top. The base
    // bar sits just under it at 0.95 h and is 1.2 widths wide.
    cairo_move_to(cr, cx, top + body - w / 2 + w * 0.95);
    cairo_line_to(cr, cx, top + h * 0.93);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - w * 0.6, top + h * 0.95);
    cairo_line_to(cr, cx + w * 0.6, top + h * 0.95);
    cairo_stroke(cr);
}

void recordButton(cairo_t* cr, Rgb ground, Rgb mic, bool ring) {
    // The disc fills the whole 120-point picture. The optional ring at radius 52 is drawn only for
    // the held and red looks.
    cairo_arc(cr, 60, 60, 60, 0, 2 * M_PI);
    set(cr, ground);
    cairo_fill(cr);
    if (ring) {
        cairo_arc(cr, 60, 60, 52, 0, 2 * M_PI);
        set(cr, hex(0xffffff), 0.35);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
    microphone(cr, 60, 58, 46, mic);
}

void bin(cairo_t* cr, Rgb color) {
    set(cr, color);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Lid and handle.
    cairo_move_to(cr, 1.5, 4.5);
    cairo_line_to(cr, 16.5, 4.5);
    cairo_stroke(cr);
    // The handle is a small rounded outline sitting on the lid line.
    roundedRect(cr, 6.5, 1.2, 5, 3.3, 1);
    cairo_stroke(cr);
    // Can, narrowing to the bottom.
    cairo_move_to(cr, 3.2, 6.5);
    cairo_line_to(cr, 4.4, 20.5);
    cairo_line_to(cr, 13.6, 20.5);
    cairo_line_to(cr, 14.8, 6.5);
    cairo_stroke(cr);
    // Both inner ribs go into one path and share the single stroke after the loop.
    for (double x : {7.0, 11.0}) {
        cairo_move_to(cr, x, 9);
        cairo_line_to(cr, x, 17.5);
    }
    cairo_stroke(cr);
}

void round(cairo_t* cr, double side, Rgb fill, bool border) {
    // The radius is one less than half the side, so the 1-point stroke, which reaches half a point
    // outside, stays inside the square; for 60 the radius is 29. With border false the edge is
    // stroked in the fill colour, so the disc just grows by half a point.
    cairo_arc(cr, side / 2, side / 2, side / 2 - 1, 0, 2 * M_PI);
    set(cr, fill);
    cairo_fill_preserve(cr);
    set(cr, border ? hex(0xd9dcd9) : fill);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void guideLine(cairo_t* cr) {
    set(cr, hex(0xb9bdb9));
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // A dash of 0.1 with round caps turns each dash into a dot about the line width across, one
    // every 4.1 along the curve.
    const double dash[] = {0.1, 4};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_move_to(cr, 2, 23);
    cairo_curve_to(cr, 16, 22, 34, 14, 48, 3);
    cairo_stroke(cr);
}

// Bars on both sides of the middle (where the time sits), the inner `level` of each
// side lit.
void volume(cairo_t* cr, int level) {
    const int perSide = 6;
    const double barWidth = 3, gap = 3.6, inner = 27;
    const double heights[perSide] = {5, 8, 11, 14, 11, 8};
    for (int side : {-1, 1}) {
        for (int i = 0; i < perSide; ++i) {
            // Bars start 27 from the middle at 65.5 and step 6.6 outward. On the right, i 0 gives
            // x 92.5 and i 5 gives x 125.5, ending at 128.5 inside the 131 width. On the left the
            // bar width is also subtracted so the bar's right edge sits at the mirrored distance:
            // i 0 gives x 35.5, ending at 38.5, which is 27 from the middle.
            double x = 65.5 + side * (inner + i * (barWidth + gap)) - (side < 0 ? barWidth : 0);
            double h = heights[i];
            // Each bar is centred on y 7, the middle of the 14-point height. Heights run from
            // inner to outer and peak at the fourth bar.
            roundedRect(cr, x, 7 - h / 2, barWidth, h, 1.5);
            set(cr, i < level ? kAccentDark : kBar);
            cairo_fill(cr);
        }
    }
}

void blessing(cairo_t* cr) {
    cairo_arc(cr, 17.5, 17.5, 17, 0, 2 * M_PI);
    set(cr, kAccent);
    cairo_fill(cr);
    // The microphone is 17 tall inside the 35-point disc, with its centre half a point above the
    // disc's.
    microphone(cr, 17.5, 17, 17, hex(0xffffff));
    // A small heart: a voice greeting.
    set(cr, hex(0xff6f7d));
    cairo_move_to(cr, 27, 12);
    cairo_curve_to(cr, 24, 9, 24, 5.5, 27, 6.5);
    cairo_curve_to(cr, 30, 5.5, 30, 9, 27, 12);
    cairo_fill(cr);
}

void connector(cairo_t* cr) {
    set(cr, hex(0xffffff), 0.9);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double dash[] = {0.1, 4};
    // This uses the same dot pattern as the guide line, here a vertical run of dots 4.1 apart from
    // y 1.5 to 20.
    cairo_set_dash(cr, dash, 2, 0);
    cairo_move_to(cr, 3.5, 1.5);
    cairo_line_to(cr, 3.5, 20);
    cairo_stroke(cr);
}

void closeCross(cairo_t* cr) {
    set(cr, hex(0xffffff));
    cairo_set_line_width(cr, 1.2);
    // The ring's radius of 8.6 plus half its 1.2 line width stays within the 19-point box.
    cairo_arc(cr, 9.5, 9.5, 8.6, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 6.5, 6.5);
    cairo_line_to(cr, 12.5, 12.5);
    cairo_move_to(cr, 12.5, 6.5);
    cairo_line_to(cr, 6.5, 12.5);
    cairo_stroke(cr);
}

void addVoicePictures(std::vector<Picture>& pictures) {
    pictures.push_back({"icon_chat_record_gray_normal", 120, 120, [](cairo_t* cr) { recordButton(cr, kIdle, kDark, false); }});
    pictures.push_back({"icon_chat_record_gray_high", 120, 120, [](cairo_t* cr) { recordButton(cr, kHeld, kDark, true); }});
    pictures.push_back({"DV_红色录音", 120, 120, [](cairo_t* cr) { recordButton(cr, kRed, hex(0xffffff), true); }});
    pictures.push_back({"icon_chat_audio_delete_line", 50, 25, guideLine});
    // The bins are drawn at their largest (60) and scaled down when small.
    pictures.push_back({"icon_chat_audio_delete_whiteRound", 60, 60, [](cairo_t* cr) { round(cr, 60, hex(0xffffff), true); }});
    pictures.push_back({"icon_chat_audio_delete_darkRound", 60, 60, [](cairo_t* cr) { round(cr, 60, kDark, false); }});
    pictures.push_back({"icon_chat_audio_delete_darkIcon", 18, 22, [](cairo_t* cr) { bin(cr, kDark); }});
    pictures.push_back({"icon_chat_audio_delete_whiteIcon", 18, 22, [](cairo_t* cr) { bin(cr, hex(0xffffff)); }});
    for (int level = 1; level <= 6; ++level) {
        // level is captured by value, so each of the six pictures keeps its own count after the
        // loop ends.
        pictures.push_back({"icon_chat_recorder_volume" + std::to_string(level), 131, 14,
                            [level](cairo_t* cr) { volume(cr, level); }});
    }
    pictures.push_back({"语音祝福2", 35, 35, blessing});
    pictures.push_back({"连接竖线", 7, 21, connector});
    pictures.push_back({"关闭叉", 19, 19, closeCross});
}

}  // namespace

// reg sits outside the anonymous namespace but is declared static, so it still has internal
// linkage. Its construction at start-up hands addVoicePictures to PictureRegistrar.
static appimages::PictureRegistrar reg(addVoicePictures);
