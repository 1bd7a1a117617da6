/*
 * A footer below a scroll view's content that moves through the RefreshComponent states as the
 * content is pulled past its end. `attach` turns on vertical bounce, adds the footer and watches
 * the scroll view. Offset changes feed `pulled()` into `followPull`, and content-size changes
 * place the footer again. `beginRefreshing` grows the bottom inset by kHeight and runs the action,
 * and `endRefreshing` takes exactly that inset back. `drive::pullUpToLoadMore` scripts such a
 * pull.
 */
#include "ui/BackLoadMoreFooter.h"

#include "foundation/TextLocalizer.h"

#include <algorithm>

#include "ui/ScrollDriver.h"
#include "ui/ScrollView.h"

namespace ui {

std::shared_ptr<BackLoadMoreFooter> BackLoadMoreFooter::attach(const std::shared_ptr<ScrollView>& scrollView,
                                                               Action action) {
    auto footer = std::make_shared<BackLoadMoreFooter>(std::move(action));
    scrollView->setAlwaysBounceVertical(true);
    scrollView->addSubview(footer);
    footer->watch(scrollView);
    footer->place();
    return footer;
}

BackLoadMoreFooter::BackLoadMoreFooter(Action action) : RefreshComponent(std::move(action)) {
    label_ = addStateLabel();
    stateChanged();
}

void BackLoadMoreFooter::place() {
    auto sv = scrollView();
    if (!sv) return;
    const gfx::EdgeInsets inset = sv->contentInset();
    // The visible height leaves out the inset this footer added, so the footer does not jump while
    // refreshing. With bounds 600, top 64 and bottom 44, all 44 of it added here, visible is 536.
    const double visible = sv->bounds().height() - inset.top - (inset.bottom - insetAdded_);
    // The footer sits at the content's end, or at the bottom of the visible area for shorter
    // content, so a short list still shows it through the bounce.
    setFrame({0, std::max(sv->contentSize().height, visible), sv->bounds().width(), kHeight});
}

double BackLoadMoreFooter::pulled() const {
    auto sv = scrollView();
    if (!sv) return 0;
    const gfx::EdgeInsets inset = sv->contentInset();
    const double bottom = inset.bottom - insetAdded_;
    // The resting end ignores the added inset and is never below -top. With content 400, bottom 0,
    // bounds 600 and top 64: max(-200, -64) = -64.
    const double restingEnd = std::max(sv->contentSize().height + bottom - sv->bounds().height(), -inset.top);
    return sv->contentOffset().y - restingEnd;
}

void BackLoadMoreFooter::offsetChanged() { followPull(pulled(), kHeight); }

void BackLoadMoreFooter::contentSizeChanged() { place(); }

void BackLoadMoreFooter::beginRefreshing() {
    if (isRefreshing()) return;
    setState(RefreshState::Refreshing);
    if (auto sv = scrollView()) {
        gfx::EdgeInsets inset = sv->contentInset();
        // Records exactly what was added so that `endRefreshing` and `place` can subtract it.
        insetAdded_ = kHeight;
        inset.bottom += kHeight;
        sv->setContentInset(inset);
        // Released beyond the end: settle with the footer in view, not behind the end.
        const double end = sv->maximumContentOffset().y;
        // Only after the finger has lifted and the offset lies within kHeight of the new end: it
        // animates to that end so the footer rests in view.
        if (!sv->isTracking() && sv->contentOffset().y > end - kHeight)
            sv->setContentOffset({sv->contentOffset().x, end}, true);
    }
    runAction();
}

void BackLoadMoreFooter::endRefreshing() {
    if (!isRefreshing()) return;
    setState(RefreshState::Idle);
    auto sv = scrollView();
    if (!sv) return;
    gfx::EdgeInsets inset = sv->contentInset();
    inset.bottom -= insetAdded_;
    insetAdded_ = 0;
    sv->setContentInset(inset);
    if (!sv->isTracking()) {
        const gfx::Point max = sv->maximumContentOffset();
        // After the inset shrinks, the offset is clamped into [-top, new maximum], and it animates
        // only if that moved it.
        const double y = std::max(std::min(sv->contentOffset().y, max.y), -inset.top);
        if (y != sv->contentOffset().y) sv->setContentOffset({sv->contentOffset().x, y}, true);
    }
}

void BackLoadMoreFooter::remove() {
    // Ending first gives back the inset while the scroll view is still watched.
    endRefreshing();
    unwatch();
    removeFromSuperview();
}

void BackLoadMoreFooter::stateChanged() {
    static const char* const kTitles[] = {"上拉可以加载更多", "松开立即加载更多", "正在加载更多的数据..."};
    // The titles are indexed by the state's integer value, so their order must follow the
    // RefreshState enum.
    label_->setText(fnd::localizedText(kTitles[static_cast<int>(state())]));
}

void BackLoadMoreFooter::layoutSubviews() {
    View::layoutSubviews();
    place();
    label_->setFrame({0, 0, bounds().width(), bounds().height()});
}

}  // namespace ui

namespace ui::drive {

void pullUpToLoadMore(ScrollView& sv, double fingerPoints, bool release) {
    // Starts at the resting end, clamped to -top for content shorter than the bounds, without
    // animation.
    sv.setContentOffset({sv.contentOffset().x, std::max(sv.maximumContentOffset().y, -sv.contentInset().top)}, false);
    ScrollDrag d;
    // The finger rests for 0.1 before lifting so the release carries no glide.
    d.restBeforeLift = release ? 0.1 : 0;
    d.lift = release;
    dragScroll(sv, {0, -fingerPoints}, d);
    if (release) finishScrolling(sv);
}

}  // namespace ui::drive
