#pragma once
// Views that draw a shape or a gradient over their bounds (the stand-ins for shape and
// gradient layers). A shape view used as another view's mask masks by what it paints.
#include <optional>
#include <typeinfo>
#include <vector>

#include "graphics/Canvas.h"
#include "ui/ImageView.h"
#include "ui/View.h"

namespace ui {

class ShapeView : public View {
public:
    explicit ShapeView(gfx::Rect frame = {});
    const gfx::Path& path() const { return path_; }
    // With a path animation duration, a change of a path already drawn on screen morphs
    // from what is shown to the new path over that time (linear; paths of another shape
    // jump at the end). Without one, or before the view was drawn in a window, at once.
    void setPath(gfx::Path p);
    double pathAnimationDuration() const { return pathAnimationDuration_; }
    void setPathAnimationDuration(double seconds) { pathAnimationDuration_ = seconds; }
    // The path shown at `mediaTime`.
    gfx::Path presentedPath(double mediaTime) const;
    std::optional<gfx::Color> fillColor() const { return fill_; }
    void setFillColor(std::optional<gfx::Color> c) { fill_ = c; setNeedsDisplay(); }
    std::optional<gfx::Color> strokeColor() const { return stroke_; }
    void setStrokeColor(std::optional<gfx::Color> c) { stroke_ = c; setNeedsDisplay(); }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w);
    // The stroked part of the path, as fractions of its length (animatable).
    double strokeStart() const { return strokeStart_; }
    void setStrokeStart(double s);
    double strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(double e);
    gfx::LineCap lineCap() const { return cap_; }
    void setLineCap(gfx::LineCap c) { cap_ = c; setNeedsDisplay(); }
    gfx::LineJoin lineJoin() const { return join_; }
    void setLineJoin(gfx::LineJoin j) { join_ = j; setNeedsDisplay(); }
    const std::vector<double>& lineDashPattern() const { return dash_; }
    void setLineDashPattern(std::vector<double> d) { dash_ = std::move(d); setNeedsDisplay(); }
    gfx::FillRule fillRule() const { return rule_; }
    void setFillRule(gfx::FillRule r) { rule_ = r; setNeedsDisplay(); }

    std::optional<AnimValue> modelValue(const std::string& keyPath) const override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    // Its setters say when the drawing changes, and a changing path runs as an animation.
    // Under its own clip, only a fill carried out to the clip's pixels or a drawing clear of
    // the clip's soft edge is kept, and a picture holds only for the clip it was drawn for.
    bool keepsDrawnContent() const override;
    // The path may reach past the bounds, its stroke past the path.
    gfx::Rect drawnContentRect() const override;

private:
    gfx::Path path_;
    gfx::Path fromPath_;  // where a path animation starts
    double pathAnimationDuration_ = 0;
    bool drawnInWindow_ = false;
    std::optional<gfx::Color> fill_ = gfx::Color::black();
    std::optional<gfx::Color> stroke_;
    double lineWidth_ = 1, strokeStart_ = 0, strokeEnd_ = 1;
    gfx::LineCap cap_ = gfx::LineCap::Butt;
    gfx::LineJoin join_ = gfx::LineJoin::Miter;
    std::vector<double> dash_;
    gfx::FillRule rule_ = gfx::FillRule::Winding;
    DrawnForClip drawnFor_;
};

class GradientView : public View {
public:
    explicit GradientView(gfx::Rect frame = {});
    const std::vector<gfx::Color>& colors() const { return colors_; }
    void setColors(std::vector<gfx::Color> c) { colors_ = std::move(c); setNeedsDisplay(); }
    // One location (0..1) per colour; empty: evenly spread.
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> l) { locations_ = std::move(l); setNeedsDisplay(); }
    // In unit coordinates of the bounds: (0,0) top left, (1,1) bottom right.
    gfx::Point startPoint() const { return start_; }
    void setStartPoint(gfx::Point p) { start_ = p; setNeedsDisplay(); }
    gfx::Point endPoint() const { return end_; }
    void setEndPoint(gfx::Point p) { end_ = p; setNeedsDisplay(); }
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
private:
    std::vector<gfx::Color> colors_;
    std::vector<double> locations_;
    gfx::Point start_{0.5, 0}, end_{0.5, 1};
};

}  // namespace ui
