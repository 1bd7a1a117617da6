/*
 * Lays out template card 1 as a vertical chain inside the card and fills its six labels from the
 * template keys "key_1" to "key_6". Setup makes the labels, adds them to the card, builds the link
 * row and pins everything once. configMessageTypeItem then rebinds them for each notice, after the
 * base class has set up the pill.
 */
#include "KLMessageTemplate1Cell.h"

#include "UIColor+Theme.h"

using ui::LayoutAttribute;

KLMessageTemplate1Cell::KLMessageTemplate1Cell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KLBaseMessageCell(style, std::move(reuseIdentifier)) {
    setupContainerViews();
}

void KLMessageTemplate1Cell::setupContainerViews() {
    const auto& c = container();
    titleLabel_ = makeLabel(gfx::Font::systemFont(17), UIColor::textBlackColor());
    orderAmountLabel_ = makeLabel(KLTemplateRegularFont(19), UIColor::textBlackColor());
    tipLabel1_ = makeLabel(gfx::Font::systemFont(14), UIColor::textDarkGrayColor());
    offAmountLabel_ = makeLabel(KLTemplateRegularFont(19), UIColor::textBlackColor());
    tipLabel2_ = makeLabel(gfx::Font::systemFont(14), UIColor::textDarkGrayColor());
    subTitleLabel_ = makeLabel(gfx::Font::systemFont(14), UIColor::textBlackColor());
    for (auto& l : {titleLabel_, orderAmountLabel_, tipLabel1_, offAmountLabel_, tipLabel2_, subTitleLabel_})
        c->addSubview(l);
    expend_ = makeExpendRow();

    ui::Layout::make(titleLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(15);
        // The chain sums to the card's height: 15 + 22 + 18 + 21 + 2 + 18 + 16 + 18 + 15 = 145
        // with the link row closed, or 193 with it open at 48.
        m.height().equalTo(22).priorityHigh();
        m.trailing().lessThanOrEqualTo(-14);
    });
    ui::Layout::make(orderAmountLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(titleLabel_, LayoutAttribute::Bottom).offset(18);
        m.height().equalTo(21);
    });
    ui::Layout::make(tipLabel1_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(orderAmountLabel_, LayoutAttribute::Bottom).offset(2);
        m.height().equalTo(18);
    });
    ui::Layout::make(offAmountLabel_, [&](ui::ConstraintMaker& m) {
        m.trailing().equalTo(-14);
        // The right-hand amounts have no vertical constraint of their own; each is centred on the
        // left-hand label of its row.
        m.centerY().equalTo(orderAmountLabel_, LayoutAttribute::CenterY);
    });
    ui::Layout::make(tipLabel2_, [&](ui::ConstraintMaker& m) {
        m.trailing().equalTo(-14);
        m.centerY().equalTo(tipLabel1_, LayoutAttribute::CenterY);
    });
    ui::Layout::make(subTitleLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.trailing().equalTo(-14);
        m.top().equalTo(tipLabel1_, LayoutAttribute::Bottom).offset(16);
        m.height().equalTo(18);
    });
    expendHeight_ = pinExpendRow(expend_, subTitleLabel_);
}

void KLMessageTemplate1Cell::configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) {
    KLBaseMessageCell::configMessageTypeItem(item);
    if (!item) return;
    // The link row is bound before the labels. Each key maps to one label in top-to-bottom order,
    // and a missing key shows its label empty in its creation colour.
    bindExpendRow(*item, expend_, *expendHeight_);
    configValuesForLabel(templateValue(*item, "key_1"), *titleLabel_);
    configValuesForLabel(templateValue(*item, "key_2"), *orderAmountLabel_);
    configValuesForLabel(templateValue(*item, "key_3"), *tipLabel1_);
    configValuesForLabel(templateValue(*item, "key_4"), *offAmountLabel_);
    configValuesForLabel(templateValue(*item, "key_5"), *tipLabel2_);
    configValuesForLabel(templateValue(*item, "key_6"), *subTitleLabel_);
}
