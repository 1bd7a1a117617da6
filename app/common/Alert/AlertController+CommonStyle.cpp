/*
 * Builds the app's two ready-made alerts on ui::AlertController. The common alert wraps the
 * message in a header view with 30-point padding, sized from the screen width. The charge prompt
 * assembles a 300-point custom view holding a title, the content and two buttons, and computes its
 * height up front from the same offsets its constraints use. Both alerts go through
 * configurePresentation, which gives them the custom modal style and keeps background taps from
 * closing them.
 */
#include "AlertController+CommonStyle.h"

#include "UIColor+KLBaseKit.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "ui/Button.h"
#include "ui/Control+KLBaseKit.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Screen.h"
#include "ui/ViewController+KLBaseKit.h"

namespace AlertController {

namespace {

// Both the common message and the charge content use this: the system font in black with the given
// line spacing.
gfx::AttributedString spacedText(const std::string& text, double fontSize, double lineSpacing) {
    gfx::TextAttributes attrs;
    attrs.font = gfx::Font::systemFont(fontSize);
    attrs.foregroundColor = UIColor::textBlackColor();
    gfx::ParagraphStyle style;
    style.lineSpacing = lineSpacing;
    attrs.paragraphStyle = style;
    return gfx::AttributedString(text, attrs);
}

// Turns the automatic modal style setting off before choosing the custom style.
void configurePresentation(ui::AlertController& alert) {
    ui::kl_setAutomaticallySetModalPresentationStyle(alert, false);
    alert.setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    alert.setTapBackgroundToDismiss(false);
}

}  // namespace

std::shared_ptr<ui::AlertController> factoryCommonAlertCtl(const std::string& message) {
    auto header = std::make_shared<ui::View>();
    auto label = std::make_shared<ui::Label>();
    label->setFont(gfx::Font::systemFont(16));
    label->setTextColor(UIColor::textBlackColor());
    label->setNumberOfLines(0);
    label->setAttributedText(spacedText(message, 16, 6));
    header->addSubview(label);
    // On a 375-point screen the label is 215 wide. With 30 points of padding on each side the
    // header is 275 wide, which is exactly the screen minus the 50-point edge distance set below
    // on each side.
    const double labelWidth = ui::Screen::main().bounds().width() - 160;
    ui::Layout::make(label, [&](ui::ConstraintMaker& m) {
        m.edges().equalTo(header).insets({30, 30, 30, 30});
        m.width().equalTo(labelWidth);
    });

    auto alert = ui::AlertController::withCustomHeader(header, ui::AlertStyle::Alert, kKLAlertAnimationType);
    configurePresentation(*alert);
    alert->setMinDistanceToEdges(50);
    return alert;
}

std::shared_ptr<ui::AlertController> factoryChargeAlertCtlWithContentChargeBlockCancelBlock(
    const std::string& content, std::function<void()> chargeBlock, std::function<void()> cancelBlock) {
    // The starting height of 0 is replaced by the height constraint computed further down.
    auto alertView = std::make_shared<ui::View>(gfx::Rect{0, 0, kKLChargeAlertWidth, 0});
    alertView->setBackgroundColor(gfx::Color::clear());

    auto title = std::make_shared<ui::Label>();
    title->setText(KLLocalizedString("费用提示"));
    title->setFont(gfx::Font::boldSystemFont(17));
    title->setTextColor(UIColor::textBlackColor());
    title->setTextAlignment(gfx::TextAlignment::Center);
    alertView->addSubview(title);

    auto contentLabel = std::make_shared<ui::Label>();
    contentLabel->setNumberOfLines(0);
    contentLabel->setAttributedText(spacedText(content, 15, 5));
    alertView->addSubview(contentLabel);

    auto charge = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    charge->setTitle(KLLocalizedString("立即充值"));
    charge->titleLabel()->setFont(gfx::Font::systemFont(15));
    charge->setTitleColor(gfx::Color::white());
    // Each control state gets a background image made from a solid colour.
    charge->setBackgroundImage(UIImage::kl_imageWithColor(UIColor::buttonNormalBackgroundColor()), ui::ControlStateNormal);
    charge->setBackgroundImage(UIImage::kl_imageWithColor(UIColor::buttonHighlightedBackgroundColor()),
                               ui::ControlStateHighlighted);
    charge->setBackgroundImage(UIImage::kl_imageWithColor(UIColor::buttonDisableBackgroundColor()),
                               ui::ControlStateDisabled);
    charge->setCornerRadius(22);
    charge->setClipsToBounds(true);
    charge->setBorderColor(gfx::Color::clear());
    // The block is checked at tap time, so a null block makes the button do nothing. The alert
    // stays open either way.
    ui::kl_addEventHandlerForControlEvents(*charge, [chargeBlock](ui::Control&) { if (chargeBlock) chargeBlock(); },
                                           ui::TouchUpInside);
    alertView->addSubview(charge);

    auto cancel = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    cancel->setBackgroundColor(gfx::Color::clear());
    cancel->setTitle(KLLocalizedString("下次再充"));
    cancel->titleLabel()->setFont(gfx::Font::systemFont(15));
    cancel->setTitleColor(UIColor::buttonNormalBackgroundColor());
    cancel->setTitleColor(UIColor::buttonHighlightedBackgroundColor(), ui::ControlStateHighlighted);
    ui::kl_addEventHandlerForControlEvents(*cancel, [cancelBlock](ui::Control&) { if (cancelBlock) cancelBlock(); },
                                           ui::TouchUpInside);
    alertView->addSubview(cancel);

    const double contentWidth = kKLChargeAlertWidth - 2 * kKLChargeContentInset;
    // This is the sum of every vertical offset in the constraints below: top 21, title, 22,
    // content, 25, button 44, 5, button 44, bottom 10. For example, a 20-point title and 60-point
    // content give 251. The title is measured at 300 wide and the content at 240, matching the
    // widths they are laid out at.
    const double height = 21 + title->sizeThatFits({kKLChargeAlertWidth, 0}).height + 22 +
                          contentLabel->sizeThatFits({contentWidth, 0}).height + 25 + 44 + 5 + 44 + 10;
    ui::Layout::make(alertView, [&](ui::ConstraintMaker& m) {
        m.width().equalTo(kKLChargeAlertWidth);
        m.height().equalTo(height);
    });
    ui::Layout::make(title, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(alertView).offset(21);
        m.left().right().equalTo(alertView);
    });
    // The content keeps its 30-point insets: its width follows from the 300-point view.
    ui::Layout::make(contentLabel, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(title, ui::LayoutAttribute::Bottom).offset(22);
        m.left().right().equalTo(alertView).insets({0, kKLChargeContentInset, 0, kKLChargeContentInset});
    });
    ui::Layout::make(charge, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(contentLabel, ui::LayoutAttribute::Bottom).offset(25);
        // Insets of 34 on each side make both buttons 232 wide.
        m.left().right().equalTo(alertView).insets({0, 34, 0, 34});
        m.height().equalTo(44);
    });
    ui::Layout::make(cancel, [&](ui::ConstraintMaker& m) {
        m.top().equalTo(charge, ui::LayoutAttribute::Bottom).offset(5);
        m.left().right().equalTo(alertView).insets({0, 34, 0, 34});
        m.height().equalTo(44);
        // The height constraint and this bottom pin must agree with the sum computed above, or the
        // constraints conflict.
        m.bottom().equalTo(alertView).offset(-10);
    });

    auto alert = ui::AlertController::withCustomAlertView(alertView, ui::AlertStyle::Alert, kKLAlertAnimationType);
    configurePresentation(*alert);
    alert->setMinDistanceToEdges(30);
    alert->setCornerRadius(15);
    alert->setNeedDialogBlur(true);
    return alert;
}

}  // namespace AlertController
