/*
 * Builds the text row: a bold title over a placeholder text box whose length cap shows a message
 * when reached. A default-center observer on text changes keeps only this box's notifications and
 * passes the whole text to didInputCellTextChangedBlock. The token it returns is held in
 * changeToken_.
 */
#include "KLChargebackInputCell.h"

#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "ui/Application.h"
#include "ui/View+KLProgressHUD.h"
#include "ui/Window.h"

KLChargebackInputCell::KLChargebackInputCell(ui::TableViewCellStyle style, const std::string& reuseIdentifier)
    : ui::TableViewCell(style, reuseIdentifier) {
    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setText(KLLocalizedString("您的意见或建议"));
    titleLabel_->setFont(gfx::Font::boldSystemFont(19));
    titleLabel_->setTextColor(UIColor::textBlackColor());
    contentView()->addSubview(titleLabel_);

    textView_ = std::make_shared<PlaceholderTextView>();
    textView_->setFont(gfx::Font::systemFont(17));
    textView_->setTextColor(UIColor::textBlackColor());
    // The theme's readable grey: the light grey is 1.5:1 on the white page.
    textView_->setChangePlaceholderRGB(KLLocalizedString("请输入您的意见或建议"), UIColor::textDarkGrayColor());
    textView_->setMaxLength(kMaxLength, [] {
        // With no key window the message is skipped.
        if (auto window = ui::Application::shared().keyWindow())
            ui::kl_showErrorDuration(window, KLLocalizedString("已达到最大输入长度"), 1.0);
    });
    contentView()->addSubview(textView_);

    // The box's address as a Responder pointer, compared with each notification's object, so
    // changes from other text views are ignored.
    const void* box = static_cast<const ui::Responder*>(textView_.get());
    changeToken_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kTextViewTextDidChangeNotification, [this, box](const fnd::Notification& n) {
            if (n.object.get() != box) return;
            if (didInputCellTextChangedBlock) didInputCellTextChangedBlock(std::string(textView_->text()));
        });
}

void KLChargebackInputCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    titleLabel_->setFrame({20, 32, std::max(0.0, b.width() - 40), 23});
    // The box is 26 below the 23-point title at y 32 and 15 in on each side; with 10 below this
    // adds up to kRowHeight, 197.
    textView_->setFrame({15, 32 + 23 + 26, std::max(0.0, b.width() - 30), 106});
}
