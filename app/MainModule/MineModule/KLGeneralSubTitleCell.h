/*
 * Declares the row cell. Its two labels are held weakly, so the accessors return null once the
 * content view has released them, while the arrow is held strongly by the cell itself.
 */
#pragma once
// A title row with an optional right-hand subtitle and the grey arrow, all centred
// vertically.
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KLGeneralSubTitleCell : public ui::TableViewCell {
public:
    KLGeneralSubTitleCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    void configTitleSubTitle(const std::string& title, const std::string& subTitle);
    void layoutSubviews() override;

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> subTitleLabel() const { return subTitleLabel_.lock(); }
    const std::shared_ptr<ui::ImageView>& arrowView() const { return arrow_; }

private:
    std::weak_ptr<ui::Label> titleLabel_, subTitleLabel_;
    std::shared_ptr<ui::ImageView> arrow_;
};
