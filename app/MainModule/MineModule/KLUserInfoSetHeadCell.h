#pragma once
// The avatar row of the profile page (90 high): "头像" on the left, the round avatar on the
// right. Its title is set once, when the cell is made.
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KLUserInfoSetHeadCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 90;
    KLUserInfoSetHeadCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    // Loads the current account's avatar.
    void configAvatarCell();
    void layoutSubviews() override;
    double heightForWidth(double) override { return kRowHeight; }

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::ImageView> avatarView() const { return avatarView_.lock(); }

private:
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::ImageView> avatarView_;
};
