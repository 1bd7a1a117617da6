#pragma once
// A container that shows one child page at a time and lets the user turn to the page
// before or after it by a horizontal drag (the scroll transition style, horizontal
// navigation). Pages come from a data source, asked for the neighbours of the page on
// screen as soon as that page is set or turned to (so neighbours exist in advance, as on
// the phone), and are never kept once they are no longer the page on screen or its
// neighbour. Pages sit `interPageSpacing` points apart.
//
// A user turn, in the platform's order:
//   drag starts toward a side that has a page -> willTransitionToViewControllers([pending]),
//     pending begins appearing and the shown page begins disappearing;
//   the drag settles -> on the pending page: the appearances end, the pending page is the
//     page on screen, didFinishAnimating(finished, [previous], completed = true);
//     back where it started (an abandoned turn): the appearances are reversed and
//     didFinishAnimating(finished, [previous], completed = false).
// setViewControllers shows a page with a direction, an optional slide animation and a
// completion(finished) on the main queue; it sends no delegate calls. Its neighbours are
// asked then when the container's view is loaded, else when it loads.
//
// Only the page on screen is a child for appearance calls; it appears and disappears with
// the container. Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "ui/ScrollView.h"
#include "ui/ViewController.h"

namespace ui {

class PageViewController;

enum class PageViewControllerTransitionStyle { PageCurl = 0, Scroll = 1 };
enum class PageViewControllerNavigationOrientation { Horizontal = 0, Vertical = 1 };
enum class PageViewControllerNavigationDirection { Forward = 0, Reverse = 1 };

class PageViewControllerDataSource {
public:
    virtual ~PageViewControllerDataSource() = default;
    virtual std::shared_ptr<ViewController> pageViewControllerViewControllerBeforeViewController(
        PageViewController& pageViewController, ViewController& viewController) = 0;
    virtual std::shared_ptr<ViewController> pageViewControllerViewControllerAfterViewController(
        PageViewController& pageViewController, ViewController& viewController) = 0;
};

class PageViewControllerDelegate {
public:
    virtual ~PageViewControllerDelegate() = default;
    virtual void pageViewControllerWillTransitionToViewControllers(
        PageViewController& pageViewController, const std::vector<std::shared_ptr<ViewController>>& pending) {
        (void)pageViewController; (void)pending;
    }
    virtual void pageViewControllerDidFinishAnimatingPreviousViewControllersTransitionCompleted(
        PageViewController& pageViewController, bool finished,
        const std::vector<std::shared_ptr<ViewController>>& previous, bool completed) {
        (void)pageViewController; (void)finished; (void)previous; (void)completed;
    }
};

class PageViewController : public ViewController {
public:
    static constexpr double kSlideDuration = 0.3;

    PageViewController(PageViewControllerTransitionStyle style, PageViewControllerNavigationOrientation orientation,
                       double interPageSpacing);
    ~PageViewController() override;

    PageViewControllerTransitionStyle transitionStyle() const { return style_; }
    PageViewControllerNavigationOrientation navigationOrientation() const { return orientation_; }
    double interPageSpacing() const { return spacing_; }

    // Both held weakly.
    std::shared_ptr<PageViewControllerDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(const std::shared_ptr<PageViewControllerDataSource>& d);
    std::shared_ptr<PageViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PageViewControllerDelegate>& d) { delegate_ = d; }

    // The page on screen (one at most).
    std::vector<std::shared_ptr<ViewController>> viewControllers() const;
    void setViewControllers(const std::vector<std::shared_ptr<ViewController>>& controllers,
                            PageViewControllerNavigationDirection direction, bool animated,
                            std::function<void(bool finished)> completion = nullptr);

    // The neighbours asked of the data source for the page on screen (tests, the gallery).
    std::shared_ptr<ViewController> pageBefore() const { return before_; }
    std::shared_ptr<ViewController> pageAfter() const { return after_; }
    // The paging scroll view the user drags.
    const std::shared_ptr<ScrollView>& scrollView() const { return scroll_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

private:
    class Relay;
    friend class Relay;
    void askNeighbours();
    void layoutPages();
    double slotWidth() const;
    double restingOffset() const;
    void dragMoved();
    void settled();
    void install(const std::shared_ptr<ViewController>& page);
    void uninstall(const std::shared_ptr<ViewController>& page);

    PageViewControllerTransitionStyle style_;
    PageViewControllerNavigationOrientation orientation_;
    double spacing_;
    std::weak_ptr<PageViewControllerDataSource> dataSource_;
    std::weak_ptr<PageViewControllerDelegate> delegate_;
    std::shared_ptr<ViewController> current_, before_, after_;
    std::shared_ptr<ViewController> pending_;
    bool pendingIsAfter_ = false;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<Relay> relay_;
    bool laying_ = false;
    uint64_t setGeneration_ = 0;
};

}  // namespace ui
