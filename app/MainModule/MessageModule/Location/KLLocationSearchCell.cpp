/*
 * Configures and lays out a place row. configListIsSelected shows the plain name and address;
 * configListSearchKeyIsSelected shows them through highlighted. Both set the right inset and the
 * tick before asking for layout. layoutSubviews and heightForWidth use the same sums, so the
 * measured height matches the frames.
 */
#include "KLLocationSearchCell.h"

#include <algorithm>
#include <cmath>

#include "UIColor+Theme.h"
#include "graphics/Font.h"

KLLocationSearchCell::KLLocationSearchCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    // The list lies over the map: rows are opaque white, as the platform's cells are.
    setBackgroundColor(gfx::Color::white());
    auto name = std::make_shared<ui::Label>();
    name->setFont(gfx::Font::systemFont(16));
    name->setTextColor(UIColor::textBlackColor());
    auto sub = std::make_shared<ui::Label>();
    sub->setFont(gfx::Font::systemFont(13));
    // The theme's readable grey: the light grey is 1.5:1 on the white row.
    sub->setTextColor(UIColor::textDarkGrayColor());
    sub->setNumberOfLines(0);
    auto status = std::make_shared<ui::ImageView>(gfx::Image::named("icon_common_select_status"));
    contentView()->addSubview(name);
    contentView()->addSubview(sub);
    contentView()->addSubview(status);
    // The content view owns the subviews; the cell keeps weak pointers to them.
    nameLabel_ = name;
    subNameLabel_ = sub;
    statusView_ = status;
}

void KLLocationSearchCell::configListIsSelected(const kits::GeoPlace& place, bool isSelected) {
    labelsRight_ = 60;
    // Clearing the attributed text first stops a reused search row's colouring from showing on a
    // plain row.
    nameLabel()->setAttributedText(std::nullopt);
    subNameLabel()->setAttributedText(std::nullopt);
    nameLabel()->setText(place.name);
    subNameLabel()->setText(place.address);
    statusView()->setHidden(!isSelected);
    setNeedsLayout();
}

gfx::AttributedString KLLocationSearchCell::highlighted(const std::string& text, const std::string& key,
                                                        const gfx::Font& font, gfx::Color base, gfx::Color color) {
    gfx::TextAttributes a;
    a.font = font;
    a.foregroundColor = base;
    gfx::AttributedString out(text, a);
    if (key.empty()) return out;
    // In "Café Rd" with key "Rd", find gives byte 6, and the prefix "Café " is 5 UTF-16 units, so
    // the range is {5, 2}.
    const size_t at = text.find(key);
    if (at == std::string::npos) return out;
    // Ranges count UTF-16 units, as the attributed text does.
    const size_t start = gfx::AttributedString(text.substr(0, at)).length();
    const size_t length = gfx::AttributedString(key).length();
    gfx::TextAttributes hl = a;
    hl.foregroundColor = color;
    out.setAttributes(hl, {start, length});
    return out;
}

void KLLocationSearchCell::configListSearchKeyIsSelected(const kits::GeoPlace& place, const std::string& searchKey,
                                                         bool isSelected) {
    statusView()->setHidden(!isSelected);
    labelsRight_ = 16;
    nameLabel()->setAttributedText(highlighted(place.name, searchKey, gfx::Font::systemFont(16),
                                               UIColor::textBlackColor(), UIColor::mainColor()));
    subNameLabel()->setAttributedText(highlighted(place.address, searchKey, gfx::Font::systemFont(13),
                                                  UIColor::textDarkGrayColor(), UIColor::mainColor()));
    setNeedsLayout();
}

void KLLocationSearchCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    // Labels start 16 from the left and stop labelsRight_ from the right: on a 375-wide row with
    // 60, they are 299 wide.
    const double w = std::max(0.0, b.width() - 16 - labelsRight_);
    auto name = nameLabel();
    auto sub = subNameLabel();
    const double nameH = std::ceil(name->intrinsicContentSizeForWidth(w).height);
    name->setFrame({16, 10, w, nameH});
    // The address starts 2 below the name and fills down to 10 from the bottom, but is never less
    // than 14 high.
    const double subTop = 10 + nameH + 2;
    sub->setFrame({16, subTop, w, std::max(14.0, b.height() - 10 - subTop)});
    // The 15 × 11 tick sits 16 from the right, centred vertically.
    statusView()->setFrame({b.width() - 16 - 15, (b.height() - 11) / 2, 15, 11});
}

double KLLocationSearchCell::heightForWidth(double width) {
    // Measures the labels' current text, so the row must be configured first. A 20-high name and a
    // 16-high address give 10 + 20 + 2 + 16 + 10 = 58.
    const double w = std::max(0.0, width - 16 - labelsRight_);
    const double nameH = std::ceil(nameLabel()->intrinsicContentSizeForWidth(w).height);
    const double subH = std::max(14.0, std::ceil(subNameLabel()->intrinsicContentSizeForWidth(w).height));
    return 10 + nameH + 2 + subH + 10;
}
