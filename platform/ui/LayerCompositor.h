#pragma once
// The screen as the phone's compositor makes it: the content a view draws is kept as a
// picture of its own, made again only when the view says it changed (setNeedsDisplay) or
// its bounds change, and each frame lays the kept pictures down again with their
// positions, transforms, clips and opacity. Scrolling a list moves kept pictures; a label
// that changed is the only text laid out again. Content that changed in the frame before
// as well is drawn straight into the frame instead (a picture of it would be thrown away
// next frame), until it holds still. Views that cannot say when their drawing
// changes (View::keepsDrawnContent false), content under a running animation and content
// under a rotation or a scale other than the frame's are drawn every frame, as before.
// A frame is drawn again only where it changed (its damage): each frame first walks the
// subtrees that report a change (View::subtreeStamp later than the last frame's epoch;
// the others keep the last frame's records) and compares their views' place on screen,
// appearance, order and content serial with the last frame's; the views that differ,
// appeared or went away, the views that cannot say when they change, the status bar when
// its look changed and the keyboard make the damage, and the
// frame is drawn again clipped to it over the last one. Views wholly outside it are not
// visited, and a view's background and content wholly under an opaque view drawn later
// are not drawn at all. A scroll view that draws nothing itself and whose content moved by
// whole device pixels over one colour moves the frame's pixels inside its clip instead:
// only the strip it uncovers, what changed and what lies over it are drawn again (the
// pixels under an opaque bar across its top or bottom stay where they are).
//
// Main thread only. gfx::snapshotScreenImage stays the exact, uncached rendering; the two
// agree pixel for pixel, but for a rounding step where a view's glyphs overlap each other
// (a text's shadow), which the picture composes on transparency first.
#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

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
    // Device pixels the last frame drew again, and views whose own drawing it left out as
    // hidden under opaque views drawn later.
    int64_t pixelsDrawnLastFrame() const;
    size_t viewsHiddenLastFrame() const;
    // Views the last frame looked at again (the others reported no change and kept their
    // records from the frame before).
    size_t viewsSurveyedLastFrame() const;
    // The frame's device-pixel rectangles the last frame drew again or moved pixels in (a
    // scroll); the rest holds what the frame before left: what a host hands on to its window.
    std::vector<gfx::Rect> changedPixelsLastFrame() const;

    // Rendering's hook: lays down `view`'s content from its kept picture (making it first
    // when needed) while a compositor composes; false when it must be drawn directly.
    static bool paintKeptContent(const View& view, gfx::Canvas& canvas, const gfx::Rect& bounds, double time);
    // Rendering's hooks while a compositor composes into `canvas`: true when nothing of
    // `view` and its subviews can show in this frame's damage (it need not be visited), and
    // when its own background and content cannot (they need not be drawn).
    static bool skipsSubtree(const View& view, const gfx::Canvas& canvas);
    static bool skipsOwnDrawing(const View& view, const gfx::Canvas& canvas);
    // View's destructor (main thread): every compositor lets go of what it holds of `view`
    // at once, even in the middle of a frame, before the address can be another view's.
    static void viewDestroyed(const View* view);

    struct Impl;  // the kept pictures (LayerCompositor.cpp)

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
