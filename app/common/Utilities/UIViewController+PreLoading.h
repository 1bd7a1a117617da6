#pragma once
// The scroll trigger of paged lists: a list controller mixes this in, calls
// preloadingScrollViewDidScroll from its scroll callback and overrides
// didMatchPreLoadingState to load its next page. It fires when the content is taller than
// 1.5 visible heights and less than 0.75 of a visible height is left below the visible
// area. The controller sets isScrollPreloading while a page loads and ignores triggers
// meanwhile; the trigger itself never reads the flag.
#include <cstdint>
#include <functional>
#include <map>

#include "ui/ScrollView.h"

inline constexpr const char* UIViewControllerIsScrollPreloadingKey = "UIViewControllerIsScrollPreloading";

class UIViewControllerPreLoading {
public:
    virtual ~UIViewControllerPreLoading() = default;

    bool isScrollPreloading() const { return isScrollPreloading_; }
    // Observers of "UIViewControllerIsScrollPreloading" hear it before (prior = true) and
    // after the change.
    void setIsScrollPreloading(bool preloading);
    // Observation of the flag; the id removes it.
    uint64_t addIsScrollPreloadingObserver(std::function<void(bool prior, bool value)> observer);
    void removeIsScrollPreloadingObserver(uint64_t id) { observers_.erase(id); }

    void preloadingScrollViewDidScroll(const ui::ScrollView* scrollView);
    virtual void didMatchPreLoadingState() {}

    static constexpr double kMinimumContentScreens = 1.5;
    static constexpr double kRemainingScreens = 0.75;

private:
    bool isScrollPreloading_ = false;
    std::map<uint64_t, std::function<void(bool, bool)>> observers_;
    uint64_t nextObserver_ = 1;
};
