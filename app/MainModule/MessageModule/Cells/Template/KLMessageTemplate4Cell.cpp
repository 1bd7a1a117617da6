/*
 * Builds and fills the template-4 card. The constructor chains a title and a wrapping subtitle
 * above the link row in the base container, and configMessageTypeItem binds key_1 to the title and
 * key_2 to the subtitle with line spacing 3.
 */
#include "KLMessageTemplate4Cell.h"

#include "UIColor+Theme.h"

KLMessageTemplate4Cell::KLMessageTemplate4Cell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KLBaseMessageCell(style, std::move(reuseIdentifier)) {
    setupContainerViews();
}

void KLMessageTemplate4Cell::setupContainerViews() {
    const auto& c = container();
    titleLabel_ = makeLabel(gfx::Font::systemFont(17), UIColor::textBlackColor());
    subTitleLabel_ = makeLabel(gfx::Font::systemFont(15), UIColor::textBlackColor(), 0);
    for (auto& l : {titleLabel_, subTitleLabel_}) c->addSubview(l);
    expend_ = makeExpendRow();

    pinCardTitle(titleLabel_);
    pinFullWidthBelow(subTitleLabel_, titleLabel_, 12);
    // The link row hangs below the subtitle; its height constraint is kept for bindExpendRow.
    expendHeight_ = pinExpendRow(expend_, subTitleLabel_);
}

void KLMessageTemplate4Cell::configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) {
    KLBaseMessageCell::configMessageTypeItem(item);
    if (!item) return;
    bindExpendRow(*item, expend_, *expendHeight_);
    configValuesForLabelLineSpace(templateValue(*item, "key_1"), *titleLabel_, 0);
    configValuesForLabelLineSpace(templateValue(*item, "key_2"), *subTitleLabel_, 3);
}
