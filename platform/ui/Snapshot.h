#pragma once
// Pictures of views: any view tree or window rendered with Cairo into a PNG, at a given
// time on the animation clock (so running animations show their state at that time).
#include <cmath>
#include <string>
#include <vector>

#include "graphics/Canvas.h"
#include "graphics/Image.h"

namespace ui {
class View;
}

namespace gfx {

// What a rendering drew.
struct SnapshotReport {
    int textsDrawn = 0;
    // Every text drawn, in drawing order (a test reads what a screen says).
    std::vector<std::string> texts;
    // Texts drawn with a glyph no font has (each at most once per rendering).
    std::vector<std::string> missingGlyphTexts;
};

// The view's bounds as a picture, `scale` pixels per point (0: the screen's scale).
// `time` NaN: now.
ImagePtr snapshotImage(const ui::View& view, double time = NAN, double scale = 0, SnapshotReport* report = nullptr);
// Writes it as a PNG; false when the file cannot be written.
bool snapshot(const ui::View& view, const std::string& path, double time = NAN, double scale = 0,
              SnapshotReport* report = nullptr);
// Every visible window, back to front, as the screen shows them.
ImagePtr snapshotScreenImage(double time = NAN, double scale = 0, SnapshotReport* report = nullptr);
bool snapshotScreen(const std::string& path, double time = NAN, double scale = 0, SnapshotReport* report = nullptr);
// The same picture written with writePngFast, straight from the pixels drawn (no copy): for
// a screenshot wanted at once. False, with no file left, when it cannot be written.
bool snapshotScreenFast(const std::string& path, double time = NAN, double scale = 0);

}  // namespace gfx

namespace ui {
// Draws `view` (its position, transform, alpha and subviews) into a canvas whose
// coordinates are those of the view's superview.
void renderView(const View& view, gfx::Canvas& canvas, double time);
// Draws the inside of `view` in its own bounds coordinates (no position or transform).
void renderViewContents(const View& view, gfx::Canvas& canvas, double time);
class Window;
// What a window draws over its views: the keyboard (key window, keyboard up) and the status bar.
void drawWindowChrome(const Window& window, gfx::Canvas& canvas);
// Drawers of text call this so snapshots can report missing glyphs.
void noteTextDrawn(const std::string& text, bool missingGlyphs);
bool isCollectingTextReport();
}  // namespace ui
