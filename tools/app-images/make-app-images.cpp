// Draws the app's own pictures with Cairo: the placeholder pictures, the logo, the frames
// of the loading animation and the notice cards' pictures, each at 1x, 2x and 3x:
//   make-app-images --out DIR
// The build runs it into resources/images; the bundle finds the pictures by name.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgb {
    double r, g, b;
};
constexpr Rgb hex(unsigned v) { return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0}; }

const Rgb kLine = hex(0xc4c7c5);   // outlines of the empty-state pictures
const Rgb kFill = hex(0xeef0ee);   // their soft fills
const Rgb kAccent = hex(0x66dc79); // the app's main colour
const Rgb kAccentDark = hex(0x43bf59);

void set(cairo_t* cr, Rgb c, double a = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void fillStroke(cairo_t* cr, double lineWidth = 3) {
    set(cr, kFill);
    cairo_fill_preserve(cr);
    set(cr, kLine);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

// A soft ground shadow under each picture.
void ground(cairo_t* cr, double cx, double y, double w) {
    cairo_save(cr);
    cairo_translate(cr, cx, y);
    cairo_scale(cr, w / 2, 4);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    set(cr, kFill);
    cairo_fill(cr);
}

void drawNoData(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    roundedRect(cr, 30, 10, 60, 76, 8);
    fillStroke(cr);
    set(cr, kLine);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, 42, 32 + i * 14);
        cairo_line_to(cr, i == 2 ? 64 : 78, 32 + i * 14);
    }
    cairo_stroke(cr);
}

void drawNoSearch(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    cairo_arc(cr, 54, 44, 24, 0, 2 * M_PI);
    fillStroke(cr, 4);
    set(cr, kLine);
    cairo_set_line_width(cr, 8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 72, 62);
    cairo_line_to(cr, 88, 78);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, 46, 36);
    cairo_line_to(cr, 62, 52);
    cairo_move_to(cr, 62, 36);
    cairo_line_to(cr, 46, 52);
    cairo_stroke(cr);
}

void drawNoMessage(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    roundedRect(cr, 20, 16, 80, 56, 14);
    fillStroke(cr);
    cairo_move_to(cr, 38, 70);
    cairo_line_to(cr, 34, 84);
    cairo_line_to(cr, 52, 71);
    fillStroke(cr);
    set(cr, kLine);
    for (int i = 0; i < 3; ++i) {
        cairo_arc(cr, 44 + i * 16, 44, 4, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void drawNoNet(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    set(cr, kLine);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 6);
    for (int i = 0; i < 3; ++i) {
        double r = 16 + i * 16;
        cairo_new_sub_path(cr);
        cairo_arc(cr, 60, 78, r, M_PI * 1.25, M_PI * 1.75);
        cairo_stroke(cr);
    }
    cairo_arc(cr, 60, 78, 5, 0, 2 * M_PI);
    cairo_fill(cr);
    set(cr, hex(0xda4a4a), 0.8);
    cairo_set_line_width(cr, 5);
    cairo_move_to(cr, 30, 20);
    cairo_line_to(cr, 90, 80);
    cairo_stroke(cr);
}

void drawNoCalls(cairo_t* cr) {
    ground(cr, 60, 92, 80);
    // A handset: a grip bowed to the left between an ear piece and a mouth piece.
    cairo_save(cr);
    cairo_translate(cr, 54, 48);
    cairo_rotate(cr, -M_PI / 6);
    set(cr, kLine);
    cairo_set_line_width(cr, 11);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 22, 0, 30, M_PI * 0.62, M_PI * 1.38);
    cairo_stroke(cr);
    roundedRect(cr, 2, -38, 24, 14, 6);
    roundedRect(cr, 2, 24, 24, 14, 6);
    fillStroke(cr);
    cairo_restore(cr);
    // Two signal arcs, faded: no calls coming in.
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 2; ++i) {
        set(cr, kLine, 0.9 - 0.35 * i);
        cairo_new_sub_path(cr);
        cairo_arc(cr, 70, 40, 12 + i * 9, -M_PI * 0.45, M_PI * 0.05);
        cairo_stroke(cr);
    }
}

void drawLogo(cairo_t* cr) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 72, 72);
    cairo_pattern_add_color_stop_rgb(p, 0, kAccent.r, kAccent.g, kAccent.b);
    cairo_pattern_add_color_stop_rgb(p, 1, kAccentDark.r, kAccentDark.g, kAccentDark.b);
    roundedRect(cr, 2, 2, 68, 68, 16);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    // Two overlapping speech bubbles: two languages meeting.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    roundedRect(cr, 13, 17, 30, 22, 8);
    cairo_fill(cr);
    cairo_move_to(cr, 19, 37);
    cairo_line_to(cr, 16, 46);
    cairo_line_to(cr, 27, 38);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
    roundedRect(cr, 30, 31, 30, 22, 8);
    cairo_fill(cr);
    cairo_move_to(cr, 52, 51);
    cairo_line_to(cr, 56, 59);
    cairo_line_to(cr, 45, 52);
    cairo_fill(cr);
}

// The launch guide's three pages (300 x 400 pt, shown fitted to the screen): a soft
// circle with the app's colours and one sign each, two languages meeting, a call, done.
void drawGuide(cairo_t* cr, int page) {
    cairo_pattern_t* bg = cairo_pattern_create_radial(150, 180, 10, 150, 180, 150);
    cairo_pattern_add_color_stop_rgba(bg, 0, kAccent.r, kAccent.g, kAccent.b, 0.35);
    cairo_pattern_add_color_stop_rgba(bg, 1, kAccent.r, kAccent.g, kAccent.b, 0.0);
    cairo_arc(cr, 150, 180, 150, 0, 2 * M_PI);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);
    set(cr, kAccentDark);
    cairo_arc(cr, 150, 180, 80, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_set_line_width(cr, 10);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (page == 0) {
        roundedRect(cr, 100, 140, 60, 44, 12);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
        roundedRect(cr, 140, 170, 60, 44, 12);
        cairo_fill(cr);
    } else if (page == 1) {
        cairo_arc(cr, 150, 180, 40, M_PI, 2 * M_PI);
        cairo_stroke(cr);
        roundedRect(cr, 100, 175, 22, 36, 8);
        cairo_fill(cr);
        roundedRect(cr, 178, 175, 22, 36, 8);
        cairo_fill(cr);
    } else {
        cairo_move_to(cr, 115, 182);
        cairo_line_to(cr, 140, 207);
        cairo_line_to(cr, 188, 152);
        cairo_stroke(cr);
    }
    // Three bars under the circle, where a page's words would stand.
    set(cr, kLine, 0.6);
    for (int i = 0; i < 3; ++i) {
        const double w = i == 0 ? 180 : 140 - 30 * i;
        roundedRect(cr, 150 - w / 2, 300 + 26 * i, w, 12, 6);
        cairo_fill(cr);
    }
}

// Frame `i` (0..10) of the loading animation: three dots, a wave of size and colour
// running through them once per cycle.
void drawLoading(cairo_t* cr, int i) {
    for (int d = 0; d < 3; ++d) {
        double phase = 2 * M_PI * (i / 11.0 - d / 6.0);
        double k = 0.5 + 0.5 * std::cos(phase);
        double r = 3.5 + 2.5 * k;
        Rgb c{kLine.r + (kAccent.r - kLine.r) * k, kLine.g + (kAccent.g - kLine.g) * k,
              kLine.b + (kAccent.b - kLine.b) * k};
        set(cr, c);
        cairo_arc(cr, 12 + d * 18, 8, r, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// The white card of a template notice: rounded corners and a hairline edge on the white
// row, so the card reads as a card. Drawn at the 9-slice size; the cells stretch the middle.
void drawNoticeCard(cairo_t* cr, Rgb fill) {
    roundedRect(cr, 0.5, 0.5, 31, 31, 8);
    set(cr, fill);
    cairo_fill_preserve(cr);
    set(cr, hex(0xe4e6ec));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The small right-pointing arrow of the cards' link rows.
void drawNoticeArrow(cairo_t* cr) {
    set(cr, hex(0xb4b7bd));
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 1.5, 1.5);
    cairo_line_to(cr, 6.5, 6.5);
    cairo_line_to(cr, 1.5, 11.5);
    cairo_stroke(cr);
}

struct Picture {
    std::string name;
    double width, height;
    std::function<void(cairo_t*)> draw;
};

bool write(const std::string& dir, const Picture& p, int scale) {
    int w = static_cast<int>(std::ceil(p.width * scale)), h = static_cast<int>(std::ceil(p.height * scale));
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    p.draw(cr);
    cairo_destroy(cr);
    std::string path = dir + "/" + p.name + (scale == 1 ? "" : "@" + std::to_string(scale) + "x") + ".png";
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok) std::fprintf(stderr, "could not write %s\n", path.c_str());
    return ok;
}

// The navigation bar's back chevron.
void drawBack(cairo_t* cr, Rgb color) {
    set(cr, color);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 2.4);
    cairo_move_to(cr, 15, 4);
    cairo_line_to(cr, 7, 12);
    cairo_line_to(cr, 15, 20);
    cairo_stroke(cr);
}

// The home tab: a house with a door.
void drawHomeTab(cairo_t* cr, Rgb color, bool filled) {
    set(cr, color);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.8);
    cairo_move_to(cr, 3, 12);
    cairo_line_to(cr, 12.5, 3.5);
    cairo_line_to(cr, 22, 12);
    cairo_move_to(cr, 6, 10);
    cairo_line_to(cr, 6, 21.5);
    cairo_line_to(cr, 19, 21.5);
    cairo_line_to(cr, 19, 10);
    if (filled) {
        cairo_stroke_preserve(cr);
        cairo_fill(cr);
        set(cr, hex(0xffffff));
    } else {
        cairo_stroke(cr);
    }
    roundedRect(cr, 10.5, 14.5, 4, 7, 1);
    cairo_fill(cr);
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    if (out.empty()) {
        std::fprintf(stderr, "usage: make-app-images --out DIR\n");
        return 2;
    }
    std::vector<Picture> pictures = {
        {"icon_placeholder_noData", 120, 100, drawNoData},
        {"icon_placeholder_noSearchData", 120, 100, drawNoSearch},
        {"icon_placeholder_noMessage", 120, 100, drawNoMessage},
        {"icon_placeholder_noNet", 120, 100, drawNoNet},
        {"icon_placeholder_noConnect_data", 120, 100, drawNoCalls},
        {"pic_placeholder_Logo", 72, 72, drawLogo},
        {"icon_common_logo", 72, 72, drawLogo},
        {"icon_launch_guide_01", 300, 400, [](cairo_t* cr) { drawGuide(cr, 0); }},
        {"icon_launch_guide_02", 300, 400, [](cairo_t* cr) { drawGuide(cr, 1); }},
        {"icon_launch_guide_03", 300, 400, [](cairo_t* cr) { drawGuide(cr, 2); }},
        {"bg_notice_cell_white_normal", 32, 32, [](cairo_t* cr) { drawNoticeCard(cr, hex(0xffffff)); }},
        {"bg_notice_cell_white_pre", 32, 32, [](cairo_t* cr) { drawNoticeCard(cr, hex(0xf0f1f4)); }},
        {"btn_notice_cell_right_normal", 8, 13, drawNoticeArrow},
        {"icon_nav_back_normal", 24, 24, [](cairo_t* cr) { drawBack(cr, hex(0x1a1a1a)); }},
        {"icon_nav_back_high", 24, 24, [](cairo_t* cr) { drawBack(cr, hex(0x999999)); }},
        {"icon_tabbar_home_normal", 25, 25, [](cairo_t* cr) { drawHomeTab(cr, hex(0x999999), false); }},
        {"icon_tabbar_home_selected", 25, 25, [](cairo_t* cr) { drawHomeTab(cr, hex(0x43bf59), true); }},
    };
    for (int i = 0; i < 11; ++i)
        pictures.push_back({"pic_placeholder_loading" + std::to_string(i + 1), 60, 16,
                            [i](cairo_t* cr) { drawLoading(cr, i); }});
    bool ok = true;
    for (const auto& p : pictures)
        for (int scale : {1, 2, 3}) ok = write(out, p, scale) && ok;
    return ok ? 0 : 1;
}
