// Pictures of the home page's pending call requests: the rows' accept button, a green
// disc with a white handset lifted to answer.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>
#include <vector>

namespace {
using namespace appimages;

void drawAccept(cairo_t* cr) {
    // A soft halo, then the disc.
    cairo_arc(cr, 26, 26, 25, 0, 2 * M_PI);
    set(cr, kAccent, 0.22);
    cairo_fill(cr);
    cairo_arc(cr, 26, 26, 20, 0, 2 * M_PI);
    set(cr, kAccentDark);
    cairo_fill(cr);
    // The handset: a curved grip with the ear and mouth cups at its ends, tilted to answer.
    cairo_save(cr);
    cairo_translate(cr, 25, 26);
    cairo_rotate(cr, -M_PI / 4);
    set(cr, hex(0xffffff));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3.6);
    cairo_arc(cr, 3, 0, 7, M_PI * 100 / 180, M_PI * 260 / 180);
    cairo_stroke(cr);
    roundedRect(cr, -0.5, -10, 8, 5.2, 2.4);
    cairo_fill(cr);
    roundedRect(cr, -0.5, 4.8, 8, 5.2, 2.4);
    cairo_fill(cr);
    cairo_restore(cr);
}

void addHomeCallListPictures(std::vector<Picture>& list) {
    list.push_back({"icon_home_callList_accept_normal", 52, 52, drawAccept});
}

}  // namespace

static appimages::PictureRegistrar reg(addHomeCallListPictures);
