/*
 * Builds and fills the template-5 card. Setup stacks a title, a large amount and its type centred
 * on the container, then a full-width subtitle and the link row, each below the previous one.
 * configMessageTypeItem binds key_1 to key_4 into those four labels in that order, with no extra
 * line spacing.
 */
#include "KLMessageTemplate5Cell.h"

#include "UIColor+Theme.h"

using ui::LayoutAttribute;

KLMessageTemplate5Cell::KLMessageTemplate5Cell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KLBaseMessageCell(style, std::move(reuseIdentifier)) {
    setupContainerViews();
}

void KLMessageTemplate5Cell::setupContainerViews() {
    const auto& c = container();
    titleLabel_ = makeLabel(gfx::Font::systemFont(17), UIColor::textBlackColor());
    amountLabel_ = makeLabel(KLTemplateRegularFont(26), UIColor::textBlackColor());
    typeLabel_ = makeLabel(gfx::Font::systemFont(14), UIColor::textDarkGrayColor());
    subTitleLabel_ = makeLabel(gfx::Font::systemFont(14), UIColor::textBlackColor());
    for (auto& l : {titleLabel_, amountLabel_, typeLabel_, subTitleLabel_}) c->addSubview(l);
    expend_ = makeExpendRow();

    pinCardTitle(titleLabel_);
    ui::Layout::make(amountLabel_, [&](ui::ConstraintMaker& m) {
        m.centerX().equalTo(c, LayoutAttribute::CenterX);
        m.top().equalTo(titleLabel_, LayoutAttribute::Bottom).offset(14);
        // Held at high priority rather than required, so this height can give way when the chain's
        // other constraints disagree with it.
        m.height().equalTo(29).priorityHigh();
    });
    ui::Layout::make(typeLabel_, [&](ui::ConstraintMaker& m) {
        m.centerX().equalTo(c, LayoutAttribute::CenterX);
        m.top().equalTo(amountLabel_, LayoutAttribute::Bottom).offset(2);
        m.height().equalTo(17);
    });
    ui::Layout::make(subTitleLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.trailing().equalTo(-14);
        m.top().equalTo(typeLabel_, LayoutAttribute::Bottom).offset(21);
        // Fixed heights keep the stack's size independent of its text: below the title it adds 14
        // + 29 + 2 + 17 + 21 + 17 = 100 points before the link row.
        m.height().equalTo(17);
    });
    expendHeight_ = pinExpendRow(expend_, subTitleLabel_);
}

void KLMessageTemplate5Cell::configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) {
    KLBaseMessageCell::configMessageTypeItem(item);
    if (!item) return;
    bindExpendRow(*item, expend_, *expendHeight_);
    configValuesForLabel(templateValue(*item, "key_1"), *titleLabel_);
    configValuesForLabel(templateValue(*item, "key_2"), *amountLabel_);
    configValuesForLabel(templateValue(*item, "key_3"), *typeLabel_);
    configValuesForLabel(templateValue(*item, "key_4"), *subTitleLabel_);
}
