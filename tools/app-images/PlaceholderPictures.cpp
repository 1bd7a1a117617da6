// The placeholder's own first picture: a placeholder view starts with it before its type
// chooses the picture it shows, so the bundle must have it (a cloud that has lost its link).
#include "AppImages.h"

namespace {

using namespace appimages;

void drawCloudOffline(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    // The cloud: three bumps over a flat base.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 40, 58, 16, M_PI * 0.5, M_PI * 1.5);
    cairo_arc(cr, 58, 40, 20, M_PI * 1.1, M_PI * 1.95);
    cairo_arc(cr, 82, 56, 18, M_PI * 1.4, M_PI * 0.5);
    cairo_close_path(cr);
    fillStroke(cr, 4);
    set(cr, hex(0xda4a4a), 0.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 5);
    cairo_move_to(cr, 34, 22);
    cairo_line_to(cr, 88, 84);
    cairo_stroke(cr);
}

void addPlaceholderPictures(std::vector<Picture>& pictures) {
    pictures.push_back({"pic_placeholder_noNet", 120, 100, drawCloudOffline});
}

static PictureRegistrar reg(addPlaceholderPictures);

}  // namespace
