#pragma once
// The placeholder a list or page shows when it has nothing to show: a picture, a line of
// text and, for some states, a retry button. The loading state plays its animation while
// the placeholder is attached to a superview.
//
//   type  picture                            text            button
//   0     pic_placeholder_Logo + animation   正在加载         hidden
//   1     icon_placeholder_noData            暂无数据         刷新列表 with a handler
//   2     icon_placeholder_noSearchData      无搜索结果       hidden
//   3     icon_placeholder_noMessage         暂无消息         hidden
//   4     icon_placeholder_noNet             暂无网络         重新加载, always
//   5     icon_placeholder_noConnect_data    暂无通话记录     刷新列表 with a handler
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/View.h"

enum KLPlaceholderType : int64_t {
    KLPlaceholderTypeLoading = 0,
    KLPlaceholderTypeNoData = 1,
    KLPlaceholderTypeNoSearchResult = 2,
    KLPlaceholderTypeNoMessage = 3,
    KLPlaceholderTypeNoNetwork = 4,
    KLPlaceholderTypeNoCallRecords = 5,
};

class KLPlaceholderView : public ui::View {
public:
    explicit KLPlaceholderView(gfx::Rect frame = {});

    static std::shared_ptr<KLPlaceholderView> placeholderWithTypeTitle(int64_t type, const std::string& title);
    static std::shared_ptr<KLPlaceholderView> placeholderWithTypeExpandHandle(int64_t type,
                                                                           std::function<void()> handler);
    // Handler, then type, then the title when it is not empty.
    static std::shared_ptr<KLPlaceholderView> placeholderWithTypeTitleExpandHandle(int64_t type,
                                                                                const std::string& title,
                                                                                std::function<void()> handler);

    int64_t type() const { return type_; }
    // Applies a state; a type outside 0..5 only switches the loading look off.
    void setType(int64_t type);
    const std::function<void()>& expandTapHandler() const { return expandTapHandler_; }
    void setExpandTapHandler(std::function<void()> h) { expandTapHandler_ = std::move(h); }
    void expandBtnClicked();

    const std::shared_ptr<ui::ImageView>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& expandBtn() const { return expandBtn_; }
    const std::shared_ptr<ui::ImageView>& animationView() const { return animationView_; }
    const ui::ConstraintPtr& expandTopContraint() const { return expandTopContraint_; }
    const ui::ConstraintPtr& animationTopContraint() const { return animationTopContraint_; }

    void didMoveToSuperview() override;

    // The frames of the loading animation that the bundle has, in order.
    static std::vector<gfx::ImagePtr> loadingImages();
    static constexpr double kLoadingCycleSeconds = 0.8;

private:
    void setupViews();
    int64_t type_ = -1;
    std::function<void()> expandTapHandler_;
    std::shared_ptr<ui::ImageView> indicatorView_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> expandBtn_;
    std::shared_ptr<ui::ImageView> animationView_;
    ui::ConstraintPtr expandTopContraint_;
    ui::ConstraintPtr animationTopContraint_;
};
