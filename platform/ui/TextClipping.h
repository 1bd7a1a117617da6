#pragma once
// Finds texts that a person looking at the screen would see cut, from the view tree alone
// (the layout knows where each text goes and what lies over it):
//   - a label that shows fewer lines than its text needs within its line count (its frame
//     is too short: lines are dropped and the last one ends in "…");
//   - a text drawn past what is visible of it: the screen's edges, or an ancestor that clips
//     its subviews. Texts in a scroll view that scrolls do not count here (the user scrolls
//     or swipes to them);
//   - a text partly under an opaque view drawn after it in the same window (a view with an
//     opaque background, not one of the text's own ancestors; a window over it, such as an
//     alert, is a layer the user dismisses, and so is what lies under a translucent dimming
//     view over the whole text). A text wholly under one is hidden on purpose
//     (a page over a page) and does not count, nor does a text in a scroll view that
//     scrolls (the user scrolls it clear).
// A single line cut at its end with "…" is the label's own truncation and does not count.
// Main thread only: reads the views as they are now (lay out first).
#include <memory>
#include <string>
#include <vector>

#include "graphics/Geometry.h"

namespace ui {

class View;
class Window;

struct CutText {
    std::string text;      // the label's text
    std::string problem;   // what is wrong, in words
    gfx::Rect onScreen;    // where the text is drawn, in screen points
};

// In the visible windows, back to front.
std::vector<CutText> findCutTexts(const std::vector<std::shared_ptr<Window>>& windows);
// In one view tree, its root placed at `origin` on the screen, in a screen of `screen`.
std::vector<CutText> findCutTexts(const View& root, gfx::Point origin, gfx::Rect screen);

}  // namespace ui
