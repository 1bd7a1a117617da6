// Pictures of the voice-file page's player bar: the play and pause buttons and the seek
// thumb (drawn inside a 10 pt margin, which the seek bar leaves around its thumb).
#include "AppImages.h"

#include <cairo.h>

#include <cmath>

namespace {
using namespace appimages;

const Rgb kGreen = hex(0x21d398);

void disc(cairo_t* cr) {
    cairo_arc(cr, 20, 20, 19, 0, 2 * M_PI);
    set(cr, kGreen);
    cairo_fill(cr);
}

void playButton(cairo_t* cr) {
    disc(cr);
    cairo_move_to(cr, 16, 12.5);
    cairo_line_to(cr, 28, 20);
    cairo_line_to(cr, 16, 27.5);
    cairo_close_path(cr);
    set(cr, hex(0xffffff));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.5);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

void pauseButton(cairo_t* cr) {
    disc(cr);
    set(cr, hex(0xffffff));
    roundedRect(cr, 14.5, 12.5, 4, 15, 1.5);
    cairo_fill(cr);
    roundedRect(cr, 21.5, 12.5, 4, 15, 1.5);
    cairo_fill(cr);
}

void slideThumb(cairo_t* cr) {
    // 36 x 36 with the visible 16 pt knob in the middle.
    cairo_arc(cr, 18, 18.6, 8, 0, 2 * M_PI);
    set(cr, hex(0x000000), 0.12);
    cairo_fill(cr);
    cairo_arc(cr, 18, 18, 7.5, 0, 2 * M_PI);
    set(cr, hex(0xffffff));
    cairo_fill_preserve(cr);
    set(cr, kGreen);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    cairo_arc(cr, 18, 18, 3, 0, 2 * M_PI);
    set(cr, kGreen);
    cairo_fill(cr);
}

void addVoicePlayPictures(std::vector<Picture>& list) {
    list.push_back({"btn_play_voice", 40, 40, playButton});
    list.push_back({"btn_pause_voice", 40, 40, pauseButton});
    list.push_back({"btn_slide_voice", 36, 36, slideThumb});
}

}  // namespace

static appimages::PictureRegistrar reg(addVoicePlayPictures);
