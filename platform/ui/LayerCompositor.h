#pragma once
// The screen as the phone's compositor makes it: the content a view draws is kept as a
// picture of its own, made again only when the view says it changed (setNeedsDisplay) or
// its bounds change, and each frame lays the kept pictures down again with their
// positions, transforms, clips and opacity. Scrolling a list moves kept pictures; a label
// that changed is the only text laid out again. Views that cannot say when their drawing
// changes (View::keepsDrawnContent false), content under a running animation and content
// under a rotation or a scale other than the frame's are drawn every frame, as before.
// Backgrounds, borders and the window's status bar and keyboard are drawn every frame too
// (fills, cheap beside text and scaled pictures).
//
// Main thread only. gfx::snapshotScreenImage stays the exact, uncached rendering; the two
// agree pixel for pixel, but for a rounding step where a view's glyphs overlap each other
// (a text's shadow), which the picture composes on transparency first.
#include <cmath>
#include <cstddef>
#include <memory>

#include "graphics/Geometry.h"

namespace gfx {
class Canvas;
class Surface;
}  // namespace gfx

namespace ui {

class View;

class LayerCompositor {
public:
    LayerCompositor();
    ~LayerCompositor();
    LayerCompositor(const LayerCompositor&) = delete;
    LayerCompositor& operator=(const LayerCompositor&) = delete;

    // Every visible window, back to front, into the compositor's own frame (kept and
    // drawn over on the next call). `time` NaN: now; `scale` 0: the screen's.
    const gfx::Surface& composeScreen(double time = NAN, double scale = 0);

    // Pictures made (again) during the last frame, and pictures kept now.
    size_t picturesMadeLastFrame() const;
    size_t picturesKept() const;

    // Rendering's hook: lays down `view`'s content from its kept picture (making it first
    // when needed) while a compositor composes; false when it must be drawn directly.
    static bool paintKeptContent(const View& view, gfx::Canvas& canvas, const gfx::Rect& bounds, double time);

    struct Impl;  // the kept pictures (LayerCompositor.cpp)

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
