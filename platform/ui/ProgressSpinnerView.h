#pragma once
// A loading spinner that can show progress: a faint ring with an arc over it. While
// spinning with no progress the arc is a quarter turn going round once a second; with
// progress it fills the ring clockwise from the top, as far as the progress (0...1).
// Style, line width, radius and stroke colour are the caller's.
#include "graphics/Color.h"
#include "ui/View.h"

namespace ui {

enum class ProgressSpinnerStyle {
    Ring = 0,  // a thin ring with the arc over it
    Pie = 1,   // progress as a filled sector
};

class ProgressSpinnerView : public View {
public:
    explicit ProgressSpinnerView(gfx::Rect frame = {}, ProgressSpinnerStyle style = ProgressSpinnerStyle::Ring);

    ProgressSpinnerStyle style() const { return style_; }
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; setNeedsDisplay(); }
    double radius() const { return radius_; }
    void setRadius(double r) { radius_ = r; setNeedsDisplay(); }
    gfx::Color strokeColor() const { return strokeColor_; }
    void setStrokeColor(gfx::Color c) { strokeColor_ = c; setNeedsDisplay(); }
    // Clamped to 0...1.
    double progress() const { return progress_; }
    void setProgress(double p);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;

private:
    ProgressSpinnerStyle style_;
    double lineWidth_ = 2, radius_ = 10;
    gfx::Color strokeColor_ = gfx::Color::white();
    double progress_ = 0;
    bool animating_ = false;
    double spinStart_ = 0;
};

}  // namespace ui
