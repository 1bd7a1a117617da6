#pragma once
// A text row of the profile page (66 high): the title on the left, the value right-aligned
// beside the grey arrow. configCell fills it from the row kind (1 to 7) in the current
// interface language; other kinds leave it as it is.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KLUserInfoSetNameCell : public ui::TableViewCell {
public:
    static constexpr double kRowHeight = 66;
    KLUserInfoSetNameCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier);
    void configCell(uint64_t kind);
    void layoutSubviews() override;
    double heightForWidth(double) override { return kRowHeight; }

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> contentLabel() const { return contentLabel_.lock(); }
    std::shared_ptr<ui::ImageView> mAccessoryView() const { return accessory_.lock(); }

private:
    std::weak_ptr<ui::Label> titleLabel_, contentLabel_;
    std::weak_ptr<ui::ImageView> accessory_;
};
