/*
 * Builds and fills the template-3 card. The constructor runs setupContainerViews once: it adds
 * three labels to the base card's container, chains them top to bottom ahead of the link row, and
 * keeps that row's height constraint. configMessageTypeItem then binds a notice's key_1 to key_3
 * values into the labels and passes the kept constraint to bindExpendRow.
 */
#include "KLMessageTemplate3Cell.h"

#include "UIColor+Theme.h"

KLMessageTemplate3Cell::KLMessageTemplate3Cell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KLBaseMessageCell(style, std::move(reuseIdentifier)) {
    setupContainerViews();
}

void KLMessageTemplate3Cell::setupContainerViews() {
    const auto& c = container();
    titleLabel_ = makeLabel(gfx::Font::systemFont(17), UIColor::textBlackColor());
    subTitleLabel_ = makeLabel(gfx::Font::systemFont(15), UIColor::textBlackColor(), 0);
    tipLabel_ = makeLabel(gfx::Font::systemFont(14), UIColor::textBlackColor());
    for (auto& l : {titleLabel_, subTitleLabel_, tipLabel_}) c->addSubview(l);
    expend_ = makeExpendRow();

    pinCardTitle(titleLabel_);
    pinFullWidthBelow(subTitleLabel_, titleLabel_, 15);
    pinFullWidthBelow(tipLabel_, subTitleLabel_, 15);
    expendHeight_ = pinExpendRow(expend_, tipLabel_);
}

void KLMessageTemplate3Cell::configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) {
    KLBaseMessageCell::configMessageTypeItem(item);
    // The base runs first, so a null item still reaches it; only this card's own binding is
    // skipped.
    if (!item) return;
    bindExpendRow(*item, expend_, *expendHeight_);
    configValuesForLabelLineSpace(templateValue(*item, "key_1"), *titleLabel_, 0);
    configValuesForLabelLineSpace(templateValue(*item, "key_2"), *subTitleLabel_, 3);
    configValuesForLabelLineSpace(templateValue(*item, "key_3"), *tipLabel_, 0);
}
