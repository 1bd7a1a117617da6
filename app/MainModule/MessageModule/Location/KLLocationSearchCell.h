#pragma once
// One place in the location picker's list: name, address and a tick on the selected row.
// Search rows widen the labels to 16 from the right and colour the first occurrence of the
// searched text in the name and in the address with the main colour.
#include <memory>
#include <string>

#include "kits/GeoTypes.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/TableViewCell.h"

class KLLocationSearchCell : public ui::TableViewCell {
public:
    explicit KLLocationSearchCell(ui::TableViewCellStyle style = ui::TableViewCellStyle::Subtitle,
                                  const std::string& reuseIdentifier = "KLLocationSearchCell");

    void configListIsSelected(const kits::GeoPlace& place, bool isSelected);
    void configListSearchKeyIsSelected(const kits::GeoPlace& place, const std::string& searchKey, bool isSelected);

    std::shared_ptr<ui::Label> nameLabel() const { return nameLabel_.lock(); }
    std::shared_ptr<ui::Label> subNameLabel() const { return subNameLabel_.lock(); }
    std::shared_ptr<ui::ImageView> statusView() const { return statusView_.lock(); }

    // The text with the first occurrence of `key` in `color` (nothing coloured when absent).
    static gfx::AttributedString highlighted(const std::string& text, const std::string& key, const gfx::Font& font,
                                             gfx::Color base, gfx::Color color);

    void layoutSubviews() override;
    double heightForWidth(double width) override;

private:
    double labelsRight_ = 60;
    std::weak_ptr<ui::Label> nameLabel_, subNameLabel_;
    std::weak_ptr<ui::ImageView> statusView_;
};
