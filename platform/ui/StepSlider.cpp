/*
 * Implements a control whose knob snaps to evenly spaced steps, with optional labels. stepCenter
 * spreads the steps across the width less a knob radius on each side, at the height trackY leaves
 * beside the labels. Touch tracking maps x to the nearest step through stepForX and sends
 * ValueChanged only when the step changes. Labels are placed by labelFrameAt at one shared scale,
 * which labelScale finds by shrinking the font until adjacent labels clear each other. drawContent
 * draws the track, its selected part, the step dots, the labels and finally the knob.
 */
#include "ui/StepSlider.h"

#include <algorithm>
#include <cmath>

#include "graphics/TextLayout.h"

namespace ui {

StepSlider::StepSlider(gfx::Rect frame) : Control(frame) {}

void StepSlider::setNumberOfSteps(int n) {
    // At least two steps keep steps_ - 1 from being zero in stepCenter. The index is re-clamped
    // when the count shrinks.
    steps_ = std::max(2, n);
    index_ = std::clamp(index_, 0, steps_ - 1);
    setNeedsDisplay();
}

// The animated flag is ignored, and unlike moveTo no action is sent.
void StepSlider::setIndex(int i, bool) {
    index_ = std::clamp(i, 0, steps_ - 1);
    setNeedsDisplay();
}

double StepSlider::trackY() const {
    gfx::Rect b = bounds();
    // Labels take room on one side; the track sits in the middle of the rest.
    double labelH = labels_.empty() ? 0 : labelFont_.lineHeight() + labelOffset_;
    // With height 60 and a label height of 27, the track sits at 43.5 when the labels are above it
    // and at 16.5 when they are below.
    return labelsAbove_ ? b.y() + (b.height() + labelH) / 2 : b.y() + (b.height() - labelH) / 2;
}

gfx::Point StepSlider::stepCenter(int i) const {
    gfx::Rect b = bounds();
    double inset = knobRadius_;
    double w = std::max(0.0, b.width() - 2 * inset);
    // For a width of 228, a knob radius of 14 and 3 steps, the centres fall at x = 14, 114 and
    // 214.
    double x = b.x() + inset + (steps_ > 1 ? w * i / (steps_ - 1) : 0);
    return {x, trackY()};
}

gfx::Font StepSlider::labelFontAt(double scale) const {
    return scale == 1 ? labelFont_ : labelFont_.withSize(labelFont_.size() * scale);
}

gfx::Rect StepSlider::labelFrameAt(int i, double scale) const {
    if (i < 0 || i >= steps_ || i >= static_cast<int>(labels_.size())) return {};
    gfx::TextAttributes a;
    a.font = labelFontAt(scale);
    gfx::TextLayout layout(gfx::AttributedString(labels_[static_cast<size_t>(i)], a));
    const gfx::Size s = layout.size();
    const gfx::Point c = stepCenter(i);
    const gfx::Rect b = bounds();
    // Centred on the step, but never further past either end of the slider than allowed.
    const double x = std::max(b.x() - labelOverhang_, std::min(c.x - s.width / 2, b.maxX() + labelOverhang_ - s.width));
    // Above the track, the label's bottom sits at c.y - knobRadius/2 - labelOffset. Below it, the
    // top sits labelOffset under the track line.
    const double y = labelsAbove_ ? c.y - knobRadius_ - labelOffset_ - s.height + knobRadius_ / 2 : c.y + labelOffset_;
    return {x, y, s.width, s.height};
}

double StepSlider::labelScale() const {
    // Neighbours keep this much between them.
    constexpr double kGap = 4, kMinScale = 0.5, kStep = 0.05;
    const int n = std::min(steps_, static_cast<int>(labels_.size()));
    // Tries scales 1, 0.95, 0.9 and so on down toward 0.5, laying out each label twice per pass.
    // If no scale clears, 0.5 is returned.
    for (double scale = 1; scale > kMinScale; scale -= kStep) {
        bool clear = true;
        for (int i = 1; i < n && clear; ++i)
            clear = labelFrameAt(i - 1, scale).maxX() + kGap <= labelFrameAt(i, scale).x();
        if (clear) return scale;
    }
    return kMinScale;
}

gfx::Rect StepSlider::labelFrame(int i) const { return labelFrameAt(i, labelScale()); }

int StepSlider::stepForX(double x) const {
    int best = 0;
    double d = 1e18;
    for (int i = 0; i < steps_; ++i) {
        double e = std::fabs(stepCenter(i).x - x);
        // The strict < keeps the lower step when x lies exactly between two steps.
        if (e < d) { d = e; best = i; }
    }
    return best;
}

void StepSlider::moveTo(double x) {
    int i = stepForX(x);
    // A drag that stays within one step sends nothing and causes no redraw.
    if (i == index_) return;
    index_ = i;
    setNeedsDisplay();
    sendActionsForControlEvents(ValueChanged);
}

bool StepSlider::beginTracking(const Touch& touch, const Event&) {
    moveTo(touch.locationInView(this).x);
    return true;
}

bool StepSlider::continueTracking(const Touch& touch, const Event&) {
    moveTo(touch.locationInView(this).x);
    return true;
}

void StepSlider::endTracking(const Touch* touch, const Event*) {
    // With a null touch the knob keeps its current step.
    if (touch) moveTo(touch->locationInView(this).x);
}

void StepSlider::drawContent(gfx::Canvas& canvas, const gfx::Rect&) {
    gfx::Point first = stepCenter(0), last = stepCenter(steps_ - 1), cur = stepCenter(index_);
    // The selected part is drawn over the full track, from the first step to the current one.
    canvas.fillRect({first.x, first.y - trackHeight_ / 2, last.x - first.x, trackHeight_}, trackColor_);
    canvas.fillRect({first.x, first.y - trackHeight_ / 2, cur.x - first.x, trackHeight_}, tint_);
    for (int i = 0; i < steps_; ++i) {
        gfx::Point c = stepCenter(i);
        canvas.fillEllipse({c.x - dotRadius_, c.y - dotRadius_, 2 * dotRadius_, 2 * dotRadius_},
                           i <= index_ ? tint_ : trackColor_);
    }
    // The scale is computed once per drawing, so all labels share one font size.
    const double scale = labelScale();
    for (int i = 0; i < steps_ && i < static_cast<int>(labels_.size()); ++i) {
        gfx::TextAttributes a;
        a.font = labelFontAt(scale);
        a.foregroundColor = labelColor_;
        gfx::TextLayout layout(gfx::AttributedString(labels_[static_cast<size_t>(i)], a));
        canvas.drawTextLayout(layout, labelFrameAt(i, scale).origin);
    }
    gfx::Rect knob{cur.x - knobRadius_, cur.y - knobRadius_, 2 * knobRadius_, 2 * knobRadius_};
    // The knob is drawn last, over the track, dots and labels; an image is fitted to the knob's
    // square.
    if (knobImage_) {
        canvas.drawImage(*knobImage_, knob);
    } else {
        canvas.fillEllipse(knob, knobColor_);
    }
}

}  // namespace ui
