#pragma once
// The conversation list's own title bar (the system bar is hidden on that page): a centred
// bold title with a stopped spinner at its left, a clear-all button beside it and, by
// navigation type, scan and search buttons at the right (0 and 2 both, 1 search only,
// other values none). Laid out by constraints; the owner decides what taps do. Main thread.
// A back button at the left, hidden unless the owner shows it: the system bar is hidden, so
// a page pushed over another has no other way back in sight.
#include <functional>
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/ProgressView.h"
#include "ui/View.h"

class KLBigTitleNavigationView : public ui::View {
public:
    using Callback = std::function<void()>;
    static std::shared_ptr<KLBigTitleNavigationView> initWithTitle(const std::string& title, uint64_t naviType);
    KLBigTitleNavigationView(std::string title, uint64_t naviType);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    uint64_t naviType() const { return naviType_; }
    bool bottomLineHide() const { return bottomLineHide_; }
    void setBottomLineHide(bool hide);
    bool showsBackButton() const;
    void setShowsBackButton(bool shows);

    void clickSearchBtn();
    void clickScanBtn();
    void clearBtnClick();
    void backBtnClick();
    // Kept for a connection-state title; the header keeps the title it was given.
    void configTitleSyncSuc(const std::string& title, bool syncSuc);
    void layoutSubviews() override;

    Callback didClickSearchBtnBlock, didClickScanBtnBlock, didClickClearBtnBlock, didClickBackBtnBlock;

    std::shared_ptr<ui::ActivityIndicatorView> indicatorView() const { return indicatorView_.lock(); }
    std::shared_ptr<ui::Label> bigTitleLabel() const { return bigTitleLabel_.lock(); }
    std::shared_ptr<ui::View> lineView() const { return lineView_.lock(); }
    std::shared_ptr<ui::Button> clearButton() const { return clearButton_.lock(); }
    std::shared_ptr<ui::Button> scanButton() const { return scanButton_.lock(); }
    std::shared_ptr<ui::Button> searchButton() const { return searchButton_.lock(); }
    std::shared_ptr<ui::Button> backButton() const { return backButton_.lock(); }

private:
    void setupViews();

    std::string title_;
    uint64_t naviType_ = 0;
    bool bottomLineHide_ = true;
    std::weak_ptr<ui::ActivityIndicatorView> indicatorView_;
    std::weak_ptr<ui::Label> bigTitleLabel_;
    std::weak_ptr<ui::View> lineView_;
    std::weak_ptr<ui::Button> clearButton_, scanButton_, searchButton_, backButton_;
    ui::ConstraintPtr titleTop_;
};
