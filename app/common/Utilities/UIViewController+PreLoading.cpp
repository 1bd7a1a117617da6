/*
 * Holds the preloading flag and its observers, plus the scroll test that calls
 * didMatchPreLoadingState.
 */
#include "UIViewController+PreLoading.h"

void UIViewControllerPreLoading::setIsScrollPreloading(bool preloading) {
    // Observers are called on a copy, so one that adds or removes observers during the call
    // affects only the next change; they hear both calls even when the value stays the same.
    auto observers = observers_;
    for (auto& [id, o] : observers) o(true, isScrollPreloading_);
    isScrollPreloading_ = preloading;
    for (auto& [id, o] : observers) o(false, isScrollPreloading_);
}

uint64_t UIViewControllerPreLoading::addIsScrollPreloadingObserver(std::function<void(bool, bool)> observer) {
    uint64_t id = nextObserver_++;
    observers_[id] = std::move(observer);
    return id;
}

void UIViewControllerPreLoading::preloadingScrollViewDidScroll(const ui::ScrollView* scrollView) {
    if (!scrollView) return;
    double contentHeight = scrollView->contentSize().height;
    double visibleHeight = scrollView->bounds().height();
    // With a visible height of 600, content of 900 or less never fires; content of 1000 at offset
    // 0 leaves 400 below, which is under 450, so it fires.
    if (contentHeight <= kMinimumContentScreens * visibleHeight) return;
    double below = contentHeight - visibleHeight - scrollView->contentOffset().y;
    if (below < kRemainingScreens * visibleHeight) didMatchPreLoadingState();
}
