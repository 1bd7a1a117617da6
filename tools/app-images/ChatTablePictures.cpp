// Pictures of the full-screen text review: the size slider's knob, a green disc in a thin
// white ring with a soft edge, so it reads on the light track and the bar.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>

namespace {
using namespace appimages;

void roundKnob(cairo_t* cr) {
    cairo_arc(cr, 8, 8, 8, 0, 2 * M_PI);
    set(cr, hex(0x000000), 0.12);
    cairo_fill(cr);
    cairo_arc(cr, 8, 8, 7.5, 0, 2 * M_PI);
    set(cr, hex(0xffffff));
    cairo_fill(cr);
    cairo_arc(cr, 8, 8, 6, 0, 2 * M_PI);
    set(cr, kAccentDark);
    cairo_fill(cr);
}

void addChatTablePictures(std::vector<Picture>& list) { list.push_back({"icon_common_roundCircle", 16, 16, roundKnob}); }

static PictureRegistrar reg(addChatTablePictures);

}  // namespace
