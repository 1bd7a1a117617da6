// Pictures of the full-screen picture pages: the bottom menu's buttons, the share sheet's
// save action, and the placeholder shown before a picture has anything to show.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>

namespace {
using namespace appimages;

const Rgb kWhite = hex(0xffffff);

// A framed landscape: the picture placeholder (grey on the page's black).
void picturePlaceholder(cairo_t* cr) {
    roundedRect(cr, 14, 24, 92, 72, 8);
    set(cr, hex(0x3a3a3a));
    cairo_fill_preserve(cr);
    set(cr, hex(0x6b6b6b));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    cairo_arc(cr, 80, 46, 8, 0, 2 * M_PI);
    set(cr, hex(0x8a8a8a));
    cairo_fill(cr);
    cairo_move_to(cr, 22, 88);
    cairo_line_to(cr, 48, 54);
    cairo_line_to(cr, 66, 76);
    cairo_line_to(cr, 78, 64);
    cairo_line_to(cr, 98, 88);
    cairo_close_path(cr);
    set(cr, hex(0x7a7a7a));
    cairo_fill(cr);
}

// The view-original button's ground: dark, translucent, with a thin light rim.
void originalGround(cairo_t* cr) {
    roundedRect(cr, 0.5, 0.5, 89, 30, 3);
    set(cr, hex(0x000000), 0.45);
    cairo_fill_preserve(cr);
    set(cr, kWhite, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// An arrow down into a tray.
void saveIcon(cairo_t* cr) {
    set(cr, kWhite);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 25, 14);
    cairo_line_to(cr, 25, 30);
    cairo_stroke(cr);
    cairo_move_to(cr, 18.5, 24);
    cairo_line_to(cr, 25, 30.5);
    cairo_line_to(cr, 31.5, 24);
    cairo_stroke(cr);
    cairo_move_to(cr, 15, 29);
    cairo_line_to(cr, 15, 36);
    cairo_line_to(cr, 35, 36);
    cairo_line_to(cr, 35, 29);
    cairo_stroke(cr);
}

void moreIcon(cairo_t* cr) {
    set(cr, kWhite);
    for (double x : {16.0, 25.0, 34.0}) {
        cairo_arc(cr, x, 25, 2.6, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// The share sheet's save action: a white tile with the app's green arrow into a tray.
void shareSave(cairo_t* cr, bool pressed) {
    roundedRect(cr, 1, 1, 58, 58, 14);
    set(cr, pressed ? hex(0xe2e2e2) : kWhite);
    cairo_fill(cr);
    set(cr, pressed ? kAccentDark : kAccent);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 30, 16);
    cairo_line_to(cr, 30, 35);
    cairo_stroke(cr);
    cairo_move_to(cr, 22, 28);
    cairo_line_to(cr, 30, 36);
    cairo_line_to(cr, 38, 28);
    cairo_stroke(cr);
    cairo_move_to(cr, 18, 34);
    cairo_line_to(cr, 18, 43);
    cairo_line_to(cr, 42, 43);
    cairo_line_to(cr, 42, 34);
    cairo_stroke(cr);
}

void addMediaBrowserPictures(std::vector<Picture>& list) {
    list.push_back({"图片占位符", 120, 120, picturePlaceholder});
    list.push_back({"icon_asset_browser_menu_original", 90, 31, originalGround});
    list.push_back({"icon_asset_browser_menu_save", 50, 50, saveIcon});
    list.push_back({"icon_asset_browser_menu_more", 50, 50, moreIcon});
    list.push_back({"btn_share_save", 60, 60, [](cairo_t* cr) { shareSave(cr, false); }});
    list.push_back({"btn_share_save_pressed", 60, 60, [](cairo_t* cr) { shareSave(cr, true); }});
}

static PictureRegistrar reg(addMediaBrowserPictures);

}  // namespace
