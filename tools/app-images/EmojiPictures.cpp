// The chat input's pictures: the more-menu's item icons, the emoji keyboard's tab icons and
// delete key, the picture placeholder, the collected group's add button and the fun
// pictures.
#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "AppImages.h"

namespace {
using namespace appimages;

// The more-menu's line ink; moreTile switches to kIconInkHigh when high is true, so the pressed
// state changes both the tile's ground and the ink.
const Rgb kIconInk = hex(0x767977);
const Rgb kIconInkHigh = hex(0x43bf59);

// The more-menu's icons: a white rounded tile with a line drawing in the middle.
void moreTile(cairo_t* cr, bool high) {
    // The tile is inset by 2 in the 64 × 64 picture it is registered with (2 + 60 + 2 = 64), so
    // the rounded corners keep a small margin.
    roundedRect(cr, 2, 2, 60, 60, 14);
    set(cr, high ? hex(0xe6e8e6) : hex(0xffffff));
    // The fill clears the path, so the caller's first shape starts from an empty path with no
    // stray line from the tile.
    cairo_fill(cr);
    set(cr, high ? kIconInkHigh : kIconInk);
    // The width, cap and join set here stay in the cairo state and apply to every later stroke in
    // the draw function that called moreTile.
    cairo_set_line_width(cr, 2.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// A framed picture with a hill and a sun; high changes only the tile and ink colours, both chosen
// in moreTile.
void drawMoreImage(cairo_t* cr, bool high) {
    moreTile(cr, high);
    // Centred on the tile: 17 + 30 / 2 = 32 and 19 + 26 / 2 = 32.
    roundedRect(cr, 17, 19, 30, 26, 3);
    cairo_stroke(cr);
    cairo_move_to(cr, 19, 42);
    cairo_line_to(cr, 28, 32);
    cairo_line_to(cr, 34, 38);
    cairo_line_to(cr, 38, 34);
    cairo_line_to(cr, 45, 42);
    cairo_stroke(cr);
    // The stroke before it left no current point, so the arc starts without a joining line and
    // only the dot is filled.
    cairo_arc(cr, 38, 26, 2.6, 0, 2 * M_PI);
    cairo_fill(cr);
}

// A camera: a rounded body, a raised hump on its top edge and a round lens.
void drawMoreCamera(cairo_t* cr, bool high) {
    moreTile(cr, high);
    roundedRect(cr, 16, 23, 32, 22, 4);
    cairo_stroke(cr);
    // The hump is an open path rising from the body's top edge at y 23 to y 19, so its ends meet
    // the body outline.
    cairo_move_to(cr, 25, 23);
    cairo_line_to(cr, 27, 19);
    cairo_line_to(cr, 37, 19);
    cairo_line_to(cr, 39, 23);
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 32, 34, 6, 0, 2 * M_PI);
    cairo_stroke(cr);
}

// A page with a folded corner: the outline cuts the top-right corner from (36, 16) to (44, 24),
// and the second path draws the fold inside it.
void drawMoreFile(cairo_t* cr, bool high) {
    moreTile(cr, high);
    cairo_move_to(cr, 21, 16);
    cairo_line_to(cr, 36, 16);
    cairo_line_to(cr, 44, 24);
    cairo_line_to(cr, 44, 48);
    cairo_line_to(cr, 21, 48);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_move_to(cr, 36, 16);
    cairo_line_to(cr, 36, 24);
    cairo_line_to(cr, 44, 24);
    cairo_stroke(cr);
    // Two move_to calls in one path give two separate text lines that a single stroke draws
    // together.
    cairo_move_to(cr, 26, 32);
    cairo_line_to(cr, 39, 32);
    cairo_move_to(cr, 26, 39);
    cairo_line_to(cr, 39, 39);
    cairo_stroke(cr);
}

// A map pin drawn as one outline plus a ring inside it.
void drawMoreLocation(cairo_t* cr, bool high) {
    moreTile(cr, high);
    cairo_new_sub_path(cr);
    // Angles grow clockwise on screen because y points down, so 0.8π to 2.2π runs from the lower
    // left, (23.9, 32.9), over the top to the lower right, (40.1, 32.9); the line to (32, 48) and
    // the close give the pin's point.
    cairo_arc(cr, 32, 27, 10, M_PI * 0.8, M_PI * 2.2);
    cairo_line_to(cr, 32, 48);
    cairo_close_path(cr);
    cairo_stroke(cr);
    cairo_new_sub_path(cr);
    // The inner ring, radius 3.5, on the same centre as the head's arc.
    cairo_arc(cr, 32, 27, 3.5, 0, 2 * M_PI);
    cairo_stroke(cr);
}

// The keyboard's tab icons, 26 x 26.
void tabInk(cairo_t* cr) {
    set(cr, hex(0x767977));
    // The tab icons share width and cap; no join is set, so a path with corners uses whatever join
    // the cairo state already holds.
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
}

void drawTabFace(cairo_t* cr) {
    tabInk(cr);
    cairo_new_sub_path(cr);
    // Radius 10 around (13, 13) leaves 3 points to each edge of the 26 × 26 picture, 2.1 after
    // half the 1.8 line width.
    cairo_arc(cr, 13, 13, 10, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_arc(cr, 9.5, 10.5, 1.4, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 16.5, 10.5, 1.4, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_new_sub_path(cr);
    // 0.2π to 0.8π lies below the centre, since y grows downward: from (17.4, 16.2) through the
    // bottom at y 18.5 to (8.6, 16.2), a smile.
    cairo_arc(cr, 13, 13, 5.5, M_PI * 0.2, M_PI * 0.8);
    cairo_stroke(cr);
}

void drawTabFun(cairo_t* cr) {
    tabInk(cr);
    roundedRect(cr, 4, 4, 18, 18, 4);
    cairo_stroke(cr);
    // The list's element type is deduced from the first std::pair{9.0, 9.0}, so the other braces
    // also become pairs of doubles; the three pips run diagonally through the centre.
    for (auto [x, y] : {std::pair{9.0, 9.0}, {17.0, 17.0}, {13.0, 13.0}}) {
        cairo_arc(cr, x, y, 1.7, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void drawTabMonkey(cairo_t* cr) {
    tabInk(cr);
    // Ears at x 5 and 21 are stroked first; the head circle from x 4.5 to 21.5 is then stroked
    // over them.
    for (double x : {5.0, 21.0}) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, 13, 3.5, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, 13, 13, 8.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_arc(cr, 10.5, 11.5, 1.3, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 15.5, 11.5, 1.3, 0, 2 * M_PI);
    cairo_fill(cr);
}

void drawTabCollect(cairo_t* cr) {
    tabInk(cr);
    // A heart: two cubic curves that both start and end at the point (13, 21), mirrored about x
    // 13.
    cairo_move_to(cr, 13, 21);
    cairo_curve_to(cr, 2, 13, 5, 4, 13, 9);
    cairo_curve_to(cr, 21, 4, 24, 13, 13, 21);
    cairo_close_path(cr);
    cairo_stroke(cr);
}

// The delete key's icon: a backspace tag with a cross, 26 x 18.
void drawDelete(cairo_t* cr) {
    set(cr, hex(0x121813));
    cairo_set_line_width(cr, 1.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // A tag whose point at (2, 9) lies halfway between the top edge y 2 and the bottom edge y 16.
    cairo_move_to(cr, 8, 2);
    cairo_line_to(cr, 24, 2);
    cairo_line_to(cr, 24, 16);
    cairo_line_to(cr, 8, 16);
    cairo_line_to(cr, 2, 9);
    cairo_close_path(cr);
    cairo_stroke(cr);
    // The cross sits inside the tag's square body, centred on (15.5, 9).
    cairo_move_to(cr, 12, 6);
    cairo_line_to(cr, 19, 12);
    cairo_move_to(cr, 19, 6);
    cairo_line_to(cr, 12, 12);
    cairo_stroke(cr);
}

void drawPlaceholder(cairo_t* cr) {
    // The ground fills 2 to 38 in the 40 × 40 picture.
    roundedRect(cr, 2, 2, 36, 36, 6);
    set(cr, kFill);
    cairo_fill(cr);
    set(cr, kLine);
    cairo_set_line_width(cr, 2);
    // An open hill line, stroked and not filled, under the sun dot drawn after it.
    cairo_move_to(cr, 8, 30);
    cairo_line_to(cr, 16, 20);
    cairo_line_to(cr, 22, 26);
    cairo_line_to(cr, 26, 22);
    cairo_line_to(cr, 32, 30);
    cairo_stroke(cr);
    cairo_arc(cr, 26, 13, 3, 0, 2 * M_PI);
    cairo_fill(cr);
}

void drawCollectAdd(cairo_t* cr) {
    roundedRect(cr, 2, 2, 58, 58, 8);
    set(cr, hex(0xffffff));
    // fill_preserve keeps the rounded path so the dashed border below strokes the same shape.
    cairo_fill_preserve(cr);
    set(cr, kLine);
    const double dash[] = {4, 3};
    // 4 points on, 3 off, starting at offset 0.
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // Dashing is part of the cairo state; clearing it here keeps the plus sign solid.
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The plus is centred on (31, 31), the middle of the 62 × 62 picture, with arms of 12 on each
    // side.
    cairo_move_to(cr, 31, 19);
    cairo_line_to(cr, 31, 43);
    cairo_move_to(cr, 19, 31);
    cairo_line_to(cr, 43, 31);
    cairo_stroke(cr);
}

// The fun pictures: a coloured tile with a simple sign of the game.
void funTile(cairo_t* cr, Rgb colour) {
    // The tile is inset by 2 in the 62 × 62 picture.
    roundedRect(cr, 2, 2, 58, 58, 12);
    set(cr, colour);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    // White width, cap and join stay in effect for every sign drawFun draws on the tile.
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// kind picks both the tile colour and the sign; registration passes 0 to 7, so the colour is
// colours[kind], and kind 7 or any value not named in the switch draws the flag.
void drawFun(cairo_t* cr, int kind) {
    static const Rgb colours[] = {hex(0xf4a340), hex(0x5a9cf5), hex(0xe86a8f), hex(0x66bb6a),
                                  hex(0xef5350), hex(0x8d6e63), hex(0xab47bc), hex(0x26a69a)};
    funTile(cr, colours[kind % 8]);
    switch (kind) {
        // A filled disc, an outlined square and two crossed lines: three signs side by side.
        case 0:  // scissors, stone, paper
            cairo_arc(cr, 20, 24, 6, 0, 2 * M_PI);
            cairo_fill(cr);
            cairo_rectangle(cr, 32, 18, 14, 14);
            cairo_stroke(cr);
            cairo_move_to(cr, 20, 46);
            cairo_line_to(cr, 30, 36);
            cairo_move_to(cr, 30, 46);
            cairo_line_to(cr, 20, 36);
            cairo_stroke(cr);
            break;
        case 1:  // one pip of a die
            roundedRect(cr, 16, 16, 30, 30, 6);
            cairo_stroke(cr);
            cairo_arc(cr, 31, 31, 4, 0, 2 * M_PI);
            cairo_fill(cr);
            break;
        case 2:  // one person
            cairo_arc(cr, 31, 22, 7, 0, 2 * M_PI);
            cairo_fill(cr);
            // The arc from π to 2π is the upper half of a circle around (31, 48), from (18, 48) up
            // to (31, 35); the fill closes it along the chord, giving shoulders under the head.
            cairo_arc(cr, 31, 48, 13, M_PI, 2 * M_PI);
            cairo_fill(cr);
            break;
        case 3:  // a sun for the weekend
            cairo_arc(cr, 31, 31, 8, 0, 2 * M_PI);
            cairo_fill(cr);
            // Eight rays at 45° steps from radius 13 to 18, leaving a 5-point gap outside the disc
            // of radius 8; for k = 2, a = π/2 and the ray runs from (31, 44) to (31, 49).
            for (int k = 0; k < 8; ++k) {
                const double a = k * M_PI / 4;
                cairo_move_to(cr, 31 + std::cos(a) * 13, 31 + std::sin(a) * 13);
                cairo_line_to(cr, 31 + std::cos(a) * 18, 31 + std::sin(a) * 18);
            }
            // Each ray starts with move_to, so one stroke draws all eight.
            cairo_stroke(cr);
            break;
        case 4:  // a heart for a date
            cairo_move_to(cr, 31, 46);
            // The path is not closed explicitly; the fill closes it back to (31, 46).
            cairo_curve_to(cr, 10, 32, 18, 12, 31, 24);
            cairo_curve_to(cr, 44, 12, 52, 32, 31, 46);
            cairo_fill(cr);
            break;
        case 5:  // a broom for the housework
            // The handle is stroked first; the head is a separate filled quadrilateral at its
            // lower end.
            cairo_move_to(cr, 40, 14);
            cairo_line_to(cr, 28, 36);
            cairo_stroke(cr);
            cairo_move_to(cr, 22, 34);
            cairo_line_to(cr, 34, 40);
            cairo_line_to(cr, 28, 50);
            cairo_line_to(cr, 14, 44);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        case 6:  // a glass
            cairo_move_to(cr, 20, 16);
            cairo_line_to(cr, 42, 16);
            cairo_line_to(cr, 38, 46);
            cairo_line_to(cr, 24, 46);
            cairo_close_path(cr);
            cairo_stroke(cr);
            // The liquid sits 2 inside the glass outline, from y 28 down to y 44.
            cairo_move_to(cr, 22, 28);
            cairo_line_to(cr, 40, 28);
            cairo_line_to(cr, 38, 44);
            cairo_line_to(cr, 24, 44);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
        default:  // a flag for the dare
            // The pole is stroked first; the pennant from (20, 15) is filled against it.
            cairo_move_to(cr, 20, 48);
            cairo_line_to(cr, 20, 14);
            cairo_stroke(cr);
            cairo_move_to(cr, 20, 15);
            cairo_line_to(cr, 44, 22);
            cairo_line_to(cr, 20, 30);
            cairo_close_path(cr);
            cairo_fill(cr);
            break;
    }
}

void addEmojiPictures(std::vector<Picture>& pictures) {
    // Pairs a name with a draw function that takes the high flag, so one table yields both states
    // of each more-menu icon.
    struct More {
        const char* name;
        void (*draw)(cairo_t*, bool);
    };
    const More more[] = {{"image", drawMoreImage}, {"camera", drawMoreCamera}, {"file", drawMoreFile},
                         {"location", drawMoreLocation}};
    for (const More& m : more) {
        // The function pointer is copied into a local and captured by value, so each lambda stays
        // valid after the local table and the loop reference are gone.
        auto draw = m.draw;
        // For "camera" the two names are icon_chatting_more_camera_normal and
        // icon_chatting_more_camera_high.
        pictures.push_back({std::string("icon_chatting_more_") + m.name + "_normal", 64, 64,
                            [draw](cairo_t* cr) { draw(cr, false); }});
        pictures.push_back({std::string("icon_chatting_more_") + m.name + "_high", 64, 64,
                            [draw](cairo_t* cr) { draw(cr, true); }});
    }
    pictures.push_back({"icon_chat_input_emoji_bar_face", 26, 26, drawTabFace});
    pictures.push_back({"icon_chat_input_emoji_bar_fun", 26, 26, drawTabFun});
    pictures.push_back({"icon_chat_input_emoji_bar_monkey", 26, 26, drawTabMonkey});
    pictures.push_back({"icon_chat_input_emoji_bar_collect", 26, 26, drawTabCollect});
    pictures.push_back({"icon_chatting_input_delete_normal", 26, 18, drawDelete});
    pictures.push_back({"icon_imageLoad_placeholder", 40, 40, drawPlaceholder});
    pictures.push_back({"DV_收藏表情加号", 62, 62, drawCollectAdd});
    // fun[i] is the name of the picture drawn with drawFun kind i; the order here must match the
    // cases in drawFun's switch.
    const char* const fun[] = {"剪刀石头布", "1点", "单身活动", "周末活动", "情侣约会", "谁做家务", "罚酒游戏", "大冒险游戏"};
    // i is captured by value, so each of the eight lambdas keeps its own kind.
    for (int i = 0; i < 8; ++i) pictures.push_back({fun[i], 62, 62, [i](cairo_t* cr) { drawFun(cr, i); }});
}

}  // namespace

// The only use of addEmojiPictures: the file's pictures reach the list solely through this
// object's constructor.
static appimages::PictureRegistrar reg(addEmojiPictures);
