/*
 * Builds and lays out a settings row: a 17-point title on the left, and on the right a 13-point
 * right-aligned grey subtitle and a grey indicator arrow. The labels are added to the content
 * view, which keeps them; configTitleSubTitle fills them in and asks for a new layout.
 */
#include "KLGeneralSubTitleCell.h"

#include <algorithm>
#include <cmath>

#include "UIColor+Theme.h"

KLGeneralSubTitleCell::KLGeneralSubTitleCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(gfx::Color::white());
    auto title = std::make_shared<ui::Label>();
    title->setFont(gfx::Font::systemFont(17));
    contentView()->addSubview(title);
    titleLabel_ = title;
    auto sub = std::make_shared<ui::Label>();
    sub->setFont(gfx::Font::systemFont(13));
    sub->setTextColor(UIColor::textDarkGrayColor());
    sub->setTextAlignment(gfx::TextAlignment::Right);
    contentView()->addSubview(sub);
    subTitleLabel_ = sub;
    arrow_ = std::make_shared<ui::ImageView>(gfx::Image::named("icon_common_cell_indicator_lightgray"));
    contentView()->addSubview(arrow_);
}

void KLGeneralSubTitleCell::configTitleSubTitle(const std::string& title, const std::string& subTitle) {
    if (auto t = titleLabel()) t->setText(title);
    if (auto s = subTitleLabel()) s->setText(subTitle);
    setNeedsLayout();
}

void KLGeneralSubTitleCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    const gfx::Size a = arrow_->intrinsicContentSize();
    // The arrow sits 16 from the right edge, and the title is capped so it leaves 2 before the
    // subtitle and 8 before the arrow. At width 375 with an 8-wide arrow, arrowX is 351, the title
    // may be up to 325 wide, and a 100-wide title leaves the subtitle the span from 118 to 343.
    const double arrowX = b.width() - 16 - a.width;
    arrow_->setFrame({arrowX, (b.height() - a.height) / 2, a.width, a.height});
    auto t = titleLabel();
    auto s = subTitleLabel();
    if (!t || !s) return;
    const gfx::Size ts = t->intrinsicContentSize();
    const double titleW = std::min(std::ceil(ts.width), std::max(0.0, arrowX - 8 - 2 - 16));
    t->setFrame({16, (b.height() - ts.height) / 2, titleW, std::ceil(ts.height)});
    const double subLeft = 16 + titleW + 2, subRight = arrowX - 8;
    const double sh = std::ceil(s->intrinsicContentSize().height);
    s->setFrame({subLeft, (b.height() - sh) / 2, std::max(0.0, subRight - subLeft), sh});
}
