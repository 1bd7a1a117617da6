// The bare side of the start-up benchmark: a program that links only what the app's first
// screen needs (SQLite, fontconfig, Cairo/Pango, libpng) and draws a comparable first frame
// (the sign-in page with its number pad) at 2x in the app's fonts, after opening (on a
// first launch, creating) its accounts' database as the app does, then writes it as the
// app's headless screenshot does. With
// --guide it keeps the schedule of a first launch: the sign-in page first, without its pad
// (written to the --first-frame file when one is given), then, 0.1 s after that page was set up, the launch
// guide's first page drawn over it and written to the screenshot. No window: the app's
// headless run has none either, and loads SDL2 only with a window.
//   bare-first-frame --home DIR --screenshot FILE [--guide] [--first-frame FILE]
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <png.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 375, kHeight = 812;
constexpr double kScale = 2;

struct Rgb {
    double r, g, b;
};
constexpr Rgb kWhite{1, 1, 1}, kBlack{0.1, 0.1, 0.1}, kGreen{0.27, 0.75, 0.35}, kGrey{0.55, 0.55, 0.55},
    kLight{0.87, 0.87, 0.87}, kPad{0.82, 0.83, 0.85};

void fill(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// One line of text in the app's system families; centred in `width` when it is positive.
void text(cairo_t* cr, PangoLayout* layout, const char* s, double size, bool bold, Rgb c, double x, double y,
          double width = 0) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, "Inter,Noto Sans CJK SC");
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, s, -1);
    if (width > 0) {
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        x += (width - w) / 2;
    }
    fill(cr, c);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
}

void statusBar(cairo_t* cr, PangoLayout* layout) {
    text(cr, layout, "18:20", 15, true, kBlack, 32, 14);
    fill(cr, kBlack);
    for (int i = 0; i < 4; ++i) cairo_rectangle(cr, 282 + i * 5, 29 - 3 * i, 3, 3 + 3 * i);
    cairo_fill(cr);
    roundedRect(cr, 325, 19, 24, 12, 3);
    cairo_fill(cr);
}

// With the number pad when its phone field has the focus (not on a first launch, whose guide
// is still to come).
void signInPage(cairo_t* cr, PangoLayout* layout, bool pad) {
    text(cr, layout, "请登录", 24, true, kBlack, 30, 66);
    text(cr, layout, "中国(86)", 17, false, kGreen, 30, 132);
    text(cr, layout, "输入手机号", 17, false, kGrey, 120, 132);
    fill(cr, kLight);
    roundedRect(cr, 268, 130, 76, 28, 14);
    cairo_stroke(cr);
    text(cr, layout, "获取验证码", 12, false, kLight, 274, 136);
    cairo_rectangle(cr, 30, 167, 315, 1);
    cairo_fill(cr);
    text(cr, layout, "输入短信验证码", 17, false, kGrey, 36, 192);
    for (int i = 0; i < 4; ++i) cairo_rectangle(cr, 30 + i * 83, 224, 66, 1);
    cairo_fill(cr);
    cairo_arc(cr, 37, 298, 6.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    text(cr, layout, "登录即同意《用户协议》与《隐私协议》", 12, false, kGrey, 47, 290);
    fill(cr, kLight);
    roundedRect(cr, 30, 326, 315, 48, 24);
    cairo_fill(cr);
    text(cr, layout, "登录", 17, false, kWhite, 30, 339, 315);
    if (!pad) return;
    // The number pad.
    fill(cr, kPad);
    cairo_rectangle(cr, 0, 476, kWidth, kHeight - 476);
    cairo_fill(cr);
    const char* keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "", "0", "⌫"};
    for (int i = 0; i < 12; ++i) {
        const double x = 6 + (i % 3) * 123, y = 482 + (i / 3) * 64;
        if (i != 9 && i != 11) {
            fill(cr, kWhite);
            roundedRect(cr, x, y, 117, 58, 5);
            cairo_fill(cr);
        }
        if (*keys[i]) text(cr, layout, keys[i], 25, false, kBlack, x, y + 13, 117);
    }
    fill(cr, kBlack);
    roundedRect(cr, 121, 798, 134, 5, 2.5);
    cairo_fill(cr);
}

void guidePage(cairo_t* cr, PangoLayout* layout) {
    cairo_pattern_t* glow = cairo_pattern_create_radial(187.5, 330, 80, 187.5, 330, 160);
    cairo_pattern_add_color_stop_rgba(glow, 0, 0.27, 0.75, 0.35, 0.2);
    cairo_pattern_add_color_stop_rgba(glow, 1, 0.27, 0.75, 0.35, 0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, 187.5, 330, 160, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    fill(cr, kGreen);
    cairo_arc(cr, 187.5, 330, 87, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    roundedRect(cr, 130, 288, 67, 50, 12);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
    roundedRect(cr, 177, 323, 67, 50, 12);
    cairo_fill(cr);
    text(cr, layout, "你的语言，连接世界", 28, true, kBlack, 0, 470, kWidth);
    text(cr, layout, "中文、英语、泰语，随时为客户口译", 17, false, kGrey, 0, 525, kWidth);
    cairo_pattern_t* button = cairo_pattern_create_linear(81, 0, 293, 0);
    cairo_pattern_add_color_stop_rgb(button, 0, 0.4, 0.87, 0.47);
    cairo_pattern_add_color_stop_rgb(button, 1, 0.27, 0.75, 0.35);
    cairo_set_source(cr, button);
    roundedRect(cr, 81, 704, 212, 44, 22);
    cairo_fill(cr);
    cairo_pattern_destroy(button);
    text(cr, layout, "立即体验", 17, false, kWhite, 81, 714, 212);
    for (int i = 0; i < 3; ++i) {
        fill(cr, i == 0 ? kGrey : kLight);
        cairo_arc(cr, 171 + i * 16, 767, 3.5, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

// As the app's headless screenshot: zlib's fastest level, one cheap row filter, RGB.
bool writePng(cairo_surface_t* surface, const std::string& path) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(size_t(w) * 3);
    bool ok = png && info;
    if (ok && setjmp(png_jmpbuf(png))) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < h; ++y) {
            const auto* in = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
            png_byte* out = row.data();
            for (int x = 0; x < w; ++x) {
                *out++ = png_byte(in[x] >> 16), *out++ = png_byte(in[x] >> 8), *out++ = png_byte(in[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
    }
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

// What the app's start-up does with its store before its first frame: its accounts'
// database in the home's Documents folder, in write-ahead mode, with the accounts' table
// made in one transaction with its schema stamp when the stamp is not there yet (a first
// launch), then the signed-in account looked up.
bool openHome(const std::string& home) {
    ::mkdir(home.c_str(), 0700);
    ::mkdir((home + "/Documents").c_str(), 0700);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((home + "/Documents/CommonDB").c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // The app's stamp of that schema.
    constexpr int kStamp = 1990082715;
    int stamp = 0;
    auto readStamp = [](void* out, int, char** v, char**) {
        *static_cast<int*>(out) = v[0] ? std::atoi(v[0]) : 0;
        return 0;
    };
    bool ok = sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, "PRAGMA user_version", readStamp, &stamp, nullptr) == SQLITE_OK;
    if (ok && stamp != kStamp) {
        const std::string create =
            "BEGIN; CREATE TABLE IF NOT EXISTS \"AccountTable\"(\"uid\" INTEGER PRIMARY KEY, \"sessionId\" TEXT, "
            "\"nickname\" TEXT, \"phone\" TEXT, \"avatarUrl\" TEXT, \"gender\" INTEGER, \"balance\" TEXT, "
            "\"serviceNumber\" INTEGER, \"serviceDuration\" TEXT, \"serviceIncome\" TEXT, \"serviceStatus\" INTEGER, "
            "\"loginTime\" INTEGER, \"isLogin\" INTEGER); PRAGMA user_version = " +
            std::to_string(kStamp) + "; COMMIT;";
        ok = sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ok = ok && sqlite3_exec(db, "SELECT * FROM \"AccountTable\" WHERE \"isLogin\" = 1 LIMIT 1", nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home, screenshot, firstFrame;
    bool guide = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--home" && i + 1 < argc) home = argv[++i];
        else if (a == "--screenshot" && i + 1 < argc) screenshot = argv[++i];
        else if (a == "--first-frame" && i + 1 < argc) firstFrame = argv[++i];
        else if (a == "--guide") guide = true;
        else {
            std::fprintf(stderr, "usage: bare-first-frame --home DIR --screenshot FILE [--guide] [--first-frame FILE]\n");
            return 2;
        }
    }
    if (home.empty() || screenshot.empty() || !openHome(home)) return 1;
    // The app's pinned font set.
    FcConfig* config = FcConfigCreate();
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(VS_BARE_FONTS_CONF), FcTrue) ||
        !FcConfigBuildFonts(config))
        return 1;
    FcConfigSetCurrent(config);
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* context = pango_font_map_create_context(map);
    PangoLayout* layout = pango_layout_new(context);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(kWidth * kScale), int(kHeight * kScale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    pango_cairo_update_context(cr, context);
    // The app sets its launch guide's delay once its first page is set up, before drawing it.
    const auto guideDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    fill(cr, kWhite);
    cairo_paint(cr);
    statusBar(cr, layout);
    signInPage(cr, layout, !guide);
    bool ok = true;
    if (guide) {
        if (!firstFrame.empty()) ok = writePng(surface, firstFrame);
        std::this_thread::sleep_until(guideDue);
        // The guide covers the whole screen, the status bar drawn again on top.
        fill(cr, kWhite);
        cairo_paint(cr);
        statusBar(cr, layout);
        guidePage(cr, layout);
    } else if (!firstFrame.empty()) {
        ok = writePng(surface, firstFrame);
    }
    cairo_destroy(cr);
    ok = writePng(surface, screenshot) && ok;
    cairo_surface_destroy(surface);
    g_object_unref(layout);
    g_object_unref(context);
    g_object_unref(map);
    return ok ? 0 : 1;
}
