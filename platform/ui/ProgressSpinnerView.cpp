/*
 * Draws a faint full ring with one of three things over it: a progress arc, a pie sector from the
 * top, or, when there is no progress and it is animating, a quarter-turn arc that rotates with the
 * time since startAnimating.
 */
#include "ui/ProgressSpinnerView.h"

#include <algorithm>
#include <cmath>

#include "ui/Animation.h"

namespace ui {

ProgressSpinnerView::ProgressSpinnerView(gfx::Rect frame, ProgressSpinnerStyle style) : View(frame), style_(style) {
    setUserInteractionEnabled(false);
}

void ProgressSpinnerView::setProgress(double p) {
    // Non-finite input becomes 0, which brings back the spinning arc if animating.
    progress_ = std::isfinite(p) ? std::clamp(p, 0.0, 1.0) : 0.0;
    setNeedsDisplay();
}

void ProgressSpinnerView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    spinStart_ = mediaTime();
    setNeedsDisplay();
}

void ProgressSpinnerView::stopAnimating() {
    animating_ = false;
    setNeedsDisplay();
}

void ProgressSpinnerView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    const gfx::Rect b = bounds();
    const gfx::Point c{b.x() + b.width() / 2, b.y() + b.height() / 2};
    gfx::StrokeStyle track;
    track.color = strokeColor_.withAlpha(strokeColor_.a * 0.3);
    track.width = lineWidth_;
    gfx::Path ring;
    ring.arc(c, radius_, 0, 2 * M_PI);
    canvas.strokePath(ring, track);

    const double top = -M_PI / 2;
    if (progress_ > 0) {
        if (style_ == ProgressSpinnerStyle::Pie) {
            gfx::Path sector;
            sector.moveTo(c);
            // The sector stops inside the ring's stroke width, and its radius never goes below
            // zero.
            sector.arc(c, std::max(0.0, radius_ - lineWidth_), top, top + 2 * M_PI * progress_);
            sector.close();
            canvas.fillPath(sector, strokeColor_);
        } else {
            gfx::Path arc;
            arc.arc(c, radius_, top, top + 2 * M_PI * progress_);
            gfx::StrokeStyle s;
            s.color = strokeColor_;
            s.width = lineWidth_;
            s.cap = gfx::LineCap::Round;
            canvas.strokePath(arc, s);
        }
    } else if (animating_) {
        // Elapsed seconds modulo 1 give the rotation. At 2.25 s the turn is a quarter, so the arc
        // runs from the right side to the bottom.
        const double turn = std::fmod(std::max(0.0, drawingTime() - spinStart_), 1.0) * 2 * M_PI;
        gfx::Path arc;
        arc.arc(c, radius_, top + turn, top + turn + M_PI / 2);
        gfx::StrokeStyle s;
        s.color = strokeColor_;
        s.width = lineWidth_;
        s.cap = gfx::LineCap::Round;
        canvas.strokePath(arc, s);
    }
}

}  // namespace ui
