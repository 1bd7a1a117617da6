// Pictures of the chat screen's frame: the new-message button, the recent-photo
// suggestion's card and the chat-list column's toggle (shut and open).
#include "AppImages.h"

#include <cairo.h>

#include <cmath>

namespace {
using namespace appimages;

// A rounded bubble with a small tail pointing down, in the app's colour; the count is
// the button's title, drawn over it.
void newMessageRemind(cairo_t* cr) {
    set(cr, kAccent);
    roundedRect(cr, 1, 1, 34, 26, 13);
    cairo_fill(cr);
    cairo_move_to(cr, 13, 26);
    cairo_line_to(cr, 18, 32);
    cairo_line_to(cr, 23, 26);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A white card with a soft border and a pointer at its foot, holding caption and photo.
void recentPhotoBackground(cairo_t* cr) {
    set(cr, hex(0x000000), 0.12);
    roundedRect(cr, 0.5, 0.5, 69, 99, 6);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    roundedRect(cr, 1, 1, 68, 98, 5.5);
    cairo_fill(cr);
    cairo_move_to(cr, 50, 99);
    cairo_line_to(cr, 57, 105);
    cairo_line_to(cr, 62, 99);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A tab on the left edge with a chevron: pointing right when shut, left when open.
void columnToggle(cairo_t* cr, bool open) {
    set(cr, hex(0xffffff), 0.95);
    roundedRect(cr, -6, 0, 31, 50, 6);
    cairo_fill(cr);
    set(cr, hex(0x8e8e93));
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    double tip = open ? 9 : 15, back = open ? 15 : 9;
    cairo_move_to(cr, back, 19);
    cairo_line_to(cr, tip, 25);
    cairo_line_to(cr, back, 31);
    cairo_stroke(cr);
}

void addChatFramePictures(std::vector<Picture>& pictures) {
    pictures.push_back({"icon_chat_new_message_remind", 36, 33, newMessageRemind});
    pictures.push_back({"icon_chat_recent_photo_bg", 70, 105, recentPhotoBackground});
    pictures.push_back({"btn_addressBook_left_expanded_close", 25, 50, [](cairo_t* cr) { columnToggle(cr, false); }});
    pictures.push_back({"btn_addressBook_left_expanded_open", 25, 50, [](cairo_t* cr) { columnToggle(cr, true); }});
}

}  // namespace

static appimages::PictureRegistrar reg(addChatFramePictures);
