/*
 * Draws the page control's dots itself. Each setter calls the base and then asks for a redraw, and
 * drawContent fills one circle per page, the current page in its own tint.
 */
#include "DVpagecontrol.h"

#include "graphics/Canvas.h"

// Passes the base's starting values through this class's setters so that a first redraw is
// requested.
DVpagecontrol::DVpagecontrol(gfx::Rect frame) : ui::PageControl(frame) {
    setNumberOfPages(numberOfPages());
    setCurrentPage(currentPage());
}

void DVpagecontrol::setNumberOfPages(int n) {
    ui::PageControl::setNumberOfPages(n);
    setNeedsDisplay();
}

void DVpagecontrol::setCurrentPage(int p) {
    ui::PageControl::setCurrentPage(p);
    setNeedsDisplay();
}

gfx::Rect DVpagecontrol::dotFrame(int i) const {
    const gfx::Point c = dotCenter(i);
    return {c.x - kDotSize / 2, c.y - kDotSize / 2, kDotSide, kDotSide};
}

void DVpagecontrol::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    const int pages = numberOfPages();
    // Nothing is drawn for zero pages, or for a single page when the control hides for a single
    // page.
    if (pages == 0 || (hidesForSinglePage() && pages == 1)) return;
    for (int i = 0; i < pages; ++i) {
        // A square of side 5 with corner radius 2.5 is a circle.
        canvas.fillEllipse(dotFrame(i), i == currentPage() ? currentPageIndicatorTintColor() : pageIndicatorTintColor());
    }
}
