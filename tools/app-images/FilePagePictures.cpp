// Pictures of the received-file pages: the bar's download and forward buttons, the stop
// and warning marks, two generic app badges of the archive guide, and the guide's
// picture of the steps (a phone with the bar's open-in button and the app menu).
#include <pango/pangocairo.h>

#include "AppImages.h"

namespace {

using namespace appimages;

const Rgb kBlue = hex(0x18b4ed);
const Rgb kWhite = hex(0xffffff);

void words(cairo_t* cr, const char* text, const char* font, Rgb color, double x, double y, double width,
           PangoAlignment align = PANGO_ALIGN_CENTER) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_alignment(layout, align);
    pango_layout_set_text(layout, text, -1);
    set(cr, color);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// An arrow down into a tray, in the pages' blue.
void downloadButton(cairo_t* cr) {
    cairo_arc(cr, 15, 15, 13.5, 0, 2 * M_PI);
    set(cr, kBlue, 0.12);
    cairo_fill(cr);
    set(cr, kBlue);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 15, 7.5);
    cairo_line_to(cr, 15, 18);
    cairo_stroke(cr);
    cairo_move_to(cr, 10.5, 13.5);
    cairo_line_to(cr, 15, 18);
    cairo_line_to(cr, 19.5, 13.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 9, 19.5);
    cairo_line_to(cr, 9, 22.5);
    cairo_line_to(cr, 21, 22.5);
    cairo_line_to(cr, 21, 19.5);
    cairo_stroke(cr);
}

// A curved arrow to the right.
void forwardButton(cairo_t* cr) {
    set(cr, kBlue);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, 7, 22);
    cairo_curve_to(cr, 8, 14, 13, 11, 22, 11);
    cairo_stroke(cr);
    cairo_move_to(cr, 18, 7);
    cairo_line_to(cr, 22.5, 11);
    cairo_line_to(cr, 18, 15);
    cairo_stroke(cr);
}

// A grey disc with a white cross: the stop button beside the progress bar.
void errorTip(cairo_t* cr) {
    cairo_arc(cr, 10, 10, 9, 0, 2 * M_PI);
    set(cr, hex(0xb8b8b8));
    cairo_fill(cr);
    set(cr, kWhite);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 6.5, 6.5);
    cairo_line_to(cr, 13.5, 13.5);
    cairo_move_to(cr, 13.5, 6.5);
    cairo_line_to(cr, 6.5, 13.5);
    cairo_stroke(cr);
}

// An amber triangle with an exclamation mark.
void warningTip(cairo_t* cr) {
    cairo_move_to(cr, 10, 1.5);
    cairo_line_to(cr, 19, 18);
    cairo_line_to(cr, 1, 18);
    cairo_close_path(cr);
    set(cr, hex(0xf5a623));
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 1.5);
    cairo_fill_preserve(cr);
    cairo_stroke(cr);
    set(cr, kWhite);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 10, 7);
    cairo_line_to(cr, 10, 12);
    cairo_stroke(cr);
    cairo_arc(cr, 10, 15, 1.1, 0, 2 * M_PI);
    cairo_fill(cr);
}

// A generic app badge: a tile with a glyph and the kind of app, on a light card.
void appBadge(cairo_t* cr, bool archive) {
    roundedRect(cr, 0.5, 0.5, 159, 49, 8);
    set(cr, hex(0xf4f8fb));
    cairo_fill_preserve(cr);
    set(cr, hex(0xd6e2ea));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    roundedRect(cr, 8, 7, 36, 36, 9);
    set(cr, archive ? hex(0x7b61ff) : kBlue);
    cairo_fill(cr);
    set(cr, kWhite);
    if (archive) {
        // A box with a zipper down the middle.
        cairo_rectangle(cr, 16, 15, 20, 20);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        for (int i = 0; i < 4; ++i) cairo_rectangle(cr, 24 + (i % 2) * 2, 16 + i * 4, 2, 2);
        cairo_fill(cr);
    } else {
        // A folder.
        cairo_move_to(cr, 15, 17);
        cairo_line_to(cr, 22, 17);
        cairo_line_to(cr, 25, 20);
        cairo_line_to(cr, 37, 20);
        cairo_line_to(cr, 37, 34);
        cairo_line_to(cr, 15, 34);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    words(cr, archive ? "解压工具" : "文件管理", "Noto Sans CJK SC 9.5", hex(0x333333), 52, 7, 104,
          PANGO_ALIGN_LEFT);
    words(cr, archive ? "zip · rar · 7z" : "打开各类文件", "Noto Sans CJK SC 6.5", hex(0x8a8a8a), 52, 28, 104,
          PANGO_ALIGN_LEFT);
}

// The steps: the page's bar with its open-in button, then the menu of apps it opens.
void guidePicture(cairo_t* cr) {
    auto phone = [&](double x) {
        roundedRect(cr, x, 6, 120, 200, 14);
        set(cr, hex(0xffffff));
        cairo_fill_preserve(cr);
        set(cr, hex(0xc9d1d6));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_rectangle(cr, x + 1, 20, 118, 16);
        set(cr, hex(0xf2f2f2));
        cairo_fill(cr);
    };
    // Left phone: the file and the bar.
    phone(10);
    roundedRect(cr, 55, 64, 30, 36, 4);
    set(cr, hex(0xe4eef3));
    cairo_fill(cr);
    cairo_rectangle(cr, 40, 108, 60, 5);
    cairo_rectangle(cr, 52, 118, 36, 4);
    set(cr, hex(0xd8d8d8));
    cairo_fill(cr);
    cairo_rectangle(cr, 11, 170, 118, 34);
    set(cr, hex(0xf8f8f8));
    cairo_fill(cr);
    words(cr, "用其他应用打开", "Noto Sans CJK SC 6", kBlue, 17, 181, 100, PANGO_ALIGN_LEFT);
    roundedRect(cr, 13, 177, 72, 20, 5);
    set(cr, hex(0xff6b5b));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The arrow between the two.
    set(cr, kBlue);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 138, 106);
    cairo_line_to(cr, 162, 106);
    cairo_stroke(cr);
    cairo_move_to(cr, 156, 100);
    cairo_line_to(cr, 163, 106);
    cairo_line_to(cr, 156, 112);
    cairo_stroke(cr);
    // Right phone: the menu of apps.
    phone(170);
    cairo_save(cr);
    roundedRect(cr, 171, 7, 118, 198, 13);
    cairo_clip(cr);
    cairo_rectangle(cr, 171, 36, 118, 170);
    set(cr, hex(0x000000), 0.25);
    cairo_fill(cr);
    cairo_restore(cr);
    roundedRect(cr, 176, 120, 108, 80, 8);
    set(cr, hex(0xffffff));
    cairo_fill(cr);
    const Rgb tiles[2] = {kBlue, hex(0x7b61ff)};
    for (int i = 0; i < 2; ++i) {
        roundedRect(cr, 186 + i * 46, 130, 30, 30, 7);
        set(cr, tiles[i]);
        cairo_fill(cr);
    }
    roundedRect(cr, 184, 130 - 4, 34, 38, 8);
    set(cr, hex(0xff6b5b));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_rectangle(cr, 186, 176, 88, 14);
    set(cr, hex(0xf0f0f0));
    cairo_fill(cr);
}

void addFilePagePictures(std::vector<Picture>& list) {
    list.push_back({"btn_file_review_download_normal", 30, 30, downloadButton});
    list.push_back({"btn_file_review_forward_normal", 30, 30, forwardButton});
    list.push_back({"icon_common_error_tip_normal", 20, 20, errorTip});
    list.push_back({"icon_common_warnning_tip_normal", 20, 20, warningTip});
    list.push_back({"btn_fileReview_king", 160, 50, [](cairo_t* cr) { appBadge(cr, false); }});
    list.push_back({"btn_fileReview_izip", 160, 50, [](cairo_t* cr) { appBadge(cr, true); }});
    list.push_back({"pic_fileReview_guide", 300, 212, guidePicture});
}

static PictureRegistrar reg(addFilePagePictures);

}  // namespace
