/*
 * Converts the label-space rectangle's two opposite corners to screen points through the label;
 * with no label, returns the rectangle as is.
 */
#include "TTTAccessibilityElement.h"

#include "ui/View.h"

gfx::Rect TTTAccessibilityElement::accessibilityFrame() const {
    if (!superview) return boundingRect;
    gfx::Point a = superview->convertPointToScreen(boundingRect.origin);
    gfx::Point b = superview->convertPointToScreen({boundingRect.maxX(), boundingRect.maxY()});
    return gfx::Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}
