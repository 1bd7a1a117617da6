/*
 * Makes the card for a template this version cannot show: one centred, wrapping, grey label
 * holding a fixed localized notice.
 */
#include "KLMessageUnsupportedCell.h"

#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "ui/Layout.h"

KLMessageUnsupportedCell::KLMessageUnsupportedCell(ui::TableViewCellStyle style, std::string reuseIdentifier)
    : KLBaseMessageCell(style, std::move(reuseIdentifier)) {
    messageLabel_ = makeLabel(gfx::Font::systemFont(15), UIColor::textDarkGrayColor(), 0);
    messageLabel_->setTextAlignment(gfx::TextAlignment::Center);
    messageLabel_->setText(KLLocalizedString("暂不支持的消息类型，请更新后查看！"));
    container()->addSubview(messageLabel_);
    // Pinned 22 points from the top and bottom, so the label's text height sets the card's height.
    ui::Layout::make(messageLabel_, [&](ui::ConstraintMaker& m) {
        m.leading().equalTo(14);
        m.trailing().equalTo(-14);
        m.top().equalTo(22);
        m.bottom().equalTo(-22);
    });
}
