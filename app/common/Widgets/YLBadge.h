#pragma once
// A small badge: a filled rounded shape with an optional border and a centred text. It
// sizes itself to its text (at least 14 x 14 with text), caps long numbers (99+ with the
// default maxDigit 2) and places itself at one of nine positions relative to its
// superview or to a given rectangle. Before its first layout pass it keeps whatever frame
// is set; from then on every text, alignment, offset, width limit or rectangle change
// moves and resizes it at once.
//
//   alignment 0: top-left corner 8 left of the reference's right edge, 3 above its top
//   1..8: top left, top centre, top right, middle left, middle right, bottom left, bottom
//         centre, bottom right, centred on that point and shifted by `offset`
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "graphics/Font.h"
#include "ui/Label.h"
#include "ui/ShapeView.h"
#include "ui/View.h"

class YLBadge : public ui::View {
public:
    YLBadge() : YLBadge(gfx::Rect{0, 0, 10, 10}) {}
    explicit YLBadge(gfx::Rect frame);

    const std::optional<std::string>& text() const { return text_; }
    // Caps an all-digit text longer than maxDigit (and any negative number) to
    // "<10^maxDigit - 1>+", shows it, then repositions.
    void setText(std::optional<std::string> text);
    gfx::Color textColor() const { return textColor_; }
    void setTextColor(gfx::Color c);
    const gfx::Font& font() const { return font_; }
    // Used for measuring; the label keeps the font it was made with.
    void setFont(const gfx::Font& f) { font_ = f; }
    // The badge's fill (the view's own background stays clear).
    std::optional<gfx::Color> backgroundColor() const { return badgeColor_; }
    void setBackgroundColor(std::optional<gfx::Color> color) override;
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    gfx::Color borderColor() const { return borderColor_; }
    void setBorderColor(gfx::Color c);
    // -1 (within 0.001): half of the current height.
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    // The radius the outline uses now.
    double effectiveCornerRadius() const;
    int64_t alignment() const { return alignment_; }
    void setAlignment(int64_t a) { alignment_ = a; adjustBadgeFrameIfNeeded(); }
    gfx::Point offset() const { return offset_; }
    void setOffset(gfx::Point o) { offset_ = o; adjustBadgeFrameIfNeeded(); }
    double maxWidth() const { return maxWidth_; }
    void setMaxWidth(double w) { maxWidth_ = w; adjustBadgeFrameIfNeeded(); }
    gfx::Rect relativeRect() const { return relativeRect_; }
    void setRelativeRect(gfx::Rect r) { relativeRect_ = r; adjustBadgeFrameIfNeeded(); }
    double maxDigit() const { return maxDigit_; }
    void setMaxDigit(double d) { maxDigit_ = d; }
    // The time an outline change takes on screen; read once, when the badge is set up (a
    // later value is kept only).
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double d) { animationDuration_ = d; }
    bool animateWhenChanged() const { return animateWhenChanged_; }
    void setAnimateWhenChanged(bool a) { animateWhenChanged_ = a; }
    bool needAjustFrame() const { return needAjustFrame_; }

    const std::shared_ptr<ui::Label>& badgeLabel() const { return badgeLabel_; }
    const std::shared_ptr<ui::ShapeView>& borderLayer() const { return borderLayer_; }
    const std::shared_ptr<ui::ShapeView>& backgroundLayer() const { return backgroundLayer_; }

    gfx::Size sizeForStringAutoPadding(const std::optional<std::string>& text, bool autoPadding) const;
    static bool isPureInt(const std::string& text);
    // The text shown for `text` with this maxDigit.
    std::string cappedText(const std::string& text) const;

    void adjustBadgeFrameIfNeeded();
    void updateShapeLayer();
    void layoutSubviews() override;

    static constexpr double kMinimumSide = 14;

private:
    void setup();
    std::shared_ptr<ui::ShapeView> borderLayer_, backgroundLayer_;
    std::optional<gfx::Color> badgeColor_;
    bool animateWhenChanged_ = true;
    bool needAjustFrame_ = false;
    double cornerRadius_ = -1;
    std::optional<std::string> text_;
    gfx::Color textColor_ = gfx::Color::white();
    gfx::Font font_ = gfx::Font::systemFont(10);
    int64_t alignment_ = 0;
    double animationDuration_ = 0.2;
    double maxWidth_ = std::numeric_limits<double>::max();
    double maxDigit_ = 2;
    double borderWidth_ = 0;
    gfx::Color borderColor_ = gfx::Color::white();
    std::shared_ptr<ui::Label> badgeLabel_;
    gfx::Point offset_;
    gfx::Rect relativeRect_;
};
