#pragma once
// A step slider: a track with evenly spaced steps, labels over or under the steps and a
// knob that snaps to the nearest step; changing the step sends ValueChanged. A label is
// centred on its step unless that would take it further past an end of the slider than
// the label overhang allows: then it ends there. Labels too wide to stand clear of each
// other all draw smaller, down to half.
#include <algorithm>
#include <string>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Image.h"
#include "ui/Control.h"

namespace ui {

class StepSlider : public Control {
public:
    explicit StepSlider(gfx::Rect frame = {});

    int numberOfSteps() const { return steps_; }
    void setNumberOfSteps(int n);
    int index() const { return index_; }
    // Clamped to the steps; does not send ValueChanged.
    void setIndex(int i, bool animated = false);

    double trackHeight() const { return trackHeight_; }
    void setTrackHeight(double h) { trackHeight_ = h; setNeedsDisplay(); }
    gfx::Color trackColor() const { return trackColor_; }
    void setTrackColor(gfx::Color c) { trackColor_ = c; setNeedsDisplay(); }
    gfx::Color selectedTrackColor() const { return tint_; }
    void setSelectedTrackColor(gfx::Color c) { tint_ = c; setNeedsDisplay(); }
    gfx::Color knobColor() const { return knobColor_; }
    void setKnobColor(gfx::Color c) { knobColor_ = c; setNeedsDisplay(); }
    double knobRadius() const { return knobRadius_; }
    void setKnobRadius(double r) { knobRadius_ = r; setNeedsDisplay(); }
    gfx::ImagePtr knobImage() const { return knobImage_; }
    void setKnobImage(gfx::ImagePtr i) { knobImage_ = std::move(i); setNeedsDisplay(); }
    double stepDotRadius() const { return dotRadius_; }
    void setStepDotRadius(double r) { dotRadius_ = r; setNeedsDisplay(); }
    const std::vector<std::string>& labels() const { return labels_; }
    void setLabels(std::vector<std::string> labels) { labels_ = std::move(labels); setNeedsDisplay(); }
    const gfx::Font& labelFont() const { return labelFont_; }
    void setLabelFont(const gfx::Font& f) { labelFont_ = f; setNeedsDisplay(); }
    gfx::Color labelColor() const { return labelColor_; }
    void setLabelColor(gfx::Color c) { labelColor_ = c; setNeedsDisplay(); }
    double labelOffset() const { return labelOffset_; }
    void setLabelOffset(double o) { labelOffset_ = o; setNeedsDisplay(); }
    // How far a label may reach past either end of the slider (into room its owner leaves
    // beside it); 0 keeps the labels within the bounds.
    double labelOverhang() const { return labelOverhang_; }
    void setLabelOverhang(double o) { labelOverhang_ = std::max(0.0, o); setNeedsDisplay(); }
    bool labelsAboveTrack() const { return labelsAbove_; }
    void setLabelsAboveTrack(bool a) { labelsAbove_ = a; setNeedsDisplay(); }

    // Centre of step `i`, in the bounds.
    gfx::Point stepCenter(int i) const;
    // Where label `i` is drawn, in the bounds (empty without a label), and the scale of
    // the label font all labels are drawn with.
    gfx::Rect labelFrame(int i) const;
    double labelScale() const;
    // The step nearest to `x`.
    int stepForX(double x) const;

    bool beginTracking(const Touch& touch, const Event& event) override;
    bool continueTracking(const Touch& touch, const Event& event) override;
    void endTracking(const Touch* touch, const Event* event) override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;

private:
    void moveTo(double x);
    // The frame of label `i` drawn at `scale`.
    gfx::Rect labelFrameAt(int i, double scale) const;
    gfx::Font labelFontAt(double scale) const;
    double trackY() const;
    int steps_ = 2, index_ = 0;
    double trackHeight_ = 2;
    gfx::Color trackColor_ = gfx::Color::rgb(229, 229, 229);
    gfx::Color tint_ = gfx::Color::rgb(229, 229, 229);
    gfx::Color knobColor_ = gfx::Color::white();
    double knobRadius_ = 14, dotRadius_ = 3;
    gfx::ImagePtr knobImage_;
    std::vector<std::string> labels_;
    gfx::Font labelFont_ = gfx::Font::systemFont(14);
    gfx::Color labelColor_ = gfx::Color::black();
    double labelOffset_ = 10;
    double labelOverhang_ = 0;
    bool labelsAbove_ = true;
};

}  // namespace ui
