#include "KLMessageTemplate4Cell.h"

#include "UIColor+Theme.h"

using ui::LayoutAttribute;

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

    ui::Layout::make(titleLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(15);
        m.height().equalTo(23);
        m.trailing().lessThanOrEqualTo(-14);
    });
    ui::Layout::make(subTitleLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.top().equalTo(titleLabel_, LayoutAttribute::Bottom).offset(12);
        m.trailing().equalTo(-14);
    });
    expendHeight_ = pinExpendRow(expend_, subTitleLabel_);
}

void KLMessageTemplate4Cell::configMessageTypeItem(const std::shared_ptr<KLNoticeMessageItem>& item) {
    KLBaseMessageCell::configMessageTypeItem(item);
    if (!item) return;
    bindExpendRow(*item, expend_, *expendHeight_);
    configValuesForLabelLineSpace(templateValue(*item, "key_1"), *titleLabel_, 0);
    configValuesForLabelLineSpace(templateValue(*item, "key_2"), *subTitleLabel_, 3);
}
