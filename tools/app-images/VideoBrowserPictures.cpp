// Pictures of the browser's video controls. The names are the controls' own: the picture
// named "play" is shown while the video plays, so it shows the pause bars (what a tap
// does), and the one named "pause" shows the play triangle.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>

namespace {
using namespace appimages;

const Rgb kWhite = hex(0xffffff);

void pauseBars(cairo_t* cr) {
    set(cr, kWhite);
    roundedRect(cr, 17, 15, 5.5, 20, 1.5);
    cairo_fill(cr);
    roundedRect(cr, 27.5, 15, 5.5, 20, 1.5);
    cairo_fill(cr);
}

void playTriangle(cairo_t* cr) {
    set(cr, kWhite);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2);
    cairo_move_to(cr, 19, 14);
    cairo_line_to(cr, 35, 25);
    cairo_line_to(cr, 19, 36);
    cairo_close_path(cr);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

void closeCross(cairo_t* cr) {
    set(cr, kWhite);
    cairo_set_line_width(cr, 2.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 17, 17);
    cairo_line_to(cr, 33, 33);
    cairo_move_to(cr, 33, 17);
    cairo_line_to(cr, 17, 33);
    cairo_stroke(cr);
}

// The slider's thumb: a white disc with a faint shadow ring so it reads on light video.
void roundThumb(cairo_t* cr) {
    cairo_arc(cr, 10, 10, 8.5, 0, 2 * M_PI);
    set(cr, hex(0x000000), 0.25);
    cairo_fill(cr);
    cairo_arc(cr, 10, 10, 7, 0, 2 * M_PI);
    set(cr, kWhite);
    cairo_fill(cr);
}

void addVideoBrowserPictures(std::vector<Picture>& list) {
    list.push_back({"icon_asset_browser_menu_play", 50, 50, pauseBars});
    list.push_back({"icon_asset_browser_menu_pause", 50, 50, playTriangle});
    list.push_back({"icon_asset_browser_menu_close", 50, 50, closeCross});
    list.push_back({"icon_asset_browser_menu_round", 20, 20, roundThumb});
}

static PictureRegistrar reg(addVideoBrowserPictures);

}  // namespace
