// Draws the chat's face pictures and writes the face and emoji lists, the project's own work:
//   face-resources [--out RESOURCES_DIR] [--emoji-test FILE]
// (defaults: the source tree's resources/ and Debian's unicode-data emoji test file).
// For every face: images/<name>.gif (a short animation: a bounce and a blink) and
// images/<name>.png (the still face), both 64 x 64 pixels; FaceList.plist, the array of
// tokens "[name]" in keyboard order; and EmojisList.plist, the keyboard's emoji: a
// dictionary from "1".."N" to the emoji text, in the order of the emoji test file, taken
// from a few of its subgroups, fully-qualified forms only and no skin-tone variants. The
// output is deterministic and checked in.
#include <cairo.h>
#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/Bundle.h"
#include "foundation/Json.h"
#include "foundation/PropertyList.h"
#include "graphics/Image.h"
#include "foundation/ProgramEnd.h"

namespace {

// Width and height in pixels of every drawn frame, the GIF screen and the PNG; drawing coordinates
// below assume this 64 x 64 canvas with its centre near (32, 32).
constexpr int kSize = 64;
// Frames per animation: frame 2 blinks, frames 1 and 3 bounce, and odd frames set the wobble and
// mouth offsets, so the pattern repeats every 4 frames.
constexpr int kFrames = 4;
// GIF delay between frames in hundredths of a second: 4 frames x 15 = 60, so one loop of the
// animation lasts 0.6 s.
constexpr int kDelayCentiseconds = 15;

// Each feature style is a branch of a switch in drawEyes, drawMouth or drawExtra, so a new value
// needs a case there.
enum class Eyes { Dots, Closed, Wink, Hearts, Wide, Cross };
enum class Mouth { Smile, Grin, Frown, Open, Flat, Tongue, Kiss };
enum class Extra { None, Tear, Sweat, Blush, Question, Zzz, Anger, Thumb, Clap, Heart, Rose, Cup, Cake, Gift, Sun, Moon, Star };

// One row per face; the name becomes both the image file name under images/ and the "[name]" token
// in FaceList.plist.
struct Face {
    const char* name;
    double r, g, b;  // face colour on the palette's levels (multiples of 0.2)
    Eyes eyes;
    Mouth mouth;
    Extra extra;
};

// Colours sit on the palette's levels, so the GIF keeps them exactly.
const Face kFaces[] = {
    {"微笑", 1, 0.8, 0, Eyes::Dots, Mouth::Smile, Extra::None},
    {"大笑", 1, 0.8, 0, Eyes::Closed, Mouth::Grin, Extra::None},
    {"哭", 1, 0.8, 0, Eyes::Closed, Mouth::Frown, Extra::Tear},
    {"生气", 1, 0.4, 0.2, Eyes::Dots, Mouth::Frown, Extra::Anger},
    {"惊讶", 1, 0.8, 0, Eyes::Wide, Mouth::Open, Extra::None},
    {"害羞", 1, 0.8, 0, Eyes::Closed, Mouth::Smile, Extra::Blush},
    {"眨眼", 1, 0.8, 0, Eyes::Wink, Mouth::Smile, Extra::None},
    {"得意", 1, 0.8, 0, Eyes::Closed, Mouth::Tongue, Extra::None},
    {"流汗", 1, 0.8, 0, Eyes::Dots, Mouth::Flat, Extra::Sweat},
    {"睡觉", 1, 0.8, 0.4, Eyes::Closed, Mouth::Flat, Extra::Zzz},
    {"疑问", 1, 0.8, 0, Eyes::Dots, Mouth::Flat, Extra::Question},
    {"再见", 1, 0.8, 0, Eyes::Closed, Mouth::Smile, Extra::Star},
    {"晕", 1, 0.8, 0.4, Eyes::Cross, Mouth::Open, Extra::None},
    {"色", 1, 0.8, 0, Eyes::Hearts, Mouth::Grin, Extra::None},
    {"亲亲", 1, 0.8, 0, Eyes::Closed, Mouth::Kiss, Extra::Heart},
    {"可爱", 1, 0.8, 0, Eyes::Wide, Mouth::Smile, Extra::Blush},
    {"调皮", 1, 0.8, 0, Eyes::Wink, Mouth::Tongue, Extra::None},
    {"难过", 0.6, 0.8, 1, Eyes::Dots, Mouth::Frown, Extra::None},
    {"点赞", 1, 0.8, 0, Eyes::Dots, Mouth::Smile, Extra::Thumb},
    {"鼓掌", 1, 0.8, 0, Eyes::Closed, Mouth::Grin, Extra::Clap},
    {"爱心", 1, 0.8, 0, Eyes::Hearts, Mouth::Smile, Extra::Heart},
    {"玫瑰", 1, 0.8, 0, Eyes::Closed, Mouth::Smile, Extra::Rose},
    {"咖啡", 1, 0.8, 0, Eyes::Dots, Mouth::Smile, Extra::Cup},
    {"蛋糕", 1, 0.8, 0, Eyes::Wide, Mouth::Grin, Extra::Cake},
    {"礼物", 1, 0.8, 0, Eyes::Wide, Mouth::Open, Extra::Gift},
    {"太阳", 1, 0.8, 0, Eyes::Dots, Mouth::Grin, Extra::Sun},
    {"晚安", 0.8, 0.8, 1, Eyes::Closed, Mouth::Smile, Extra::Moon},
    {"加油", 1, 0.6, 0, Eyes::Wide, Mouth::Grin, Extra::Star},
    {"OK", 0.6, 1, 0.4, Eyes::Dots, Mouth::Grin, Extra::Thumb},
    {"Hi你好", 1, 0.8, 0, Eyes::Wink, Mouth::Grin, Extra::Star},
};

// Filled disk; cairo_new_sub_path keeps the arc from being joined by a line to whatever point the
// path last ended at.
void dot(cairo_t* cr, double x, double y, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    cairo_fill(cr);
}

// Filled heart from its lower tip at y + 0.9s, two mirrored Bézier curves meeting at the notch at
// y - 0.2s; s scales the whole shape, about 2.8s wide.
void heart(cairo_t* cr, double x, double y, double s) {
    cairo_move_to(cr, x, y + s * 0.9);
    cairo_curve_to(cr, x - s * 1.4, y, x - s * 0.6, y - s * 1.0, x, y - s * 0.2);
    cairo_curve_to(cr, x + s * 0.6, y - s * 1.0, x + s * 1.4, y, x, y + s * 0.9);
    cairo_fill(cr);
}

// Draws both eyes at x = 23 and 41, y = 26, in dark grey; blink turns only open styles into closed
// arcs for the blink frame.
void drawEyes(cairo_t* cr, Eyes eyes, bool blink) {
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 2.6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // y grows downward in cairo, so the eyes sit 7 px above the face centre at 33.
    const double y = 26;
    for (int side = 0; side < 2; ++side) {
        const double x = side == 0 ? 23 : 41;
        Eyes e = eyes;
        // Dots and Wide close on the blink frame; Hearts and Cross keep their shape, and Closed is
        // already closed.
        if (blink && (e == Eyes::Dots || e == Eyes::Wide)) e = Eyes::Closed;
        // Wink is resolved per side here, left open and right closed, so the switch below never
        // sees Wink.
        if (e == Eyes::Wink) e = side == 0 ? Eyes::Dots : Eyes::Closed;
        switch (e) {
            case Eyes::Dots: dot(cr, x, y, 3.2); break;
            // White disk of radius 5.5 with a smaller pupil 1 px lower, restoring dark grey for
            // the next side.
            case Eyes::Wide:
                cairo_set_source_rgb(cr, 1, 1, 1);
                dot(cr, x, y, 5.5);
                cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
                dot(cr, x, y + 1, 3);
                break;
            // Angles 1.15π to 1.85π lie above the centre in cairo's y-down space, so the stroke is
            // an upward arch peaking at y + 2 - 4.5.
            case Eyes::Closed:
                cairo_new_path(cr);
                cairo_arc(cr, x, y + 2, 4.5, M_PI * 1.15, M_PI * 1.85);
                cairo_stroke(cr);
                break;
            // The source colour is put back to dark grey afterwards, because the loop draws the
            // second eye with whatever source is current.
            case Eyes::Hearts:
                cairo_set_source_rgb(cr, 1, 0.2, 0.4);
                heart(cr, x, y, 5);
                cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
                break;
            case Eyes::Cross:
                cairo_move_to(cr, x - 4, y - 4);
                cairo_line_to(cr, x + 4, y + 4);
                cairo_move_to(cr, x + 4, y - 4);
                cairo_line_to(cr, x - 4, y + 4);
                cairo_stroke(cr);
                break;
            case Eyes::Wink: break;
        }
    }
}

// Every branch fills or strokes, which clears the path, so the next feature starts with an empty
// path.
void drawMouth(cairo_t* cr, Mouth mouth, int frame) {
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 2.6);
    // On odd frames the tongue or open mouth moves or stretches by this many pixels, giving a
    // two-step chew in the 4-frame loop.
    const double open = (frame % 2) ? 1.5 : 0;
    switch (mouth) {
        case Mouth::Smile:
            cairo_new_path(cr);
            cairo_arc(cr, 32, 34, 11, M_PI * 0.2, M_PI * 0.8);
            cairo_stroke(cr);
            break;
        // The move to (20, 37) plus the arc from (44, 37) around the lower half makes a closed
        // half-disk: the line from 20 to 44 is the top edge; a pink tongue dot is drawn inside it.
        case Mouth::Grin:
            cairo_new_path(cr);
            cairo_move_to(cr, 20, 37);
            cairo_arc(cr, 32, 37, 12, 0, M_PI);
            cairo_close_path(cr);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 0.4, 0.4);
            dot(cr, 32, 45 + open / 2, 4);
            break;
        // Arc from 1.2π to 1.8π around a centre below the mouth, so it bulges upward with its top
        // at y = 40.
        case Mouth::Frown:
            cairo_new_path(cr);
            cairo_arc(cr, 32, 50, 10, M_PI * 1.2, M_PI * 1.8);
            cairo_stroke(cr);
            break;
        // save/restore keeps the scaling from leaking into later drawing; the dot's vertical
        // radius is 5 x 1.2 = 6, or 5 x 1.5 = 7.5 on odd frames.
        case Mouth::Open:
            cairo_save(cr);
            cairo_translate(cr, 32, 44);
            cairo_scale(cr, 1, 1.2 + open / 5);
            dot(cr, 0, 0, 5);
            cairo_restore(cr);
            break;
        // No new_path is needed because the previous stroke or fill in drawEyes left the path
        // empty.
        case Mouth::Flat:
            cairo_move_to(cr, 24, 44);
            cairo_line_to(cr, 40, 44);
            cairo_stroke(cr);
            break;
        case Mouth::Tongue:
            cairo_new_path(cr);
            cairo_arc(cr, 32, 36, 10, M_PI * 0.15, M_PI * 0.85);
            cairo_stroke(cr);
            cairo_set_source_rgb(cr, 1, 0.4, 0.4);
            dot(cr, 36, 47 + open, 4.5);
            break;
        // Two right half-circles stacked 7 px apart; the second arc starts where the first ends,
        // at y = 44.5, so they stroke as one continuous curve.
        case Mouth::Kiss:
            cairo_new_path(cr);
            cairo_arc(cr, 32, 41, 3.5, -M_PI / 2, M_PI / 2);
            cairo_arc(cr, 32, 48, 3.5, -M_PI / 2, M_PI / 2);
            cairo_stroke(cr);
            break;
    }
}

// wobble is 2 px on odd frames and 0 on even ones; most extras shift by it, so they nudge back and
// forth with the bounce.
void drawExtra(cairo_t* cr, Extra extra, int frame) {
    const double wobble = (frame % 2) ? 2 : 0;
    switch (extra) {
        case Extra::None: break;
        // Each tear falls 3 px per frame; the right one runs two frames behind, e.g. frame 3 puts
        // the left at y = 43 and the right at 34 + 1 x 3 = 37.
        case Extra::Tear:
            cairo_set_source_rgb(cr, 0.2, 0.6, 1);
            dot(cr, 20, 34 + frame * 3, 3);
            dot(cr, 44, 34 + ((frame + 2) % kFrames) * 3, 3);
            break;
        case Extra::Sweat:
            cairo_set_source_rgb(cr, 0.4, 0.8, 1);
            dot(cr, 50, 14 + wobble * 2, 4);
            break;
        case Extra::Blush:
            cairo_set_source_rgb(cr, 1, 0.6, 0.6);
            dot(cr, 16, 36, 4 + wobble / 2);
            dot(cr, 48, 36, 4 + wobble / 2);
            break;
        case Extra::Question:
            cairo_set_source_rgb(cr, 0.2, 0.4, 1);
            cairo_set_line_width(cr, 3);
            cairo_new_path(cr);
            // The arc from π to 2.5π runs from the left over the top and round to the bottom of
            // the circle, at y = 15 - wobble, and the line continues that stroke down into the
            // question mark's stem.
            cairo_arc(cr, 53, 10 - wobble, 5, M_PI, M_PI * 2.5);
            cairo_line_to(cr, 53, 19 - wobble);
            cairo_stroke(cr);
            dot(cr, 53, 24 - wobble, 1.8);
            break;
        case Extra::Zzz:
            cairo_set_source_rgb(cr, 0.4, 0.4, 0.8);
            cairo_set_line_width(cr, 2);
            for (int k = 0; k < 2; ++k) {
                // The second Z (k = 1) is 7 px further right and up and 1 px smaller; each Z is
                // three segments: top, diagonal, bottom.
                const double x = 46 + k * 7, y = 14 - k * 7 - wobble, s = 5 - k;
                cairo_move_to(cr, x, y);
                cairo_line_to(cr, x + s, y);
                cairo_line_to(cr, x, y + s);
                cairo_line_to(cr, x + s, y + s);
                cairo_stroke(cr);
            }
            break;
        case Extra::Anger:
            cairo_set_source_rgb(cr, 0.8, 0, 0);
            cairo_set_line_width(cr, 2.5);
            cairo_move_to(cr, 48, 6 + wobble);
            cairo_line_to(cr, 56, 14 + wobble);
            cairo_move_to(cr, 56, 6 + wobble);
            cairo_line_to(cr, 48, 14 + wobble);
            cairo_stroke(cr);
            break;
        case Extra::Thumb:
            cairo_set_source_rgb(cr, 1, 0.6, 0.2);
            cairo_rectangle(cr, 44, 44 - wobble, 14, 14);
            cairo_fill(cr);
            cairo_rectangle(cr, 47, 34 - wobble, 6, 12);
            cairo_fill(cr);
            break;
        case Extra::Clap:
            cairo_set_source_rgb(cr, 1, 0.6, 0.2);
            dot(cr, 8 + wobble, 50, 6);
            dot(cr, 56 - wobble, 50, 6);
            break;
        case Extra::Heart:
            cairo_set_source_rgb(cr, 1, 0.2, 0.4);
            heart(cr, 52, 12 - wobble, 6);
            break;
        case Extra::Rose:
            cairo_set_source_rgb(cr, 0, 0.6, 0.2);
            cairo_rectangle(cr, 51, 20, 3, 20);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.8, 0, 0.2);
            dot(cr, 52.5, 16 - wobble / 2, 7);
            break;
        case Extra::Cup:
            cairo_set_source_rgb(cr, 0.6, 0.4, 0.2);
            cairo_rectangle(cr, 44, 44, 14, 14);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
            cairo_set_line_width(cr, 1.5);
            cairo_move_to(cr, 48, 40 - wobble);
            cairo_line_to(cr, 48, 34 - wobble);
            cairo_move_to(cr, 54, 40 - wobble);
            cairo_line_to(cr, 54, 34 - wobble);
            cairo_stroke(cr);
            break;
        case Extra::Cake:
            cairo_set_source_rgb(cr, 1, 0.8, 0.8);
            cairo_rectangle(cr, 42, 46, 18, 12);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 0.4, 0);
            dot(cr, 51, 40 - wobble, 2.5);
            break;
        case Extra::Gift:
            cairo_set_source_rgb(cr, 0.8, 0.2, 0.6);
            cairo_rectangle(cr, 44, 42, 16, 16);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 1, 1, 0.4);
            cairo_rectangle(cr, 50, 42, 4, 16);
            cairo_fill(cr);
            dot(cr, 52, 40 - wobble, 3);
            break;
        case Extra::Sun:
            cairo_set_source_rgb(cr, 1, 0.4, 0);
            cairo_set_line_width(cr, 2);
            // Eight rays 45° apart from radius 29 to 32 around the canvas centre, turning π/16 per
            // frame: 4 frames x 11.25° = 45°, so frame 0 follows frame 3 with the same step.
            for (int k = 0; k < 8; ++k) {
                const double a = k * M_PI / 4 + frame * M_PI / 16;
                cairo_move_to(cr, 32 + std::cos(a) * 29, 32 + std::sin(a) * 29);
                cairo_line_to(cr, 32 + std::cos(a) * 32, 32 + std::sin(a) * 32);
            }
            // All rays are in one path, so one stroke draws them all.
            cairo_stroke(cr);
            break;
        // A dark disk drawn over the yellow one, offset up and right, leaves a crescent; the cover
        // disk's edge moves 1 px on odd frames.
        case Extra::Moon:
            cairo_set_source_rgb(cr, 1, 1, 0.4);
            dot(cr, 52, 12, 7);
            cairo_set_source_rgb(cr, 0.2, 0.2, 0.4);
            dot(cr, 55 + wobble / 2, 9, 6);
            break;
        // The points k x 144° apart on radius 7, joined in order, draw a five-pointed star around
        // (53, 11).
        case Extra::Star:
            cairo_set_source_rgb(cr, 1, 0.6, 0);
            cairo_save(cr);
            cairo_translate(cr, 53, 11);
            // Turns π/10 (18°) per frame; 4 x 18° = 72°, the star's own symmetry, so the loop
            // repeats without a jump.
            cairo_rotate(cr, frame * M_PI / 10);
            for (int k = 0; k < 5; ++k) {
                const double a = -M_PI / 2 + k * 4 * M_PI / 5;
                if (k == 0) cairo_move_to(cr, std::cos(a) * 7, std::sin(a) * 7);
                else cairo_line_to(cr, std::cos(a) * 7, std::sin(a) * 7);
            }
            cairo_close_path(cr);
            cairo_fill(cr);
            cairo_restore(cr);
            break;
    }
}

// One frame: the face bounces a little and blinks on the third frame.
cairo_surface_t* drawFace(const Face& f, int frame) {
    // A new ARGB32 image surface starts fully transparent, so everything outside the face becomes
    // the GIF's transparent index; the caller owns and must destroy the returned surface.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    cairo_t* cr = cairo_create(s);
    // Frames 1 and 3 lift the whole drawing 1.5 px; frame 0, used for the PNG, sits at rest.
    const double bounce = (frame == 1 || frame == 3) ? -1.5 : 0;
    cairo_translate(cr, 0, bounce);
    cairo_set_source_rgb(cr, f.r, f.g, f.b);
    // The face disk, radius 25 at (32, 33), then the same circle stroked as a brown outline.
    dot(cr, 32, 33, 25);
    cairo_set_source_rgb(cr, 0.6, 0.4, 0);
    cairo_set_line_width(cr, 2);
    cairo_new_path(cr);
    cairo_arc(cr, 32, 33, 25, 0, 2 * M_PI);
    cairo_stroke(cr);
    drawEyes(cr, f.eyes, frame == 2);
    drawMouth(cr, f.mouth, frame);
    drawExtra(cr, f.extra, frame);
    cairo_destroy(cr);
    // Flushes pending drawing so that writeGif and the PNG writer can read the pixel data
    // directly.
    cairo_surface_flush(s);
    return s;
}

// Palette: the 6 x 6 x 6 colour cube, then one transparent entry.
constexpr int kTransparentIndex = 216;

// Maps one premultiplied cairo ARGB32 pixel to the palette index used by writeGif.
int paletteIndex(uint32_t argb) {
    const uint32_t a = argb >> 24;
    // Pixels less than half covered become transparent, which also avoids dividing by a zero alpha
    // below.
    if (a < 128) return kTransparentIndex;
    auto level = [a](uint32_t premultiplied) {
        // Undoes cairo's premultiplication and clamps to 255; level then rounds to 0..5. For the
        // opaque face colour (1, 0.8, 0) the channels 255, 204, 0 give levels 5, 4, 0 and index 5
        // x 36 + 4 x 6 + 0 = 204.
        const double v = std::min(255.0, premultiplied * 255.0 / a);
        return static_cast<int>(std::lround(v / 51.0));
    };
    // Red is the most significant digit in base 6, matching how writeGif lays out the colour cube.
    return level((argb >> 16) & 0xFF) * 36 + level((argb >> 8) & 0xFF) * 6 + level(argb & 0xFF);
}

// Writes the frames as a looping GIF89 animation with the shared 217-entry palette; returns false
// if any step of giflib fails.
bool writeGif(const std::string& path, const std::vector<cairo_surface_t*>& frames) {
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    if (!gif) return false;
    // GIF89 is needed for the graphics control and application extensions written below.
    EGifSetGifVersion(gif, true);
    // Entries 0..215 hold the 6 x 6 x 6 cube in steps of 51; 216 and above stay zero, and 216 is
    // marked transparent per frame.
    GifColorType colors[256] = {};
    for (int i = 0; i < 216; ++i)
        colors[i] = {static_cast<GifByteType>((i / 36) * 51), static_cast<GifByteType>(((i / 6) % 6) * 51),
                     static_cast<GifByteType>((i % 6) * 51)};
    // Bit depth 8 and background index 216 make the screen background the transparent entry.
    ColorMapObject* map = GifMakeMapObject(256, colors);
    bool ok = map && EGifPutScreenDesc(gif, kSize, kSize, 8, kTransparentIndex, map) == GIF_OK;
    // Loop forever.
    const GifByteType loop[3] = {1, 0, 0};
    // Application extension with 3 data bytes: sub-block 1, then a loop count of 0 in
    // little-endian order, which GIF readers treat as endless looping.
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
    // Reused row buffer of palette indices for EGifPutLine.
    std::vector<GifPixelType> row(kSize);
    for (cairo_surface_t* s : frames) {
        // After the first failure no further frames are written, but the file is still closed
        // below.
        if (!ok) break;
        GraphicsControlBlock gcb{};
        // Each frame is a full, opaque-or-transparent image over the background, so clearing to
        // background keeps the previous frame from showing through transparent pixels.
        gcb.DisposalMode = DISPOSE_BACKGROUND;
        gcb.UserInputFlag = false;
        gcb.DelayTime = kDelayCentiseconds;
        gcb.TransparentColor = kTransparentIndex;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // Each frame covers the whole 64 x 64 screen, is not interlaced and uses the global colour
        // map.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, kSize, kSize, false, nullptr) == GIF_OK;
        const unsigned char* data = cairo_image_surface_get_data(s);
        // Rows are stride bytes apart, which may exceed 64 x 4, so each row is addressed from the
        // stride rather than the width.
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; ok && y < kSize; ++y) {
            // ARGB32 pixels are native-endian 32-bit words, so reading them as uint32_t gives
            // alpha in the top byte as paletteIndex expects.
            const auto* px = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < kSize; ++x) row[x] = static_cast<GifPixelType>(paletteIndex(px[x]));
            ok = EGifPutLine(gif, row.data(), kSize) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    // The file is closed even after a failure; both the close and every earlier step must succeed.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// Subgroups of the emoji test file the keyboard offers: faces, hearts, hands, some animals,
// fruit, sweets, drinks and a few objects. Order is the file's own.
const std::set<std::string> kEmojiSubgroups = {
    "face-smiling", "face-affection", "face-tongue", "face-hand", "face-neutral-skeptical", "face-sleepy",
    "face-unwell", "face-hat", "face-glasses", "face-concerned", "face-negative", "face-costume", "heart",
    "hand-fingers-open", "hand-fingers-partial", "hand-single-finger", "hand-fingers-closed", "hands",
    "animal-mammal", "food-fruit", "food-sweet", "drink", "phone", "computer", "mail", "writing",
};

// UTF-8 encoding in 1 to 4 bytes by code point range, e.g. 0x1F600 gives F0 9F 98 80.
void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The emoji of the chosen subgroups, in file order; empty when the file cannot be read.
// A line reads "1F600 200D ... ; fully-qualified # ...".
std::vector<std::string> readEmoji(const std::string& path) {
    // An unreadable file makes the first getline fail, so the result is empty.
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line, subgroup;
    const std::string kSubgroup = "# subgroup: ";
    while (std::getline(in, line)) {
        // A line starting with "# subgroup: " switches the current subgroup for all following
        // lines until the next such header.
        if (line.rfind(kSubgroup, 0) == 0) {
            subgroup = line.substr(kSubgroup.size());
            continue;
        }
        // Group headers, other comments, blank lines and lines from subgroups not in
        // kEmojiSubgroups are all skipped.
        if (line.empty() || line[0] == '#' || !kEmojiSubgroups.count(subgroup)) continue;
        const size_t semi = line.find(';');
        if (semi == std::string::npos) continue;
        const size_t hash = line.find('#', semi);
        // status is the text between ';' and the trailing '#', or to the end if there is no '#'.
        const std::string status = line.substr(semi + 1, hash == std::string::npos ? std::string::npos : hash - semi - 1);
        // This matches only "fully-qualified"; "minimally-qualified", "unqualified" and
        // "component" lines do not contain it.
        if (status.find("fully-qualified") == std::string::npos) continue;
        std::string text;
        bool skinTone = false, ok = true;
        size_t pos = 0;
        // The code points are the space-separated hex tokens before ';'.
        const std::string codes = line.substr(0, semi);
        while (pos < codes.size()) {
            while (pos < codes.size() && codes[pos] == ' ') ++pos;
            if (pos >= codes.size()) break;
            size_t end = pos;
            while (end < codes.size() && codes[end] != ' ') ++end;
            char* stop = nullptr;
            const std::string hex = codes.substr(pos, end - pos);
            // stop must land on the token's end, so a token with any non-hex character marks the
            // line bad.
            const unsigned long cp = std::strtoul(hex.c_str(), &stop, 16);
            // A bad token does not stop parsing, but the whole line is dropped at the end.
            if (!stop || *stop != '\0' || cp == 0 || cp > 0x10FFFF) ok = false;
            // Any of the five skin-tone modifiers anywhere in the sequence drops the whole line.
            if (cp >= 0x1F3FB && cp <= 0x1F3FF) skinTone = true;
            appendUtf8(text, static_cast<unsigned>(cp));
            pos = end;
        }
        // Duplicates are not removed; each qualifying line adds one entry in file order.
        if (ok && !skinTone && !text.empty()) out.push_back(text);
    }
    return out;
}

// Binary mode writes the bytes unchanged; fclose runs even after a short write, and either failure
// returns false.
bool writeText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    // The output directory defaults to the bundle's resource root; the images/ folder inside it is
    // not created here, so opening a GIF there fails if it is missing.
    std::string out = fnd::Bundle::main().resourceRoot();
    std::string emojiTest = "/usr/share/unicode/emoji/emoji-test.txt";
    for (int i = 1; i < argc; ++i) {
        // An option without a following value, and any unknown argument, is ignored.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strcmp(argv[i], "--emoji-test") == 0 && i + 1 < argc) emojiTest = argv[++i];
    }
    // The emoji list first: without the source file nothing is written, so a machine
    // without unicode-data never replaces the checked-in list with an empty one.
    const std::vector<std::string> emoji = readEmoji(emojiTest);
    // Returning here writes nothing at all, not even the face images.
    if (emoji.empty()) {
        std::fprintf(stderr, "no emoji read from %s (install Debian's unicode-data)\n", emojiTest.c_str());
        return 1;
    }
    fnd::Json emojiList = fnd::Json::object();
    // Keys are the 1-based positions as strings, "1" to "N", each mapping to the emoji text.
    for (size_t i = 0; i < emoji.size(); ++i) emojiList[std::to_string(i + 1)] = emoji[i];
    fnd::Json list = fnd::Json::array();
    bool ok = true;
    for (const Face& f : kFaces) {
        std::vector<cairo_surface_t*> frames;
        // All four frames are drawn once and shared by the GIF and the PNG.
        for (int k = 0; k < kFrames; ++k) frames.push_back(drawFace(f, k));
        const std::string base = out + "/images/" + f.name;
        // The write comes before "&& ok" so that a failure on one face does not skip writing the
        // files of later faces.
        ok = writeGif(base + ".gif", frames) && ok;
        // The still image is frame 0: no bounce, no blink and no wobble.
        gfx::ImagePtr still = gfx::Image::fromSurface(frames.front());
        ok = (still && still->writePng(base + ".png")) && ok;
        // The surfaces are destroyed only after both the GIF and the PNG have been written from
        // them.
        for (auto* s : frames) cairo_surface_destroy(s);
        list.push_back(std::string("[") + f.name + "]");
    }
    // Both lists are still written when a face image failed; the exit status reports the failure.
    ok = writeText(out + "/FaceList.plist", fnd::PropertyList::write(list)) && ok;
    ok = writeText(out + "/EmojisList.plist", fnd::PropertyList::write(emojiList)) && ok;
    std::printf("%zu faces and %zu emoji written to %s\n", list.size(), emoji.size(), out.c_str());
    // Exit status 1 when any image or list write failed, 0 otherwise.
    return ok ? 0 : 1;
}
