#pragma once
// A row of the mine page's card of three: "关于我们" (top corners rounded), "隐私政策" and
// "联系我们" (bottom corners rounded), each with the grey arrow.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KLMineCell : public ui::TableViewCell {
public:
    KLMineCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    void configCell(uint64_t kind);
    void layoutSubviews() override;

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> subTitleLabel() const { return subTitleLabel_.lock(); }
    std::shared_ptr<ui::ImageView> arrowView() const { return arrowView_.lock(); }

private:
    std::weak_ptr<ui::Label> titleLabel_, subTitleLabel_;
    std::weak_ptr<ui::ImageView> arrowView_;
};
