#pragma once
// A paged category bar: a row of titles over a PageContainerView it is linked to. A tap on a
// title pages the container; a swipe of the container moves the selection when it settles
// on a page. During a swipe the two titles either side of the offset blend their colours
// (when the gradient is on) and the line indicator slides between them. The delegate hears
// every selection, by tap, by swipe or by selectItemAtIndex.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Font.h"
#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

class CategoryTitleView;
class PageContainerView;

class CategoryViewDelegate {
public:
    virtual ~CategoryViewDelegate() = default;
    virtual void categoryViewDidSelectItemAtIndex(CategoryTitleView& view, int64_t index) { (void)view; (void)index; }
};

// The line under the selected title.
struct CategoryIndicatorLine {
    gfx::Color color = gfx::Color::black();
    double width = 20;
    double height = 3;
    // Distance between the line's bottom and the bar's bottom.
    double verticalMargin = 0;
};

class CategoryTitleView : public View {
public:
    // A selected title drawn with the zoom flag on grows by this factor.
    static constexpr double kTitleZoomScale = 1.2;
    // Space around a title when titles are not spread evenly.
    static constexpr double kCellSpacing = 20;

    explicit CategoryTitleView(gfx::Rect frame = {});
    ~CategoryTitleView() override;

    const std::vector<std::string>& titles() const { return titles_; }
    void setTitles(std::vector<std::string> titles);

    gfx::Font titleFont() const { return titleFont_; }
    void setTitleFont(const gfx::Font& f) { titleFont_ = f; refresh(); }
    gfx::Font titleSelectedFont() const { return selectedFont_; }
    void setTitleSelectedFont(const gfx::Font& f) { selectedFont_ = f; refresh(); }
    gfx::Color titleColor() const { return titleColor_; }
    void setTitleColor(gfx::Color c) { titleColor_ = c; refresh(); }
    gfx::Color titleSelectedColor() const { return selectedColor_; }
    void setTitleSelectedColor(gfx::Color c) { selectedColor_ = c; refresh(); }
    bool isTitleColorGradientEnabled() const { return gradient_; }
    void setTitleColorGradientEnabled(bool on) { gradient_ = on; refresh(); }
    bool isTitleLabelZoomEnabled() const { return zoom_; }
    void setTitleLabelZoomEnabled(bool on) { zoom_ = on; refresh(); }
    // Titles share the width evenly; off, each takes its text width plus kCellSpacing.
    bool isAverageCellSpacingEnabled() const { return average_; }
    void setAverageCellSpacingEnabled(bool on) { average_ = on; setNeedsLayout(); }

    // One line indicator (none until set).
    const std::optional<CategoryIndicatorLine>& indicator() const { return indicator_; }
    void setIndicator(std::optional<CategoryIndicatorLine> line);

    // Held weakly.
    std::shared_ptr<CategoryViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CategoryViewDelegate>& d) { delegate_ = d; }

    // Held weakly. The container's scrolling drives the bar from now on.
    std::shared_ptr<PageContainerView> listContainer() const { return container_.lock(); }
    void setListContainer(const std::shared_ptr<PageContainerView>& container);

    int64_t selectedIndex() const { return selected_; }
    // The selection before any layout (no delegate call).
    void setDefaultSelectedIndex(int64_t index);
    // Selects, pages the linked container (animated) and tells the delegate.
    void selectItemAtIndex(int64_t index);

    // What the bar shows now, for tests and snapshots.
    gfx::Rect cellFrame(int64_t index) const;
    const std::shared_ptr<Label>& titleLabel(int64_t index) const { return labels_.at(static_cast<size_t>(index)); }
    // The indicator line's frame (empty without one).
    gfx::Rect indicatorFrame() const;

    void layoutSubviews() override;

private:
    void refresh();
    void containerScrolled();
    void select(int64_t index, bool pageContainer);
    // Position between pages: 1.5 is halfway from title 1 to title 2.
    double position() const;
    double cellWidth(int64_t index) const;

    std::vector<std::string> titles_;
    std::vector<std::shared_ptr<Label>> labels_;
    std::shared_ptr<View> line_;
    gfx::Font titleFont_ = gfx::Font::systemFont(15);
    gfx::Font selectedFont_ = gfx::Font::systemFont(15);
    gfx::Color titleColor_ = gfx::Color::black();
    gfx::Color selectedColor_ = gfx::Color::rgb(0xff, 0x3b, 0x30);
    bool gradient_ = false, zoom_ = false, average_ = false;
    std::optional<CategoryIndicatorLine> indicator_;
    std::weak_ptr<CategoryViewDelegate> delegate_;
    std::weak_ptr<PageContainerView> container_;
    uint64_t offsetObserver_ = 0;
    int64_t selected_ = 0;
    // Set while a tap's paging runs, so the moving offset does not re-select on its way.
    std::optional<int64_t> tapTarget_;
};

}  // namespace ui
