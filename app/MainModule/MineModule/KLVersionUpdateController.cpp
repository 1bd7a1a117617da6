/*
 * Shows a modal update prompt: a dimmed backdrop with a white card holding a picture, a title,
 * read-only release notes and an upgrade button, plus a close button below the card when the
 * update is not forced. viewDidLoad reads targetVersion_, updateContent_ and forceUpdate_, so they
 * must be set before the view loads. viewDidLayoutSubviews stacks the card's parts from top to
 * bottom and centres the card. The upgrade button opens targetUrl_ and, unless the update is
 * forced, closes the prompt through closeSelf, which calls closeHandler_ after dismissal.
 */
#include "KLVersionUpdateController.h"

#include <algorithm>
#include <cmath>

#include "KLGradientButton.h"
#include "KLLocalizedString.h"
#include "UIColor+Theme.h"
#include "ui/Application.h"

KLVersionUpdateController::KLVersionUpdateController() {
    // Set at construction so it is in place before any presentation.
    setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
}

void KLVersionUpdateController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::rgb(0, 0, 0, 0.5));
    card_ = std::make_shared<ui::View>();
    card_->setBackgroundColor(gfx::Color::white());
    card_->setCornerRadius(10);
    card_->setClipsToBounds(true);
    view()->addSubview(card_);

    picture_ = std::make_shared<ui::ImageView>(gfx::Image::named("pic_version_update"));
    picture_->setContentMode(ui::ContentMode::ScaleAspectFit);
    card_->addSubview(picture_);

    titleLabel_ = std::make_shared<ui::Label>();
    // An empty targetVersion_ selects the generic title.
    titleLabel_->setText(KLLocalizedString(targetVersion_.empty() ? "有新版本" : "是否升级到新版本？"));
    titleLabel_->setFont(gfx::Font::systemFont(17));
    titleLabel_->setTextColor(UIColor::textBlackColor());
    card_->addSubview(titleLabel_);

    contentView_ = std::make_shared<ui::TextView>();
    contentView_->setEditable(false);
    contentView_->setFont(gfx::Font::systemFont(14));
    // The theme's readable grey: the light grey on the white card is 1.5:1.
    contentView_->setTextColor(UIColor::textDarkGrayColor());
    contentView_->setText(updateContent_);
    card_->addSubview(contentView_);

    auto update = std::make_shared<KLGradientButton>();
    update->setTitle(KLLocalizedString("升级"));
    update->titleLabel()->setFont(gfx::Font::systemFont(15));
    update->setMCornerRadius(18);
    update->setCornerRadius(18);
    update->setClipsToBounds(true);
    // Both buttons hold the controller weakly, so they do not keep a dismissed prompt alive.
    std::weak_ptr<KLVersionUpdateController> weak = sharedAs<KLVersionUpdateController>();
    update->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->updateClicked();
    }, ui::TouchUpInside);
    updateButton_ = update;
    card_->addSubview(updateButton_);

    // A forced update gets no close button, leaving the upgrade button as the only control.
    if (!forceUpdate_) {
        closeButton_ = ui::Button::create(ui::ButtonType::Custom);
        closeButton_->setImage(gfx::Image::named("btn_circle_close"));
        closeButton_->setImage(gfx::Image::named("btn_circle_close_pre"), ui::ControlStateHighlighted);
        closeButton_->addTarget([weak](ui::Control&) {
            if (auto self = weak.lock()) self->colseClicked();
        }, ui::TouchUpInside);
        view()->addSubview(closeButton_);
    }
}

void KLVersionUpdateController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (!card_) return;
    const gfx::Rect b = view()->bounds();
    const double cardW = std::max(0.0, b.width() - 2 * kCardInset);
    // The card's parts are inset 20 on each side.
    const double inner = std::max(0.0, cardW - 40);
    gfx::Size pic = picture_->image() ? picture_->image()->size() : gfx::Size{0, 0};
    // Only a picture wider than the card is scaled down, keeping its aspect: 400 × 200 on a
    // 295-wide card becomes 295 × 148.
    if (pic.width > cardW && pic.width > 0) pic = {cardW, std::round(pic.height * cardW / pic.width)};
    // y accumulates the card's height: 20 top margin, picture, 20, title, 15, notes, 30, the
    // 36-high button, 20 bottom.
    double y = 20;
    picture_->setFrame({(cardW - pic.width) / 2, y, pic.width, pic.height});
    y += pic.height + 20;
    const double titleH = std::ceil(titleLabel_->sizeThatFits({inner, 1000}).height);
    titleLabel_->setFrame({20, y, inner, titleH});
    y += titleH + 15;
    contentView_->setFrame({20, y, inner, kNotesHeight});
    y += kNotesHeight + 30;
    updateButton_->setFrame({20, y, inner, 36});
    y += 36 + 20;
    // The finished height centres the card vertically; the close button sits 20 below it.
    const double cardY = std::round((b.height() - y) / 2);
    card_->setFrame({kCardInset, cardY, cardW, y});
    if (closeButton_) {
        const gfx::Size s = closeButton_->intrinsicContentSize();
        closeButton_->setFrame({(b.width() - s.width) / 2, cardY + y + 20, s.width, s.height});
    }
}

void KLVersionUpdateController::updateClicked() {
    if (!targetUrl_.empty()) ui::Application::shared().openURL(targetUrl_);
    // A forced update keeps the prompt open after opening the link.
    if (!forceUpdate_) closeSelf();
}

void KLVersionUpdateController::colseClicked() { closeSelf(); }

void KLVersionUpdateController::closeSelf() {
    // The handler is copied and runs in the dismissal's completion, after the prompt is gone.
    auto handler = closeHandler_;
    dismiss(false, [handler] { if (handler) handler(); });
}
