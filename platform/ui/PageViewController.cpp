/*
 * Shows one page at a time in a paging scroll view, with the data source's pages before and after
 * it laid out in the slots beside it so a horizontal drag can turn to them. A Relay receives the
 * scroll view's delegate calls. It forwards drag movement to dragMoved, which picks a pending page
 * and begins its appearance, and the end of a drag to settled, which completes or reverses the
 * turn from where the offset came to rest. askNeighbours refreshes before_ and after_ around
 * current_ and lays the pages out again. layoutPages sizes the content to the pages present and
 * places them. setViewControllers replaces the current page directly and abandons any pending
 * turn.
 */
#include "ui/PageViewController.h"

#include <cmath>

#include "foundation/RunLoop.h"
#include "ui/Animation.h"

namespace ui {

namespace {
// How far the content must move before a drag counts as a turn toward a side.
constexpr double kTurnThreshold = 0.5;
}  // namespace

// Kept as its own shared object so the scroll view can hold a delegate without holding the
// controller; owner_ is the only link back and is nulled when the controller goes.
class PageViewController::Relay : public ScrollViewDelegate {
public:
    explicit Relay(PageViewController* owner) : owner_(owner) {}
    void scrollViewDidScroll(ScrollView& s) override {
        // Offset changes that layoutPages makes itself (laying_ set), or that the finger is not
        // driving, are ignored, so setting the content size or offset never starts a turn.
        if (owner_ && !owner_->laying_ && (s.isTracking() || s.isDragging())) owner_->dragMoved();
    }
    void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) override {
        // When deceleration follows, the settle waits for scrollViewDidEndDecelerating, so the
        // landing slot is read from the final offset.
        if (owner_ && !willDecelerate) owner_->settled();
    }
    void scrollViewDidEndDecelerating(ScrollView&) override {
        if (owner_) owner_->settled();
    }
    PageViewController* owner_;
};

PageViewController::PageViewController(PageViewControllerTransitionStyle style,
                                       PageViewControllerNavigationOrientation orientation, double interPageSpacing)
    : style_(style), orientation_(orientation), spacing_(interPageSpacing), relay_(std::make_shared<Relay>(this)) {}

PageViewController::~PageViewController() {
    // After this, a callback arriving through the relay finds owner_ null and does nothing.
    relay_->owner_ = nullptr;
    if (scroll_) scroll_->setDelegate(nullptr);
}

void PageViewController::setDataSource(const std::shared_ptr<PageViewControllerDataSource>& d) {
    dataSource_ = d;
    // Neighbours are asked only once a page is set; with no current page there is nothing to ask
    // about.
    if (current_) askNeighbours();
}

std::vector<std::shared_ptr<ViewController>> PageViewController::viewControllers() const {
    if (!current_) return {};
    return {current_};
}

std::vector<std::shared_ptr<ViewController>> PageViewController::childrenForAppearance() const {
    // Before the view loads, the page gets no appearance calls, even though setViewControllers may
    // already have made it a child.
    if (!current_ || !isViewLoaded()) return {};
    return {current_};
}

void PageViewController::loadView() {
    ViewController::loadView();
    auto v = view();
    scroll_ = std::make_shared<ScrollView>();
    scroll_->setPagingEnabled(true);
    scroll_->setShowsHorizontalScrollIndicator(false);
    scroll_->setShowsVerticalScrollIndicator(false);
    scroll_->setAlwaysBounceHorizontal(true);
    scroll_->setDelegate(relay_);
    v->addSubview(scroll_);
}

void PageViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Neighbours are asked once the pages are about to be seen, so that what the owner
    // sets between creating the container and showing it reaches them too.
    if (current_) askNeighbours();
    else layoutPages();
}

void PageViewController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    layoutPages();
}

double PageViewController::slotWidth() const {
    // One slot is a page width plus the spacing, or just the spacing with no view loaded. Example:
    // width 320 and spacing 10 give 330.
    return (isViewLoaded() ? viewIfLoaded()->bounds().width() : 0) + spacing_;
}

// The page on screen sits in slot 1 when there is a page before it, else in slot 0, so resting
// means an offset of one slot or zero.
double PageViewController::restingOffset() const { return before_ ? slotWidth() : 0; }

void PageViewController::install(const std::shared_ptr<ViewController>& page) {
    if (!page) return;
    // Both steps check first, so install can be called again on a page already in place without
    // adding it twice.
    if (page->parent().get() != this) addChild(page);
    if (scroll_ && page->view()->superview().get() != scroll_.get()) scroll_->addSubview(page->view());
}

void PageViewController::uninstall(const std::shared_ptr<ViewController>& page) {
    if (!page) return;
    if (auto v = page->viewIfLoaded(); v && v->superview().get() == scroll_.get()) v->removeFromSuperview();
    if (page->parent().get() == this) page->removeFromParent();
}

void PageViewController::askNeighbours() {
    auto ds = dataSource();
    // The old neighbours are kept so they can be removed afterwards, unless they are still a
    // neighbour or are now the page on screen.
    auto keepBefore = before_, keepAfter = after_;
    before_ = ds && current_ ? ds->pageViewControllerViewControllerBeforeViewController(*this, *current_) : nullptr;
    after_ = ds && current_ ? ds->pageViewControllerViewControllerAfterViewController(*this, *current_) : nullptr;
    if (keepBefore && keepBefore != before_ && keepBefore != current_) uninstall(keepBefore);
    if (keepAfter && keepAfter != after_ && keepAfter != current_) uninstall(keepAfter);
    layoutPages();
}

void PageViewController::layoutPages() {
    if (!scroll_ || !isViewLoaded()) return;
    laying_ = true;
    const gfx::Rect b = viewIfLoaded()->bounds();
    const double slot = slotWidth();
    // The scroll view is one slot wide and starts half a spacing left of the view, so a page
    // placed at index*slot + spacing/2 lands at x 0 when the offset is index*slot. Example: width
    // 320, spacing 10: frame x -5, width 330; the slot 1 page at content x 335 shows at -5 + 335 -
    // 330 = 0.
    scroll_->setFrame({-spacing_ / 2, 0, slot, b.height()});
    int slots = (before_ ? 1 : 0) + (current_ ? 1 : 0) + (after_ ? 1 : 0);
    // The content holds one slot per page present, with at least one, so paging can reach only
    // existing neighbours.
    scroll_->setContentSize({slot * std::max(1, slots), b.height()});
    auto place = [&](const std::shared_ptr<ViewController>& page, int index) {
        // Only pages whose views are already in the scroll view are positioned; a neighbour that
        // is not installed yet is skipped until dragMoved installs it.
        if (auto v = page ? page->viewIfLoaded() : nullptr; v && v->superview().get() == scroll_.get())
            v->setFrame({index * slot + spacing_ / 2, 0, b.width(), b.height()});
    };
    int index = 0;
    if (before_) place(before_, index++);
    if (current_) {
        // A page made a child before the view loaded gets its view into the scroll view here.
        if (current_->parent().get() == this) install(current_);
        place(current_, index++);
    }
    if (after_) place(after_, index);
    // The offset snaps back to the current page only when no turn is pending and no drag is under
    // way, so a layout mid-drag does not pull the content away.
    if (!pending_ && !scroll_->isDragging()) scroll_->setContentOffset({restingOffset(), 0});
    laying_ = false;
}

void PageViewController::dragMoved() {
    if (!current_) return;
    const double x = scroll_->contentOffset().x;
    const double rest = restingOffset();
    std::shared_ptr<ViewController> toward;
    bool isAfter = false;
    // Moving more than kTurnThreshold points past the resting offset picks the page on that side,
    // and only if that side has a page.
    if (x > rest + kTurnThreshold && after_) toward = after_, isAfter = true;
    else if (x < rest - kTurnThreshold && before_) toward = before_;
    // Further scroll events toward the same side return here, so the will-transition call and the
    // appearance begin happen once for each side chosen.
    if (!toward || toward == pending_) return;
    const bool onScreen = appearanceState() == AppearanceState::Appeared;
    // Switching sides sends the previously pending page a disappearance to balance the appearance
    // it had begun.
    if (pending_) {
        // The finger turned to the other side: the first turn is given up.
        if (onScreen) {
            pending_->beginAppearanceTransition(false, true);
            pending_->endAppearanceTransition();
        }
    }
    pending_ = toward;
    pendingIsAfter_ = isAfter;
    // laying_ stops scroll callbacks during install and layout from counting as drags. layoutPages
    // clears it, so it is set again around the delegate and appearance calls.
    laying_ = true;
    install(pending_);
    layoutPages();
    laying_ = true;
    if (auto d = delegate()) d->pageViewControllerWillTransitionToViewControllers(*this, {pending_});
    if (onScreen) {
        pending_->beginAppearanceTransition(true, true);
        current_->beginAppearanceTransition(false, true);
    }
    laying_ = false;
}

void PageViewController::settled() {
    if (!pending_ || !current_) return;
    const double x = scroll_->contentOffset().x;
    const double slot = slotWidth();
    // The resting offset is rounded to a slot index. Example: slot 330 with a page before, so the
    // current page is in slot 1; a forward turn resting at x 660 lands in slot 2 and completes,
    // while coming back to x 330 lands in slot 1 and does not.
    const int landed = slot > 0 ? int(std::lround(x / slot)) : 0;
    const int currentSlot = before_ ? 1 : 0;
    const bool completed = pendingIsAfter_ ? landed > currentSlot : landed < currentSlot;
    auto previous = current_;
    auto page = pending_;
    // pending_ is cleared before any callbacks, so a scroll event they cause cannot find the turn
    // still pending.
    pending_.reset();
    const bool onScreen = appearanceState() == AppearanceState::Appeared;
    if (completed) {
        if (onScreen) {
            page->endAppearanceTransition();
            previous->endAppearanceTransition();
        }
        current_ = page;
        // The neighbours are cleared so that askNeighbours fetches those of the new page.
        before_.reset();
        after_.reset();
        uninstall(previous);
        install(current_);
        askNeighbours();
    } else {
        if (onScreen) {
            // An abandoned turn reverses both appearances and ends them at once, so each page ends
            // in the state it had before the drag.
            page->beginAppearanceTransition(false, true);
            page->endAppearanceTransition();
            previous->beginAppearanceTransition(true, true);
            previous->endAppearanceTransition();
        }
        // The abandoned page leaves the scroll view and the children but stays recorded as a
        // neighbour; the next drag toward it installs it again.
        if (auto v = page->viewIfLoaded(); v && v->superview().get() == scroll_.get()) v->removeFromSuperview();
        if (page->parent().get() == this) page->removeFromParent();
        layoutPages();
    }
    if (auto d = delegate())
        d->pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(*this, true, {previous},
                                                                                         completed);
}

void PageViewController::setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers,
                                            PageViewControllerNavigationDirection direction, bool animated,
                                            std::function<void(bool finished)> completion) {
    auto page = controllers.empty() ? nullptr : controllers.front();
    // Each call bumps the generation. finish reports finished only if no later call has started
    // and the controller still exists, so a superseded call gets false.
    const uint64_t generation = ++setGeneration_;
    auto finish = [completion, generation, weak = std::weak_ptr<ViewController>(sharedAs<ViewController>())](
                      bool finished) {
        auto self = std::static_pointer_cast<PageViewController>(weak.lock());
        if (completion) completion(finished && self && self->setGeneration_ == generation);
    };
    if (!page) {
        // With no page nothing changes, and the completion is posted to the main run loop with
        // false instead of being called here.
        fnd::RunLoop::main().post([finish] { finish(false); });
        return;
    }
    auto previous = current_;
    const bool onScreen = appearanceState() == AppearanceState::Appeared;
    // A turn in progress is abandoned without animation before the new page replaces the current
    // one.
    if (pending_) {
        if (onScreen) {
            pending_->beginAppearanceTransition(false, false);
            pending_->endAppearanceTransition();
        }
        uninstall(pending_);
        pending_.reset();
    }
    if (onScreen && previous && previous != page) previous->beginAppearanceTransition(false, animated);
    current_ = page;
    if (previous && previous != page) uninstall(previous);
    // With no loaded view there is no scroll view, so the page is only made a child; layoutPages
    // installs its view later.
    if (isViewLoaded()) install(current_);
    else addChild(current_);
    if (onScreen && previous != page) current_->beginAppearanceTransition(true, animated);
    if (before_) uninstall(before_);
    if (after_) uninstall(after_);
    before_.reset();
    after_.reset();
    // Neighbours are asked only when the view is loaded; otherwise viewDidLoad asks for them.
    if (isViewLoaded()) askNeighbours();
    // Ends the appearance transitions begun above, after the slide or, when not animated, at once.
    auto end = [previous, page, onScreen](bool) {
        if (!onScreen) return;
        if (previous && previous != page) previous->endAppearanceTransition();
        page->endAppearanceTransition();
    };
    auto v = page->viewIfLoaded();
    if (animated && v && isViewLoaded()) {
        const gfx::Rect f = v->frame();
        const double dx = (direction == PageViewControllerNavigationDirection::Forward ? 1 : -1) * slotWidth();
        // The page jumps one slot toward the side it comes from without animation, then slides
        // back to its frame; forward starts one slot to the right.
        performWithoutAnimation([&] { v->setFrame(f.offset(dx, 0)); });
        animate(kSlideDuration, [&] { v->setFrame(f); }, [end, finish](bool finished) {
            end(finished);
            finish(finished);
        });
        return;
    }
    end(true);
    // Even without animation the completion is posted, so it never runs inside setViewControllers.
    fnd::RunLoop::main().post([finish] { finish(true); });
}

}  // namespace ui
