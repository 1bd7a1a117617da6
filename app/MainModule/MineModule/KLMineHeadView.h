#pragma once
// The mine page's header (188 high): the round avatar with its edit badge and the name
// below; a tap on either reports through editUserInfoBlock.
#include <functional>
#include <memory>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

class KLMineHeadView : public ui::View {
public:
    static constexpr double kHeight = 188;
    explicit KLMineHeadView(gfx::Rect frame = {});

    void reloadHeaderView();
    void clickUserInfoView();
    void layoutSubviews() override;
    gfx::Size intrinsicContentSize() const override { return {ui::kNoIntrinsicMetric, kHeight}; }

    std::function<void()> editUserInfoBlock;

    std::shared_ptr<ui::ImageView> logoView() const { return logoView_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    const std::shared_ptr<ui::View>& tapArea() const { return tapArea_; }

private:
    std::weak_ptr<ui::ImageView> logoView_;
    std::weak_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::ImageView> badge_;
    std::shared_ptr<ui::View> tapArea_;
};
