/*
 * Draws one row of the three-row card: a title at the left, a grey arrow at the right and a
 * subtitle label just left of the arrow. configCell picks the title and which corners to round
 * from a kind number. layoutSubviews positions the three views from their intrinsic sizes.
 */
#include "KLMineCell.h"

#include <cmath>

#include "KLLocalizedString.h"
#include "UIColor+Theme.h"

KLMineCell::KLMineCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    setBackgroundColor(gfx::Color::white());
    contentView()->setBackgroundColor(gfx::Color::clear());
    auto title = std::make_shared<ui::Label>();
    title->setFont(gfx::Font::systemFont(17));
    title->setTextColor(UIColor::textBlackColor());
    contentView()->addSubview(title);
    titleLabel_ = title;
    auto arrow = std::make_shared<ui::ImageView>(gfx::Image::named("icon_common_cell_indicator_lightgray"));
    contentView()->addSubview(arrow);
    arrowView_ = arrow;
    auto sub = std::make_shared<ui::Label>();
    sub->setFont(gfx::Font::systemFont(17));
    sub->setTextColor(UIColor::textBlackColor());
    contentView()->addSubview(sub);
    subTitleLabel_ = sub;
}

void KLMineCell::configCell(uint64_t kind) {
    const char* title = nullptr;
    unsigned corners = 0;
    // Kind 1 is the card's top row and kind 3 its bottom row, so only those two round corners;
    // kind 2 is the middle row.
    switch (kind) {
        case 1: title = "关于我们"; corners = ui::CornerTopLeft | ui::CornerTopRight; break;
        case 2: title = "隐私政策"; break;
        case 3: title = "联系我们"; corners = ui::CornerBottomLeft | ui::CornerBottomRight; break;
        // Any other kind leaves the cell exactly as it was.
        default: return;
    }
    if (auto t = titleLabel()) t->setText(KLLocalizedString(title));
    // Every kind hides the subtitle, so it never shows in these rows.
    if (auto s = subTitleLabel()) s->setHidden(true);
    // These settings are written for every kind, not only the rounded ones, because a reused cell
    // may still carry the corners of an earlier kind 1 or kind 3 row.
    setCornerRadius(corners ? 15 : 0);
    setMaskedCorners(corners ? corners : ui::CornerAll);
    setClipsToBounds(corners != 0);
    setNeedsLayout();
}

void KLMineCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    auto t = titleLabel();
    const double th = t ? std::ceil(t->intrinsicContentSize().height) : 0;
    if (t) t->setFrame({20, (b.height() - th) / 2, std::ceil(t->intrinsicContentSize().width), th});
    if (auto a = arrowView()) {
        const gfx::Size s = a->intrinsicContentSize();
        a->setFrame({b.width() - 20 - s.width, (b.height() - s.height) / 2, s.width, s.height});
        if (auto sub = subTitleLabel()) {
            const gfx::Size ss = sub->intrinsicContentSize();
            // The subtitle ends 8 left of the arrow: with width 335, an 8-wide arrow and a 60-wide
            // subtitle, it starts at 335 − 20 − 8 − 8 − 60 = 239.
            sub->setFrame({b.width() - 20 - s.width - 8 - ss.width, (b.height() - ss.height) / 2, ss.width, ss.height});
        }
    }
}
