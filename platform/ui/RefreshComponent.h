#pragma once
// Pull-to-refresh on a scroll view. RefreshComponent is the common base (state, action,
// begin/end, the scroll view it watches); RefreshHeader is the normal-style header above the
// content:
//
//   idle --pull past height()--> pulling --release--> refreshing --endRefreshing--> idle
//             <--back under it--
//
// A header turns on the scroll view's vertical bounce, so a page shorter than its bounds can
// still be pulled. While refreshing, the content sits below the header (the top inset grows
// by the header's height) and the action has been called once. endRefreshing while not
// refreshing does nothing. Load-more footers build on the same base (BackLoadMoreFooter.h).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/Label.h"
#include "ui/View.h"

namespace ui {

class ScrollView;

enum class RefreshState { Idle, Pulling, Refreshing };

class RefreshComponent : public View {
public:
    using Action = std::function<void()>;
    explicit RefreshComponent(Action action) : action_(std::move(action)) {}
    ~RefreshComponent() override;

    RefreshState state() const { return state_; }
    bool isRefreshing() const { return state_ == RefreshState::Refreshing; }
    void setAction(Action action) { action_ = std::move(action); }

    virtual void beginRefreshing() = 0;
    virtual void endRefreshing() = 0;

    std::shared_ptr<ScrollView> scrollView() const { return scrollView_.lock(); }

protected:
    // Watches `sv` (its offset, its content size and its pan) until it or this goes, or
    // until unwatch().
    void watch(const std::shared_ptr<ScrollView>& sv);
    void unwatch();
    virtual void offsetChanged() {}
    virtual void contentSizeChanged() {}
    // A release while pulling far enough begins refreshing.
    virtual void panEnded();
    virtual void stateChanged() {}
    // For offsetChanged: while the finger drags and no refresh runs, Pulling once the
    // content is `pulled` points towards a refresh and that reaches `threshold`, else Idle.
    void followPull(double pulled, double threshold);
    // The state text across the component (bold 14 pt, grey, centred), added to it.
    std::shared_ptr<Label> addStateLabel();
    void setState(RefreshState s);
    void runAction() { if (action_) action_(); }

private:
    Action action_;
    RefreshState state_ = RefreshState::Idle;
    std::weak_ptr<ScrollView> scrollView_;
    uint64_t offsetObserver_ = 0;
    uint64_t sizeObserver_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class RefreshHeader : public RefreshComponent {
public:
    static constexpr double kHeight = 54;

    // A header above `scrollView`'s content, added to it; its action runs on each refresh.
    static std::shared_ptr<RefreshHeader> attach(const std::shared_ptr<ScrollView>& scrollView, Action action);
    explicit RefreshHeader(Action action);

    void beginRefreshing() override;
    void endRefreshing() override;

    // The text shown in each state.
    void setTitle(RefreshState state, const std::string& title);
    std::string title(RefreshState state) const;
    const std::shared_ptr<Label>& stateLabel() const { return label_; }

    void drawContent(gfx::Canvas& canvas, const gfx::Rect& rect) override;
    void layoutSubviews() override;

protected:
    void offsetChanged() override;
    void stateChanged() override;

private:
    // How far the content is pulled below its resting top.
    double pulled() const;
    std::shared_ptr<Label> label_;
    std::string titles_[3] = {"下拉可以刷新", "松开立即刷新", "正在刷新数据中..."};
    double insetAdded_ = 0;
};

}  // namespace ui

namespace ui::drive {
// Pulls `sv`'s content down by `fingerPoints` of finger travel and, when `release`, lets go
// (the finger rests first, so nothing glides).
void pullToRefresh(ScrollView& sv, double fingerPoints, bool release = true);
}  // namespace ui::drive
