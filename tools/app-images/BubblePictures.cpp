// Pictures of the media bubbles: the speaker frames of voice messages (three steps of
// sound waves, mirrored for the user's own side), the voice-to-text state marks, the
// play mark over a video cover and the file-type icons of file messages.
#include "AppImages.h"

#include <cairo.h>

#include <cmath>
#include <string>

namespace {
using namespace appimages;

// kSpeaker inks the voice frames of the other side's bubble and kSpeakerMine those of the user's
// own; speaker() picks one by its `mine` flag.
const Rgb kSpeaker = hex(0x4a4d4a);
const Rgb kSpeakerMine = hex(0x2f5d35);

// A speaker dot and `waves` arcs opening right, in a 17 × 24 box; mirrored for `mine`.
void speaker(cairo_t* cr, int waves, bool mine) {
    // Moving right by the box width of 17 and then flipping x maps every x to 17 − x, so the dot
    // at x 2 lands at x 15 and the arcs open to the left. The flip stays on cr for the rest of
    // this picture's drawing.
    if (mine) {
        cairo_translate(cr, 17, 0);
        cairo_scale(cr, -1, 1);
    }
    const Rgb c = mine ? kSpeakerMine : kSpeaker;
    set(cr, c);
    // A pie slice: start at the centre, arc from −45° to +45° and close, giving a wedge of radius
    // 3.2 that points right, centred at height 12 in the 24-high box.
    cairo_move_to(cr, 2, 12);
    cairo_arc(cr, 2, 12, 3.2, -M_PI / 4, M_PI / 4);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_line_width(cr, 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Frame i draws i arcs of radius 2 + 4.6·i, so frame 3 has radii 6.6, 11.2 and 15.8. Frames 1
    // to 3 therefore show one, two and three waves.
    for (int i = 1; i <= waves; ++i) {
        // Each arc starts as its own sub-path, so no line joins it to an earlier current point.
        cairo_new_sub_path(cr);
        cairo_arc(cr, 2, 12, 2 + 4.6 * i, -M_PI / 4, M_PI / 4);
        cairo_stroke(cr);
    }
}

// Draws a 12 × 12 status mark: a disc in `c` with a white sign chosen by `kind`. Only "finish" and
// "fail" are tested; any other string draws the retry arrow.
void mark(cairo_t* cr, Rgb c, const std::string& kind) {
    set(cr, c);
    cairo_arc(cr, 6, 6, 6, 0, 2 * M_PI);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    cairo_set_line_width(cr, 1.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (kind == "finish") {
        cairo_move_to(cr, 3.2, 6.2);
        cairo_line_to(cr, 5.2, 8.2);
        cairo_line_to(cr, 8.9, 4.1);
        cairo_stroke(cr);
    } else if (kind == "fail") {
        // The fail sign is a vertical bar from y 2.8 to 6.8, then a filled dot of radius 0.8 at y
        // 9 below it.
        cairo_move_to(cr, 6, 2.8);
        cairo_line_to(cr, 6, 6.8);
        cairo_stroke(cr);
        cairo_arc(cr, 6, 9, 0.8, 0, 2 * M_PI);
        cairo_fill(cr);
    } else {
        // Retry sign: the arc starts at the top, at (6, 3), and runs clockwise to 1.2π, leaving a
        // gap at the upper left. The triangle is centred on y 3 with its tip at x 8, so it points
        // along the arc from its starting end.
        cairo_arc(cr, 6, 6, 3, -M_PI / 2, M_PI * 1.2);
        cairo_stroke(cr);
        cairo_move_to(cr, 6, 1.6);
        cairo_line_to(cr, 8, 3);
        cairo_line_to(cr, 6, 4.4);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

// On a 40 × 40 box: a disc of radius 19 in translucent dark. fill_preserve keeps the disc's path
// so the white rim strokes the same circle. The triangle runs from x 16 to 29 and is centred on y
// 20.
void playMark(cairo_t* cr) {
    cairo_arc(cr, 20, 20, 19, 0, 2 * M_PI);
    set(cr, hex(0x000000), 0.35);
    cairo_fill_preserve(cr);
    set(cr, hex(0xffffff), 0.95);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_move_to(cr, 16, 12);
    cairo_line_to(cr, 29, 20);
    cairo_line_to(cr, 16, 28);
    cairo_close_path(cr);
    cairo_fill(cr);
}

struct FileKind {
    Rgb color;
    const char* label;
};

// A sheet with a folded corner, the kind's colour band and its short name.
void fileIcon(cairo_t* cr, const FileKind& k) {
    // The sheet spans (6, 2) to (38, 42), with its top-right corner cut from (29, 2) to (38, 11).
    // The triangle drawn next fills that cut as the fold.
    cairo_new_path(cr);
    cairo_move_to(cr, 6, 2);
    cairo_line_to(cr, 29, 2);
    cairo_line_to(cr, 38, 11);
    cairo_line_to(cr, 38, 42);
    cairo_line_to(cr, 6, 42);
    cairo_close_path(cr);
    set(cr, k.color);
    cairo_fill(cr);
    cairo_move_to(cr, 29, 2);
    cairo_line_to(cr, 29, 11);
    cairo_line_to(cr, 38, 11);
    cairo_close_path(cr);
    set(cr, hex(0xffffff), 0.45);
    cairo_fill(cr);
    set(cr, hex(0xffffff));
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 9);
    cairo_text_extents_t e;
    cairo_text_extents(cr, k.label, &e);
    // Centres the label's ink, not its origin, on x 22, the middle of the 44-wide icon. With a
    // width of 18 and an x_bearing of 1, the pen goes to 12, so the ink spans 13 to 31 around 22.
    // The baseline is y 33.
    cairo_move_to(cr, 22 - e.width / 2 - e.x_bearing, 33);
    cairo_show_text(cr, k.label);
}

// Adds 20 pictures in this order: six speaker frames (left and right for each step), three
// voice-to-text marks, the play mark and ten file icons.
void addBubblePictures(std::vector<Picture>& pictures) {
    for (int i = 1; i <= 3; ++i) {
        pictures.push_back({"icon_message_audio_left_animation_" + std::to_string(i), 17, 24,
                            [i](cairo_t* cr) { speaker(cr, i, false); }});
        pictures.push_back({"icon_message_audio_right_animation_" + std::to_string(i), 17, 24,
                            [i](cairo_t* cr) { speaker(cr, i, true); }});
    }
    // The name's last word is passed as the kind. "retry" is not tested in mark() and reaches its
    // last branch.
    pictures.push_back({"icon_voice_translate_finish", 12, 12, [](cairo_t* cr) { mark(cr, hex(0xB2B2B2), "finish"); }});
    pictures.push_back({"icon_voice_translate_fail", 12, 12, [](cairo_t* cr) { mark(cr, hex(0xFA5151), "fail"); }});
    pictures.push_back({"icon_voice_translate_retry", 12, 12, [](cairo_t* cr) { mark(cr, hex(0x18B4ED), "retry"); }});
    pictures.push_back({"icon_message_cell_videoPlay_gray", 40, 40, playMark});
    // Built once. A kind's position in this table is the number in its picture's name:
    // icon_file_type_0 is "FILE" and icon_file_type_9 is "VID".
    static const FileKind kinds[] = {
        {hex(0x9AA3AD), "FILE"}, {hex(0x3D7BD9), "DOC"}, {hex(0x3FAE6A), "IMG"}, {hex(0xE0473C), "PDF"},
        {hex(0x2E9D57), "XLS"},  {hex(0xE27A2E), "PPT"}, {hex(0x7C8691), "TXT"}, {hex(0x8E6BC8), "ZIP"},
        {hex(0xE0A524), "AUD"},  {hex(0x4A5BD0), "VID"},
    };
    for (int i = 0; i < 10; ++i) {
        // Copied into the lambda, so each drawer keeps its own kind after the loop has moved on.
        const FileKind k = kinds[i];
        pictures.push_back({"icon_file_type_" + std::to_string(i), 44, 44, [k](cairo_t* cr) { fileIcon(cr, k); }});
    }
}

}  // namespace

// Static initialisation adds addBubblePictures to pictureAdders(). The object has internal linkage
// because it is declared static.
static appimages::PictureRegistrar reg(addBubblePictures);
