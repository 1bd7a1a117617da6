/*
 * Builds one about row. The constructor adds a title, the arrow and a bottom line to the content
 * view but keeps only weak handles to them, so each use locks the handle and skips a view that is
 * gone. layoutSubviews then places all three by fixed insets.
 */
#include "KLAboutItemCell.h"

#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"

KLAboutItemCell::KLAboutItemCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    auto selected = std::make_shared<ui::View>();
    selected->setBackgroundColor(UIColor::colorWithHexString("f5f7f9"));
    setSelectedBackgroundView(selected);
    auto title = std::make_shared<ui::Label>();
    title->setTextColor(UIColor::textBlackColor());
    contentView()->addSubview(title);
    titleLabel_ = title;
    auto arrow = std::make_shared<ui::ImageView>(gfx::Image::named("icon_common_cell_indicator_lightgray"));
    contentView()->addSubview(arrow);
    arrowView_ = arrow;
    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(UIColor::tableViewSeparatorColor());
    contentView()->addSubview(line);
    bottomLine_ = line;
}

// The second parameter is unnamed and unused: only the title changes.
void KLAboutItemCell::configTitleIsLast(const std::string& title, bool) {
    // The last row keeps its line like the others.
    if (auto t = titleLabel()) t->setText(title);
}

void KLAboutItemCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    // The title is 20 high at y 17, 36 from the leading edge; its width leaves 37 for the arrow's
    // margin plus 16 more, floored at zero.
    if (auto t = titleLabel()) t->setFrame({36, 17, std::max(0.0, b.width() - 36 - 37 - 16), 20});
    if (auto a = arrowView()) {
        const gfx::Size s = a->intrinsicContentSize();
        // The arrow keeps its image size, ends 37 from the trailing edge and is centred on y 27,
        // half of the 54-point row.
        a->setFrame({b.width() - 37 - s.width, 27 - s.height / 2, s.width, s.height});
    }
    // The line runs to the content's trailing edge.
    if (auto l = bottomLine()) l->setFrame({36, b.height() - 0.5, std::max(0.0, b.width() - 36), 0.5});
}
