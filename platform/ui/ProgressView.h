#pragma once
// Small indicators: a progress bar (track and filled part), a page control (a row of
// dots, one per page; a tap on either side of the current dot moves one page that way and
// sends ValueChanged) and an activity indicator.
#include <optional>

#include "ui/Control.h"
#include "ui/View.h"

namespace ui {

class ProgressView : public View {
public:
    explicit ProgressView(gfx::Rect frame = {});
    double progress() const { return progress_; }
    // Clamped to 0..1; animated changes are shown over 0.25 s.
    void setProgress(double p, bool animated = false);
    gfx::Color progressTintColor() const { return progressTint_; }
    void setProgressTintColor(gfx::Color c) { progressTint_ = c; setNeedsDisplay(); }
    gfx::Color trackTintColor() const { return trackTint_; }
    void setTrackTintColor(gfx::Color c) { trackTint_ = c; setNeedsDisplay(); }
    gfx::Size sizeThatFits(gfx::Size size) const override;
    std::optional<AnimValue> modelValue(const std::string& keyPath) const override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
private:
    double progress_ = 0;
    gfx::Color progressTint_ = gfx::Color::rgb(0, 122, 255);
    gfx::Color trackTint_ = gfx::Color::rgb(229, 229, 234);
};

class PageControl : public Control {
public:
    explicit PageControl(gfx::Rect frame = {});
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    void setCurrentPage(int p);
    bool hidesForSinglePage() const { return hidesForSingle_; }
    void setHidesForSinglePage(bool h) { hidesForSingle_ = h; setNeedsDisplay(); }
    gfx::Color pageIndicatorTintColor() const { return dotColor_; }
    void setPageIndicatorTintColor(gfx::Color c) { dotColor_ = c; setNeedsDisplay(); }
    gfx::Color currentPageIndicatorTintColor() const { return currentColor_; }
    void setCurrentPageIndicatorTintColor(gfx::Color c) { currentColor_ = c; setNeedsDisplay(); }
    // Width of the dots for `n` pages, and the control's height.
    static gfx::Size sizeForNumberOfPages(int n);
    // Centre of dot `i` in the bounds.
    gfx::Point dotCenter(int i) const;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void endTracking(const Touch* touch, const Event* event) override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    static constexpr double kDotSize = 7, kDotSpacing = 9;
private:
    int pages_ = 0, current_ = 0;
    bool hidesForSingle_ = false;
    gfx::Color dotColor_ = gfx::Color::white(1, 0.3);
    gfx::Color currentColor_ = gfx::Color::white();
};

class ActivityIndicatorView : public View {
public:
    enum class Style { Medium, Large };
    explicit ActivityIndicatorView(Style style = Style::Medium);
    Style style() const { return style_; }
    gfx::Color color() const { return color_; }
    void setColor(gfx::Color c) { color_ = c; setNeedsDisplay(); }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // Hidden while stopped (the default).
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);
    // Times startAnimating really started it (a running indicator is not restarted).
    int startCount() const { return starts_; }
    gfx::Size intrinsicContentSize() const override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
private:
    Style style_;
    gfx::Color color_ = gfx::Color::white(0.4);
    bool animating_ = false, hidesWhenStopped_ = true;
    int starts_ = 0;
    double startTime_ = 0;
};

}  // namespace ui
