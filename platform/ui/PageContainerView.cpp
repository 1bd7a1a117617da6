/*
 * Pages horizontally inside a paging ScrollView whose delegate is a Relay owned by the container.
 * The Relay turns scroll events into page loading and delegate calls. Page views are cached in
 * `pages_` by index; they are made on demand by loadVisiblePages and dropped only by reloadData.
 * Layout resizes the content and the pages and keeps the same page in view across width changes.
 * Every rest point reports currentIndex to didShowPage.
 */
#include "ui/PageContainerView.h"

#include <algorithm>
#include <cmath>

namespace ui {

// The scroll view holds its delegate weakly; the container owns this relay.
class PageContainerView::Relay : public ScrollViewDelegate {
public:
    // The owner is a raw pointer; the container's destructor nulls it, so callbacks that arrive
    // after destruction do nothing.
    explicit Relay(PageContainerView* owner) : owner(owner) {}
    void scrollViewDidScroll(ScrollView& sv) override {
        if (!owner) return;
        owner->loadVisiblePages();
        if (auto d = owner->delegate()) d->containerDidScroll(*owner, sv);
    }
    // A drag that ends without deceleration is already at rest; otherwise the report waits for
    // scrollViewDidEndDecelerating.
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override {
        if (owner && !decelerate) owner->settled();
    }
    void scrollViewDidEndDecelerating(ScrollView&) override {
        if (owner) owner->settled();
    }
    // Fires for an animated selectPage; a non-animated selectPage sends no didShowPage.
    void scrollViewDidEndScrollingAnimation(ScrollView&) override {
        if (owner) owner->settled();
    }
    PageContainerView* owner;
};

PageContainerView::PageContainerView(gfx::Rect frame) : View(frame) {
    scrollView_ = std::make_shared<ScrollView>(bounds());
    scrollView_->setPagingEnabled(true);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(false);
    scrollView_->setScrollsToTop(false);
    relay_ = std::make_shared<Relay>(this);
    scrollView_->setDelegate(relay_);
    addSubview(scrollView_);
}

PageContainerView::~PageContainerView() { relay_->owner = nullptr; }

void PageContainerView::setDelegate(const std::shared_ptr<PageContainerDelegate>& delegate) {
    delegate_ = delegate;
    reloadData();
}

void PageContainerView::reloadData() {
    // Old page views leave the scroll view before the new count is asked; a negative count becomes
    // 0.
    for (auto& [i, v] : pages_) v->removeFromSuperview();
    pages_.clear();
    auto d = delegate();
    pageCount_ = d ? std::max<int64_t>(0, d->numberOfPages(*this)) : 0;
    loaded_ = true;
    setNeedsLayout();
    // Called directly so the new pages are loaded before reloadData returns, not on the next
    // layout pass.
    layoutSubviews();
}

int64_t PageContainerView::currentIndex() const {
    double w = bounds().width();
    if (w <= 0 || pageCount_ == 0) return 0;
    // Adding half a width picks the page under the centre. Width 320, offset 500: floor(660 / 320)
    // = 2.
    double x = scrollView_->contentOffset().x + w / 2;
    return std::clamp<int64_t>(static_cast<int64_t>(std::floor(x / w)), 0, pageCount_ - 1);
}

void PageContainerView::selectPage(int64_t index, bool animated) {
    if (index < 0 || index >= pageCount_) return;
    scrollView_->setContentOffset({index * bounds().width(), 0}, animated);
    if (!animated) loadVisiblePages();
}

std::shared_ptr<View> PageContainerView::pageViewIfLoaded(int64_t index) const {
    auto it = pages_.find(index);
    return it == pages_.end() ? nullptr : it->second;
}

void PageContainerView::layoutSubviews() {
    View::layoutSubviews();
    gfx::Rect b = bounds();
    // The page shown at the old width stays shown at the new one.
    int64_t index = 0;
    // Uses the old width, so it must run before lastWidth_ is updated. Offset 640 at width 320
    // rounds to page 2; at a new width of 480 the offset becomes 960.
    if (lastWidth_ > 0 && pageCount_ > 0)
        index = std::clamp<int64_t>(static_cast<int64_t>(std::floor(scrollView_->contentOffset().x / lastWidth_ + 0.5)),
                                    0, pageCount_ - 1);
    bool resized = b.width() != lastWidth_;
    lastWidth_ = b.width();
    scrollView_->setFrame(b);
    scrollView_->setContentSize({b.width() * static_cast<double>(pageCount_), b.height()});
    for (auto& [i, v] : pages_) v->setFrame({i * b.width(), 0, b.width(), b.height()});
    if (resized && b.width() > 0) scrollView_->setContentOffset({index * b.width(), 0});
    loadVisiblePages();
}

void PageContainerView::loadVisiblePages() {
    auto d = delegate();
    double w = bounds().width();
    if (!d || w <= 0 || pageCount_ == 0) return;
    double x = scrollView_->contentOffset().x;
    // Covers every page overlapping [x, x + w). With w 320 and x 400, pages 1 to 2 load; with x
    // 640, only page 2.
    int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::floor(x / w)));
    int64_t last = std::min<int64_t>(pageCount_ - 1, static_cast<int64_t>(std::ceil((x + w) / w)) - 1);
    for (int64_t i = first; i <= last; ++i) {
        if (pages_.count(i)) continue;
        auto v = d->pageView(*this, i);
        // A null view is not stored, so that page is asked for again on the next scroll or layout.
        if (!v) continue;
        pages_[i] = v;
        v->setFrame({i * w, 0, w, bounds().height()});
        scrollView_->addSubview(v);
    }
}

void PageContainerView::settled() {
    if (auto d = delegate()) d->didShowPage(*this, currentIndex());
}

}  // namespace ui
