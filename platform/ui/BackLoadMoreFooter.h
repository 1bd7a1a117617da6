#pragma once
// The back-style load-more footer: it waits behind the end of the list and shows when the
// list is pulled beyond its end.
//
//   idle --pulled past height() beyond the end--> pulling --release--> refreshing
//             <--back under it--                            --endRefreshing--> idle
//
// While refreshing, the content's bottom inset grows by the footer's height so the footer
// stays in view, and the action has run once. beginRefreshing() runs it as if pulled (the
// list's pre-loading does that). endRefreshing while idle does nothing. remove() takes the
// footer out of the scroll view, gives back the inset it added and stops watching (the
// last page has arrived). A list shorter than its bounds is pulled through the bounce.
#include <memory>

#include "ui/RefreshComponent.h"

namespace ui {

class BackLoadMoreFooter : public RefreshComponent {
public:
    static constexpr double kHeight = 44;

    // A footer below `scrollView`'s content, added to it.
    static std::shared_ptr<BackLoadMoreFooter> attach(const std::shared_ptr<ScrollView>& scrollView, Action action);
    explicit BackLoadMoreFooter(Action action);

    void beginRefreshing() override;
    void endRefreshing() override;
    void remove();

    const std::shared_ptr<Label>& stateLabel() const { return label_; }
    void layoutSubviews() override;

protected:
    void offsetChanged() override;
    void contentSizeChanged() override;
    void stateChanged() override;

private:
    // How far the content is pulled up beyond its resting end.
    double pulled() const;
    void place();
    std::shared_ptr<Label> label_;
    double insetAdded_ = 0;
};

}  // namespace ui

namespace ui::drive {
// Scrolls `sv` to its end, then pulls the content up by `fingerPoints` of finger travel
// and, when `release`, lets go (the finger rests first, so nothing glides).
void pullUpToLoadMore(ScrollView& sv, double fingerPoints, bool release = true);
}  // namespace ui::drive
