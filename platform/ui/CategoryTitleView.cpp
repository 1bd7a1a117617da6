/*
 * Shows a row of category titles whose look follows the scroll position of a paged container. Each
 * label's font, zoom and colour come from its distance to the current fractional page, and an
 * optional indicator line slides between the two nearest cells. Tapping a title selects it and
 * scrolls the container there, and a swipe in the container selects the page it settles on. During
 * a tap-driven scroll, tapTarget_ holds the position at the selected index until the container
 * rests on the target page. The container is held weakly, and its offset observer is removed when
 * the container changes and on destruction.
 */
#include "ui/CategoryTitleView.h"

#include <algorithm>
#include <cmath>

#include "ui/GestureRecognizer.h"
#include "ui/PageContainerView.h"

namespace ui {

namespace {

gfx::Color blend(gfx::Color a, gfx::Color b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

}  // namespace

CategoryTitleView::CategoryTitleView(gfx::Rect frame) : View(frame) {
    line_ = std::make_shared<View>();
    line_->setHidden(true);
    line_->setUserInteractionEnabled(false);
    addSubview(line_);
    auto tap = std::make_shared<TapGestureRecognizer>();
    // Selects the first cell whose frame contains the tap point.
    tap->addTarget([this](GestureRecognizer& r) {
        gfx::Point p = r.locationInView(this);
        for (size_t i = 0; i < labels_.size(); ++i)
            if (cellFrame(static_cast<int64_t>(i)).contains(p)) return selectItemAtIndex(static_cast<int64_t>(i));
    });
    addGestureRecognizer(tap);
}

CategoryTitleView::~CategoryTitleView() {
    if (auto c = container_.lock()) c->scrollView()->removeObserver(offsetObserver_);
}

void CategoryTitleView::setTitles(std::vector<std::string> titles) {
    // The labels are rebuilt from scratch for every new list of titles.
    for (auto& l : labels_) l->removeFromSuperview();
    labels_.clear();
    titles_ = std::move(titles);
    for (const auto& t : titles_) {
        auto label = std::make_shared<Label>();
        label->setText(t);
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setUserInteractionEnabled(false);
        // Labels go below the indicator line so that the line draws over them.
        insertSubviewBelow(label, line_.get());
        labels_.push_back(label);
    }
    // Keeps the selection within the new titles; with no titles it becomes 0.
    selected_ = std::clamp<int64_t>(selected_, 0, std::max<int64_t>(0, static_cast<int64_t>(titles_.size()) - 1));
    refresh();
}

void CategoryTitleView::setIndicator(std::optional<CategoryIndicatorLine> line) {
    indicator_ = line;
    line_->setHidden(!line);
    if (line) {
        line_->setBackgroundColor(line->color);
        line_->setCornerRadius(line->height / 2);
    }
    refresh();
}

void CategoryTitleView::setListContainer(const std::shared_ptr<PageContainerView>& container) {
    if (auto old = container_.lock()) old->scrollView()->removeObserver(offsetObserver_);
    container_ = container;
    // Cleared so that no stale observer id remains when no container follows.
    offsetObserver_ = 0;
    if (!container) return;
    offsetObserver_ = container->scrollView()->addContentOffsetObserver([this](gfx::Point, gfx::Point) {
        containerScrolled();
    });
}

void CategoryTitleView::setDefaultSelectedIndex(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(titles_.size())) return;
    selected_ = index;
    refresh();
}

void CategoryTitleView::selectItemAtIndex(int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(titles_.size())) return;
    select(index, true);
}

void CategoryTitleView::select(int64_t index, bool pageContainer) {
    selected_ = index;
    if (pageContainer) {
        if (auto c = container_.lock()) {
            // The container is scrolled only when it is not already resting exactly on that page;
            // an offset that is not a whole multiple of the page width means it is between pages.
            // tapTarget_ holds the goal while the animated scroll runs.
            if (c->currentIndex() != index || std::fmod(c->scrollView()->contentOffset().x, std::max(1.0, c->bounds().width())) != 0) {
                tapTarget_ = index;
                c->selectPage(index, true);
            }
        }
    }
    refresh();
    // The delegate hears about taps and settled swipes alike.
    if (auto d = delegate()) d->categoryViewDidSelectItemAtIndex(*this, index);
}

double CategoryTitleView::position() const {
    auto c = container_.lock();
    double w = c ? c->bounds().width() : 0;
    // During a tap-driven scroll, or without a usable container, the titles show the selected
    // index instead of following the offset, so titles passed on the way do not light up.
    // Otherwise, for example, offset 562.5 over width 375 gives 1.5, clamped to 0..count−1.
    if (!c || w <= 0 || tapTarget_) return static_cast<double>(selected_);
    double n = static_cast<double>(std::max<size_t>(1, titles_.size()));
    return std::clamp(c->scrollView()->contentOffset().x / w, 0.0, n - 1);
}

void CategoryTitleView::containerScrolled() {
    auto c = container_.lock();
    double w = c ? c->bounds().width() : 0;
    if (!c || w <= 0 || titles_.empty()) return;
    double ratio = c->scrollView()->contentOffset().x / w;
    double whole = std::round(ratio);
    bool onPage = std::fabs(ratio - whole) < 1e-6;
    int64_t page = static_cast<int64_t>(whole);
    if (tapTarget_) {
        // The tap goal is released once the offset settles exactly on its page.
        if (onPage && page == *tapTarget_) tapTarget_.reset();
        refresh();
        return;
    }
    // A swipe selects the page it comes to, once.
    if (onPage && page >= 0 && page < static_cast<int64_t>(titles_.size()) && page != selected_) {
        // false keeps select from scrolling the container, which is already on that page.
        select(page, false);
        return;
    }
    refresh();
}

double CategoryTitleView::cellWidth(int64_t index) const {
    // With equal widths each cell gets an equal share of the bounds; otherwise a cell is its
    // title's width in the normal title font plus kCellSpacing.
    if (average_ || labels_.empty()) return labels_.empty() ? 0 : bounds().width() / static_cast<double>(labels_.size());
    Label probe;
    probe.setFont(titleFont_);
    probe.setText(titles_[static_cast<size_t>(index)]);
    return probe.intrinsicContentSize().width + kCellSpacing;
}

gfx::Rect CategoryTitleView::cellFrame(int64_t index) const {
    double x = 0;
    // A cell starts where the sum of all earlier cell widths ends.
    for (int64_t i = 0; i < index; ++i) x += cellWidth(i);
    return {x, 0, cellWidth(index), bounds().height()};
}

gfx::Rect CategoryTitleView::indicatorFrame() const { return indicator_ ? line_->frame() : gfx::Rect{}; }

void CategoryTitleView::layoutSubviews() {
    View::layoutSubviews();
    refresh();
}

void CategoryTitleView::refresh() {
    const double pos = position();
    for (size_t i = 0; i < labels_.size(); ++i) {
        // near is 1 at the label's own index and falls linearly to 0 one page away; at pos 1.5,
        // labels 1 and 2 each get 0.5.
        const double near = std::max(0.0, 1.0 - std::fabs(pos - static_cast<double>(i)));
        auto& l = labels_[i];
        const bool isSelected = std::fabs(pos - static_cast<double>(i)) < 0.5;
        gfx::Font f = isSelected ? selectedFont_ : titleFont_;
        // With zoom, the font grows towards kTitleZoomScale times its size as near approaches 1.
        if (zoom_) f = f.withSize(f.size() * (1 + (kTitleZoomScale - 1) * near));
        l->setFont(f);
        l->setTextColor(gradient_ ? blend(titleColor_, selectedColor_, near) : (isSelected ? selectedColor_ : titleColor_));
        l->setFrame(cellFrame(static_cast<int64_t>(i)));
    }
    if (indicator_ && !labels_.empty()) {
        const auto lo = static_cast<int64_t>(std::floor(pos));
        const auto hi = std::min<int64_t>(lo + 1, static_cast<int64_t>(labels_.size()) - 1);
        const double t = pos - static_cast<double>(lo);
        // The indicator's centre moves linearly between the centres of the cells at floor(pos) and
        // the next one; hi is clamped, so on the last page both are the same cell. The line sits
        // verticalMargin above the bottom edge.
        const double cx = cellFrame(lo).midX() + (cellFrame(hi).midX() - cellFrame(lo).midX()) * t;
        const auto& ind = *indicator_;
        line_->setFrame({cx - ind.width / 2, bounds().height() - ind.height - ind.verticalMargin, ind.width, ind.height});
    }
    setNeedsDisplay();
}

}  // namespace ui
