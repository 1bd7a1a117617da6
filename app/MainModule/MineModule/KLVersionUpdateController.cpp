#include "KLVersionUpdateController.h"

#include <algorithm>

#include "KLGradientButton.h"
#include "UIColor+Theme.h"
#include "common/Utilities/KLLocalizedString.h"
#include "ui/Application.h"

namespace {
constexpr double kCardWidth = 300;
}  // namespace

KLVersionUpdateController::KLVersionUpdateController() {
    setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
}

void KLVersionUpdateController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::rgb(0, 0, 0, 0.5));
    card_ = std::make_shared<ui::View>();
    card_->setBackgroundColor(gfx::Color::white());
    card_->setCornerRadius(10);
    card_->setClipsToBounds(true);
    view()->addSubview(card_);

    titleLabel_ = std::make_shared<ui::Label>();
    std::string title = KLLocalizedString("发现新版本");
    if (!targetVersion_.empty()) title += " V" + targetVersion_;
    titleLabel_->setText(title);
    titleLabel_->setFont(gfx::Font::boldSystemFont(17));
    titleLabel_->setTextColor(UIColor::textBlackColor());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    card_->addSubview(titleLabel_);

    contentLabel_ = std::make_shared<ui::Label>();
    contentLabel_->setText(updateContent_);
    contentLabel_->setFont(gfx::Font::systemFont(15));
    contentLabel_->setTextColor(UIColor::textDarkGrayColor());
    contentLabel_->setNumberOfLines(0);
    card_->addSubview(contentLabel_);

    auto update = std::make_shared<KLGradientButton>();
    update->setTitle(KLLocalizedString("立即更新"));
    update->titleLabel()->setFont(gfx::Font::systemFont(16));
    update->addTarget([this](ui::Control&) { updateClicked(); }, ui::TouchUpInside);
    updateButton_ = update;
    card_->addSubview(updateButton_);

    if (!forceUpdate_) {
        closeButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
        closeButton_->setTitle(KLLocalizedString("以后再说"));
        closeButton_->setTitleColor(UIColor::textLightGrayColor());
        closeButton_->titleLabel()->setFont(gfx::Font::systemFont(15));
        closeButton_->addTarget([this](ui::Control&) { closeClicked(); }, ui::TouchUpInside);
        card_->addSubview(closeButton_);
    }
}

void KLVersionUpdateController::viewDidLayoutSubviews() {
    if (!card_) return;
    const gfx::Rect b = view()->bounds();
    const double inner = kCardWidth - 40;
    const double contentH = std::min(240.0, contentLabel_->sizeThatFits({inner, 10000}).height);
    double y = 24;
    titleLabel_->setFrame({20, y, inner, 24});
    y += 24 + 16;
    contentLabel_->setFrame({20, y, inner, contentH});
    y += contentH + 24;
    updateButton_->setFrame({20, y, inner, 44});
    y += 44;
    if (closeButton_) {
        closeButton_->setFrame({20, y + 4, inner, 36});
        y += 40;
    }
    y += 16;
    card_->setFrame({(b.width() - kCardWidth) / 2, (b.height() - y) / 2, kCardWidth, y});
}

void KLVersionUpdateController::updateClicked() {
    if (!targetUrl_.empty()) ui::Application::shared().openURL(targetUrl_);
    if (!forceUpdate_) closeSelf();
}

void KLVersionUpdateController::closeClicked() { closeSelf(); }

void KLVersionUpdateController::closeSelf() {
    auto handler = closeHandler_;
    dismiss(false, [handler] { if (handler) handler(); });
}
