/*
 * Drives a pull-to-refresh header from the scroll view it watches. Offset changes call followPull,
 * which flips between Idle and Pulling while the finger drags. When the pan ends in Pulling,
 * beginRefreshing grows the top inset by the header height and runs the action. endRefreshing
 * takes back exactly that inset. A test helper at the end makes the pull gesture.
 */
#include "ui/RefreshComponent.h"

#include "foundation/TextLocalizer.h"

#include <algorithm>
#include <cmath>

#include "graphics/Canvas.h"
#include "ui/ScrollDriver.h"
#include "ui/ScrollView.h"

namespace ui {

RefreshComponent::~RefreshComponent() { unwatch(); }

void RefreshComponent::unwatch() {
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
    if (auto sv = scrollView_.lock()) {
        sv->removeObserver(offsetObserver_);
        sv->removeObserver(sizeObserver_);
    }
    scrollView_.reset();
}

void RefreshComponent::watch(const std::shared_ptr<ScrollView>& sv) {
    scrollView_ = sv;
    // The observers capture a raw this. unwatch, which the destructor calls, removes them.
    offsetObserver_ = sv->addContentOffsetObserver([this](gfx::Point, gfx::Point) { offsetChanged(); });
    sizeObserver_ = sv->addContentSizeObserver([this](gfx::Size, gfx::Size) { contentSizeChanged(); });
    std::weak_ptr<bool> alive = alive_;
    // The target can outlive this component. Once the flag is destroyed or set to false, the lock
    // fails or reads false and the callback returns.
    sv->panGestureRecognizer()->addTarget([this, alive](GestureRecognizer& r) {
        auto a = alive.lock();
        if (!a || !*a) return;
        if (r.state() == GestureState::Ended || r.state() == GestureState::Cancelled) panEnded();
    });
}

void RefreshComponent::setState(RefreshState s) {
    // Repeats are dropped, so stateChanged runs only on a real change.
    if (s == state_) return;
    state_ = s;
    stateChanged();
}

void RefreshComponent::followPull(double pulled, double threshold) {
    auto sv = scrollView();
    if (!sv || isRefreshing()) return;
    // Only a dragging finger moves the state. After release, bounce offsets leave Pulling in place
    // for panEnded. With threshold 54, a pull of 60 gives Pulling and 40 gives Idle.
    if (sv->isTracking()) setState(pulled >= threshold ? RefreshState::Pulling : RefreshState::Idle);
}

void RefreshComponent::panEnded() {
    // Runs for both Ended and Cancelled pans.
    if (state() == RefreshState::Pulling) beginRefreshing();
}

std::shared_ptr<Label> RefreshComponent::addStateLabel() {
    auto label = std::make_shared<Label>();
    label->setFont(gfx::Font::boldSystemFont(14));
    label->setTextColor(gfx::Color::rgb(90, 90, 90));
    label->setTextAlignment(gfx::TextAlignment::Center);
    addSubview(label);
    return label;
}

std::shared_ptr<RefreshHeader> RefreshHeader::attach(const std::shared_ptr<ScrollView>& scrollView, Action action) {
    auto header = std::make_shared<RefreshHeader>(std::move(action));
    scrollView->setAlwaysBounceVertical(true);
    // The origin y of -54 puts the header just above the content, so it shows only when the
    // content is pulled down.
    header->setFrame({0, -kHeight, scrollView->bounds().width(), kHeight});
    scrollView->addSubview(header);
    header->watch(scrollView);
    return header;
}

RefreshHeader::RefreshHeader(Action action) : RefreshComponent(std::move(action)) {
    label_ = addStateLabel();
    // Fills the label with the Idle title before any state change.
    stateChanged();
}

void RefreshHeader::setTitle(RefreshState state, const std::string& title) {
    // The enum value is the index: Idle 0, Pulling 1, Refreshing 2. stateChanged redraws the text
    // for the current state, whichever title changed.
    titles_[static_cast<int>(state)] = title;
    stateChanged();
}

std::string RefreshHeader::title(RefreshState state) const { return titles_[static_cast<int>(state)]; }

double RefreshHeader::pulled() const {
    auto sv = scrollView();
    if (!sv) return 0;
    // The inset this header added is subtracted, so the distance is measured from the original
    // top. For example, with inset 0 and offset -60, pulled is 60. While refreshing, with inset 54
    // and offset -54, pulled is 54, the full header.
    return -(sv->contentOffset().y + sv->contentInset().top - insetAdded_);
}

void RefreshHeader::offsetChanged() {
    // The title is looked up again as a pull starts: the language may have changed since.
    if (state() == RefreshState::Idle) label_->setText(fnd::localizedText(titles_[0]));
    followPull(pulled(), kHeight);
}

void RefreshHeader::beginRefreshing() {
    if (isRefreshing()) return;
    auto sv = scrollView();
    // The state is set first, so later offset callbacks see Refreshing and followPull ignores
    // them.
    setState(RefreshState::Refreshing);
    if (sv) {
        gfx::EdgeInsets inset = sv->contentInset();
        // The added amount is remembered so endRefreshing removes exactly it.
        insetAdded_ = kHeight;
        inset.top += kHeight;
        sv->setContentInset(inset);
        // A finger still down keeps control of the offset. Otherwise the view scrolls so the
        // header is in view. The action runs even without a scroll view.
        if (!sv->isTracking()) sv->setContentOffset({sv->contentOffset().x, -inset.top}, true);
    }
    runAction();
}

void RefreshHeader::endRefreshing() {
    if (!isRefreshing()) return;
    setState(RefreshState::Idle);
    auto sv = scrollView();
    if (!sv) return;
    gfx::EdgeInsets inset = sv->contentInset();
    // For example, an inset of 54 drops back to 0.
    inset.top -= insetAdded_;
    insetAdded_ = 0;
    sv->setContentInset(inset);
    // max keeps a content that was scrolled further down where it is. With offset -54 and a new
    // top inset of 0, the view animates to 0. An offset of 300 stays at 300.
    if (!sv->isTracking()) sv->setContentOffset({sv->contentOffset().x, std::max(sv->contentOffset().y, -inset.top)}, true);
}

void RefreshHeader::stateChanged() {
    label_->setText(fnd::localizedText(titles_[static_cast<int>(state())]));
    setNeedsDisplay();
}

void RefreshHeader::layoutSubviews() {
    View::layoutSubviews();
    // The frame follows the scroll view's width on each layout.
    if (auto sv = scrollView()) setFrame({0, -kHeight, sv->bounds().width(), kHeight});
    label_->setFrame({0, 0, bounds().width(), bounds().height()});
}

void RefreshHeader::drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) {
    // An arrow (down while idle, up once a release would refresh) or a spinner's ring.
    const gfx::Color ink = gfx::Color::rgb(90, 90, 90);
    gfx::Size text = label_->intrinsicContentSize();
    // The icon sits 24 points left of the left edge of the centred text.
    const double cx = rect.midX() - text.width / 2 - 24, cy = rect.midY();
    if (isRefreshing()) {
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            // Eight 2.5-point squares sit 45 degrees apart on a radius of 7, with alpha rising
            // from 0.3 to 0.86.
            canvas.fillRect({cx + 7 * std::cos(a) - 1, cy + 7 * std::sin(a) - 1, 2.5, 2.5}, ink.withAlpha(0.3 + 0.08 * i));
        }
        return;
    }
    // With dir 1, the narrow row of the head is at the bottom, so the arrow points down. With -1
    // it flips up.
    const double dir = state() == RefreshState::Pulling ? -1 : 1;
    canvas.fillRect({cx - 1, cy - 8, 2, 16}, ink);
    for (int i = 0; i < 6; ++i)
        canvas.fillRect({cx - i - 1.0, cy + dir * (8 - i) - 1, 2.0 * i + 2, 1.5}, ink);
}

}  // namespace ui

namespace ui::drive {

void pullToRefresh(ScrollView& sv, double fingerPoints, bool release) {
    ScrollDrag d;
    // A 0.1 s rest means the finger has no speed when it lifts. finishScrolling then waits out the
    // bounce and any inset animation.
    d.restBeforeLift = release ? 0.1 : 0;
    d.lift = release;
    dragScroll(sv, {0, fingerPoints}, d);
    if (release) finishScrolling(sv);
}

}  // namespace ui::drive
