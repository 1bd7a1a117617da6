#pragma once
// A small progress pie. Type 1: a disc, the done wedge, a smaller disc over its middle;
// type 2: the wedge alone; type 3: a thin outer ring, a dark disc and the wedge over it.
// The wedge grows clockwise from twelve o'clock; any other type draws nothing.
#include "ui/View.h"

class SBPieChartView : public ui::View {
public:
    explicit SBPieChartView(gfx::Rect frame = {});

    int pieChartType() const { return pieChartType_; }
    void setPieChartType(int t) { pieChartType_ = t; setNeedsDisplay(); }
    double radiusOffset() const { return radiusOffset_; }
    void setRadiusOffset(double r) { radiusOffset_ = r; setNeedsDisplay(); }
    gfx::Color progressColor() const { return progressColor_; }
    void setProgressColor(gfx::Color c) { progressColor_ = c; setNeedsDisplay(); }
    gfx::Color progressBackgroundColor() const { return progressBackgroundColor_; }
    void setProgressBackgroundColor(gfx::Color c) { progressBackgroundColor_ = c; setNeedsDisplay(); }
    gfx::Color circleBackgroundColor() const { return circleBackgroundColor_; }
    void setCircleBackgroundColor(gfx::Color c) { circleBackgroundColor_ = c; setNeedsDisplay(); }
    double downloadBytes() const { return downloadBytes_; }
    void updateDownloadedBytes(double fraction);

    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    void drawFillPieMarginColorPercentage(gfx::Canvas& canvas, const gfx::Rect& rect, double margin, gfx::Color color,
                                          double percentage);
    void drawProgressBgLineMarginColorPercentage(gfx::Canvas& canvas, const gfx::Rect& rect, double margin,
                                                 gfx::Color color, double lineWidth);

private:
    void setupParams();

    int pieChartType_ = 0;
    double radiusOffset_ = 3;
    gfx::Color progressColor_ = gfx::Color::white();
    gfx::Color progressBackgroundColor_ = gfx::Color::rgb(190, 223, 244);
    gfx::Color circleBackgroundColor_ = gfx::Color::white();
    double downloadBytes_ = 0;
};
