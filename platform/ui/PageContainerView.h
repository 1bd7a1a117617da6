#pragma once
// A horizontally paging container of page views, one page per screen width: pages are
// asked of the delegate when they first come into view and kept afterwards; a swipe or
// selectPage moves between them, and the delegate hears every scroll and every page the
// container settles on.
#include <cstdint>
#include <map>
#include <memory>

#include "ui/ScrollView.h"

namespace ui {

class PageContainerView;

class PageContainerDelegate {
public:
    virtual ~PageContainerDelegate() = default;
    virtual int64_t numberOfPages(PageContainerView& container) = 0;
    // The view of page `index`, asked once, when the page first comes into view.
    virtual std::shared_ptr<View> pageView(PageContainerView& container, int64_t index) = 0;
    // Every scroll of the container's scroll view.
    virtual void containerDidScroll(PageContainerView& container, ScrollView& scrollView) {
        (void)container; (void)scrollView;
    }
    // The container came to rest on a page (after a swipe or an animated selection).
    virtual void didShowPage(PageContainerView& container, int64_t index) { (void)container; (void)index; }
};

class PageContainerView : public View {
public:
    explicit PageContainerView(gfx::Rect frame = {});
    ~PageContainerView() override;

    // Held weakly. Setting it reloads.
    std::shared_ptr<PageContainerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<PageContainerDelegate>& delegate);

    // The paging scroll view (its own delegate is the container).
    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }

    // Forgets the pages and asks again.
    void reloadData();
    int64_t numberOfPages() const { return pageCount_; }
    // The page under the middle of the bounds.
    int64_t currentIndex() const;
    void selectPage(int64_t index, bool animated);
    // The page's view when it has been made.
    std::shared_ptr<View> pageViewIfLoaded(int64_t index) const;

    void layoutSubviews() override;

private:
    class Relay;
    void loadVisiblePages();
    void settled();

    std::weak_ptr<PageContainerDelegate> delegate_;
    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<Relay> relay_;
    std::map<int64_t, std::shared_ptr<View>> pages_;
    int64_t pageCount_ = 0;
    bool loaded_ = false;
    double lastWidth_ = 0;
};

}  // namespace ui
