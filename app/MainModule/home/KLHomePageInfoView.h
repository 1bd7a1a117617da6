#pragma once
// The dashboard's header: avatar with an edit badge, nickname, the (always hidden) level
// badge and four figures (served count, duration, income, balance), filled from the current
// account by reloadData.
#include <functional>
#include <memory>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"

class KLHomePageInfoView : public ui::View {
public:
    explicit KLHomePageInfoView(gfx::Rect frame = {});

    void reloadData();

    // Each is called only when set.
    std::function<void()> editUserInfoBlock;
    std::function<void()> serviceCountBlock, serviceDurationBlock, serviceEarnBlock, balanceBlock;

    void clickUserInfoView() { if (editUserInfoBlock) editUserInfoBlock(); }
    void tapCollectView() { if (serviceCountBlock) serviceCountBlock(); }
    void tapHistoryView() { if (serviceDurationBlock) serviceDurationBlock(); }
    void tapRecommandView() { if (serviceEarnBlock) serviceEarnBlock(); }
    void tapInviteView() { if (balanceBlock) balanceBlock(); }

    std::shared_ptr<ui::ImageView> avatarView() const { return avatarView_.lock(); }
    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    std::shared_ptr<ui::Label> levelLabel() const { return levelLabel_.lock(); }
    std::shared_ptr<ui::Label> serviceCountLabel() const { return serviceCountLabel_.lock(); }
    std::shared_ptr<ui::Label> serviceDurationLabel() const { return serviceDurationLabel_.lock(); }
    std::shared_ptr<ui::Label> serviceEarnLabel() const { return serviceEarnLabel_.lock(); }
    std::shared_ptr<ui::Label> balanceLabel() const { return balanceLabel_.lock(); }
    // The four figure cells, left to right.
    const std::vector<std::weak_ptr<ui::View>>& figureCells() const { return cells_; }

    // ⌈screen width × 0.25⌉, in single precision.
    static double figureCellWidth(double screenWidth);
    // The inset of the figure values and their titles on each side of their cell.
    static constexpr double kFigureValueInset = 6;

private:
    void setupViews();
    std::weak_ptr<ui::ImageView> avatarView_;
    std::weak_ptr<ui::Label> nameLabel_, levelLabel_;
    std::weak_ptr<ui::Label> serviceCountLabel_, serviceDurationLabel_, serviceEarnLabel_, balanceLabel_;
    std::vector<std::weak_ptr<ui::View>> cells_;
};
