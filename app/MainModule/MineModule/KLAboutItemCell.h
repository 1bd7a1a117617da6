#pragma once
// One row of the about page: a title, the grey arrow and a bottom line (every row has it),
// 54 points high; the selected background is a pale grey.
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KLAboutItemCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 54;
    KLAboutItemCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);

    void configTitleIsLast(const std::string& title, bool isLast);
    void layoutSubviews() override;
    double heightForWidth(double) override { return kRowHeight; }

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::ImageView> arrowView() const { return arrowView_.lock(); }
    std::shared_ptr<ui::View> bottomLine() const { return bottomLine_.lock(); }

private:
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::ImageView> arrowView_;
    std::weak_ptr<ui::View> bottomLine_;
};
