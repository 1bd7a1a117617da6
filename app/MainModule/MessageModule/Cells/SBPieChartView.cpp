/*
 * Draws a progress pie whose look is chosen by a type number; the fraction stored by
 * updateDownloadedBytes becomes a wedge at the next draw. drawContent stacks one to three shapes
 * per type, back to front, so later shapes cover earlier ones. Each shape comes from the pie
 * helper, which draws a full disc at fraction 1 and a wedge otherwise, or from the ring helper.
 */
#include "SBPieChartView.h"

#include <algorithm>
#include <cmath>

#include "graphics/Canvas.h"

SBPieChartView::SBPieChartView(gfx::Rect frame) : ui::View(frame) { setupParams(); }

void SBPieChartView::setupParams() {
    pieChartType_ = 0;
    radiusOffset_ = 3;
    progressColor_ = gfx::Color::white();
    progressBackgroundColor_ = gfx::Color::rgb(190, 223, 244);
    circleBackgroundColor_ = gfx::Color::white();
    downloadBytes_ = 0;
    setBackgroundColor(gfx::Color::clear());
}

void SBPieChartView::updateDownloadedBytes(double fraction) {
    downloadBytes_ = fraction;
    setNeedsDisplay();
}

void SBPieChartView::drawFillPieMarginColorPercentage(gfx::Canvas& canvas, const gfx::Rect& r, double margin,
                                                      gfx::Color color, double f) {
    const gfx::Point c{r.x() + r.width() / 2, r.y() + r.height() / 2};
    // The radius is half the shorter side less the margin: a 40×30 rect with margin 3 gives 15 − 3
    // = 12, and a margin as large as that half draws nothing.
    const double radius = std::min(r.width(), r.height()) / 2 - margin;
    if (radius <= 0 || f <= 0) return;
    gfx::Path path;
    // A fraction at or above 1 draws a whole disc instead of an arc, since a full-turn arc starts
    // and ends at the same point; f = 0.25 ends the wedge at angle 0, three o'clock.
    if (f >= 1) {
        path.addEllipse({c.x - radius, c.y - radius, 2 * radius, 2 * radius});
    } else {
        path.moveTo(c);
        path.arc(c, radius, -M_PI / 2, f * 2 * M_PI - M_PI / 2, true);
        path.close();
    }
    canvas.fillPath(path, color);
}

void SBPieChartView::drawProgressBgLineMarginColorPercentage(gfx::Canvas& canvas, const gfx::Rect& r, double,
                                                             gfx::Color color, double lineWidth) {
    gfx::Path path;
    // Inset by half a point so a 1-point stroke centred on the path stays inside the rect.
    path.addEllipse({r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1});
    gfx::StrokeStyle style;
    style.color = color;
    style.width = lineWidth;
    canvas.strokePath(path, style);
}

void SBPieChartView::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    const gfx::Rect r = bounds();
    switch (pieChartType_) {
    case 1:
        drawFillPieMarginColorPercentage(canvas, r, 0, circleBackgroundColor_, 1);
        drawFillPieMarginColorPercentage(canvas, r, 0, progressColor_, downloadBytes_);
        drawFillPieMarginColorPercentage(canvas, r, 3 * radiusOffset_, progressBackgroundColor_, 1);
        break;
    case 2:
        drawFillPieMarginColorPercentage(canvas, r, radiusOffset_, progressColor_, downloadBytes_);
        break;
    case 3:
        drawProgressBgLineMarginColorPercentage(canvas, r, 0, circleBackgroundColor_, 1);
        drawFillPieMarginColorPercentage(canvas, r, radiusOffset_, progressBackgroundColor_, 1);
        drawFillPieMarginColorPercentage(canvas, r, radiusOffset_, progressColor_, downloadBytes_);
        break;
    default:
        break;
    }
}
