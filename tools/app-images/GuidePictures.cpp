// The launch guide's three pages (300 x 400 pt, shown fitted to the screen): a sign in the
// app's colours over a headline and one line that say what the app does for an interpreter.
#include <pango/pangocairo.h>

#include "AppImages.h"

namespace {

using namespace appimages;

// A page's headline and the smaller line shown beneath it, both drawn centred under the sign.
struct GuidePage {
    const char* headline;
    const char* line;
};

// One entry per registered page; drawGuide indexes it with page directly, so page must be 0, 1 or
// 2.
const GuidePage kPages[3] = {
    {"你的语言，连接世界", "中文、英语、泰语，随时为客户口译"},
    {"一键接单，随时通话", "打开接单，客户的来电直接找到你"},
    {"服务记录，随时查看", "人数、时长、收入和余额一目了然"},
};

// `text` centred on x = 150 with its top at `top`, wrapped within `width`.
void drawWords(cairo_t* cr, const char* text, const char* font, Rgb color, double top, double width) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    // Pango measures width in its own units, PANGO_SCALE per point.
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    // Word-or-character wrapping lets a line without spaces still break inside the width.
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    pango_layout_set_spacing(layout, 4 * PANGO_SCALE);
    pango_layout_set_text(layout, text, -1);
    set(cr, color);
    // The layout's left edge is put at 150 − width / 2, so with centre alignment the text centres
    // on x 150; for width 280 it starts at x 10.
    cairo_move_to(cr, 150 - width / 2, top);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

void drawGuide(cairo_t* cr, int page) {
    const double cx = 150, cy = 140;
    // A radial fade around the sign's centre, from radius 10 out to 130, alpha 0.35 falling to 0.
    cairo_pattern_t* bg = cairo_pattern_create_radial(cx, cy, 10, cx, cy, 130);
    cairo_pattern_add_color_stop_rgba(bg, 0, kAccent.r, kAccent.g, kAccent.b, 0.35);
    cairo_pattern_add_color_stop_rgba(bg, 1, kAccent.r, kAccent.g, kAccent.b, 0.0);
    // The disc's radius equals the gradient's outer radius, so the glow reaches zero exactly at
    // its edge.
    cairo_arc(cr, cx, cy, 130, 0, 2 * M_PI);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);
    set(cr, kAccentDark);
    cairo_arc(cr, cx, cy, 70, 0, 2 * M_PI);
    cairo_fill(cr);
    // Every sign is near-white on the dark disc; the width 9 and round caps shape the headset's
    // band.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_set_line_width(cr, 9);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (page == 0) {
        // Two speech bubbles: two languages meeting.
        roundedRect(cr, cx - 46, cy - 34, 54, 40, 11);
        cairo_fill(cr);
        cairo_move_to(cr, cx - 38, cy + 2);
        cairo_line_to(cr, cx - 42, cy + 16);
        cairo_line_to(cr, cx - 24, cy + 4);
        cairo_fill(cr);
        // The second bubble is more transparent and overlaps the first, so both stay
        // distinguishable.
        cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
        roundedRect(cr, cx - 8, cy - 6, 54, 40, 11);
        cairo_fill(cr);
        cairo_move_to(cr, cx + 38, cy + 30);
        cairo_line_to(cr, cx + 42, cy + 44);
        cairo_line_to(cr, cx + 24, cy + 32);
        cairo_fill(cr);
    } else if (page == 1) {
        // A headset: calls coming in.
        cairo_new_sub_path(cr);
        // The band is the upper half of a circle of radius 36; the two ear pads below sit across
        // its ends.
        cairo_arc(cr, cx, cy + 4, 36, M_PI, 2 * M_PI);
        cairo_stroke(cr);
        roundedRect(cr, cx - 46, cy - 2, 20, 34, 7);
        cairo_fill(cr);
        roundedRect(cr, cx + 26, cy - 2, 20, 34, 7);
        cairo_fill(cr);
    } else {
        // Three rising bars: figures at a glance.
        for (int i = 0; i < 3; ++i) {
            // Heights 26, 44 and 62 all end at y cy + 30 = 170, so the bars share a baseline and
            // rise to the right, at x 114, 140 and 166.
            const double h = 26 + 18 * i;
            roundedRect(cr, cx - 36 + 26 * i, cy + 30 - h, 18, h, 5);
            cairo_fill(cr);
        }
    }
    // The headline's top at 250 lies below the disc, which ends at cy + 70 = 210; the smaller line
    // follows at 294.
    drawWords(cr, kPages[page].headline, "Noto Sans CJK SC Bold 22px", hex(0x1a1a1a), 250, 280);
    drawWords(cr, kPages[page].line, "Noto Sans CJK SC 15px", hex(0x808080), 294, 270);
}

void addGuidePictures(std::vector<Picture>& pictures) {
    // Names run icon_launch_guide_01 to icon_launch_guide_03, and i is captured by value for each
    // page.
    for (int i = 0; i < 3; ++i)
        pictures.push_back({"icon_launch_guide_0" + std::to_string(i + 1), 300, 400, [i](cairo_t* cr) { drawGuide(cr, i); }});
}

}  // namespace

static appimages::PictureRegistrar reg(addGuidePictures);
