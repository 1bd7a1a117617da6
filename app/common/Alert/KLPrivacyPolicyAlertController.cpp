/*
 * Shows the consent dialog over a half-transparent black page, laid out by hand in
 * viewDidLayoutSubviews. The two marked links in the text open the privacy page or the user
 * agreement in a web controller pushed on the navigation controller. Agreeing stores the consent
 * flag and dismisses the dialog before running closeHandler_; refusing terminates the application.
 */
#include "KLPrivacyPolicyAlertController.h"

#include <algorithm>
#include <cmath>

#include "KLGradientButton.h"
#include "KLInterfaceConfig.h"
#include "KLWebViewController.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "common/Utilities/KLTextLinks.h"
#include "foundation/UserDefaults.h"
#include "ui/Application.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

KLPrivacyPolicyAlertController::KLPrivacyPolicyAlertController() {
    setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
}

gfx::AttributedString KLPrivacyPolicyAlertController::consentText() {
    // The body is two localised sentences joined by a newline. The link titles passed to
    // KLMarkLink below are localised by the same keys the body uses.
    const std::string body =
        KLLocalizedString("请您充分了解在注册后使用本软件过程中我们可能读取、使用或共享您的个人信息的情形，希望您着重关注：") + "\n" +
        KLLocalizedString("我们将严格遵守相关法律法规和隐私政策以保护您的个人信息。请您阅读并同意《Vesparin隐私权政策》和《Vesparin用户协议》。");
    gfx::TextAttributes attrs;
    attrs.font = gfx::Font::systemFont(15);
    attrs.foregroundColor = UIColor::textDarkGrayColor();
    gfx::ParagraphStyle style;
    style.lineSpacing = 2;
    attrs.paragraphStyle = style;
    gfx::AttributedString text(body, attrs);
    // The link values kKLPrivacyLinkPrivate and kKLPrivacyLinkUser are what
    // textViewShouldInteractWithURL compares against.
    KLMarkLink(text, KLLocalizedString("《Vesparin隐私权政策》"), kKLPrivacyLinkPrivate, UIColor::mainColor());
    KLMarkLink(text, KLLocalizedString("《Vesparin用户协议》"), kKLPrivacyLinkUser, UIColor::mainColor());
    return text;
}

void KLPrivacyPolicyAlertController::viewDidLoad() {
    view()->setBackgroundColor(gfx::Color::rgb(0, 0, 0, 0.5));
    // The dialog is the whole page: no bar over it while it is on top.
    setPrefersNavigationBarHidden(true);
    setupViews();
}

void KLPrivacyPolicyAlertController::setupViews() {
    container_ = std::make_shared<ui::View>();
    container_->setBackgroundColor(gfx::Color::white());
    container_->setCornerRadius(10);
    container_->setClipsToBounds(true);
    view()->addSubview(container_);

    titleLabel_ = std::make_shared<ui::Label>();
    titleLabel_->setText(KLLocalizedString("感谢下载Vesparin！"));
    titleLabel_->setFont(gfx::Font::boldSystemFont(17));
    titleLabel_->setTextColor(UIColor::textBlackColor());
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    // The English and Thai titles are longer than a line of the dialog: they wrap.
    titleLabel_->setNumberOfLines(0);
    container_->addSubview(titleLabel_);

    textView_ = std::make_shared<ui::TextView>();
    textView_->setEditable(false);
    textView_->setScrollEnabled(false);
    textView_->setShowsVerticalScrollIndicator(false);
    textView_->setShowsHorizontalScrollIndicator(false);
    gfx::TextAttributes linkLook;
    linkLook.foregroundColor = UIColor::mainColor();
    textView_->setLinkTextAttributes(linkLook);
    textView_->setAttributedText(consentText());
    // With this controller as the delegate, taps on the marked links reach
    // textViewShouldInteractWithURL.
    textView_->setDelegate(sharedAs<KLPrivacyPolicyAlertController>());
    container_->addSubview(textView_);

    refuseButton_ = std::make_shared<ui::Button>(ui::ButtonType::Custom);
    refuseButton_->setTitle(KLLocalizedString("不同意"));
    refuseButton_->titleLabel()->setFont(gfx::Font::systemFont(16));
    refuseButton_->setTitleColor(UIColor::textBlackColor());
    refuseButton_->setBorderWidth(1.0 / ui::Screen::main().scale());
    refuseButton_->setBorderColor(UIColor::textDarkGrayColor());
    refuseButton_->setCornerRadius(6);
    refuseButton_->setClipsToBounds(true);
    // Both buttons capture the controller weakly, so they do not keep it alive, and a tap after it
    // is gone does nothing.
    std::weak_ptr<KLPrivacyPolicyAlertController> weak = sharedAs<KLPrivacyPolicyAlertController>();
    refuseButton_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->refuseClicked(); }, ui::TouchUpInside);
    container_->addSubview(refuseButton_);

    agreeButton_ = std::make_shared<KLGradientButton>();
    agreeButton_->setTitle(KLLocalizedString("同意"));
    agreeButton_->titleLabel()->setFont(gfx::Font::systemFont(16));
    agreeButton_->addTarget([weak](ui::Control&) { if (auto s = weak.lock()) s->agreeBtnClicked(); }, ui::TouchUpInside);
    container_->addSubview(agreeButton_);

}

void KLPrivacyPolicyAlertController::viewDidLayoutSubviews() {
    // Layout that runs before setupViews has built the views does nothing.
    if (!container_) return;
    // 300 wide and centred; the text decides the height (190 points at least).
    constexpr double kWidth = 300, kSide = 20, kGap = 19;
    const double textWidth = kWidth - 2 * kSide;
    // The title wraps within 260 points and is rounded up to whole points, never lower than 24.
    const double titleHeight = std::max(24.0, std::ceil(titleLabel_->intrinsicContentSizeForWidth(textWidth).height));
    titleLabel_->setFrame({kSide, 24, textWidth, titleHeight});
    // One example, with a 24-point title and 190 of text: the text spans 60 to 250, the buttons
    // sit at 270 and are each 120.5 wide, and the container is 331 high.
    const double textHeight = std::max(190.0, textView_->intrinsicContentSizeForWidth(textWidth).height);
    textView_->setFrame({kSide, 24 + titleHeight + 12, textWidth, textHeight});
    const double buttonsY = textView_->frame().maxY() + 20;
    const double buttonWidth = (kWidth - 2 * kSide - kGap) / 2;
    refuseButton_->setFrame({kSide, buttonsY, buttonWidth, 40});
    agreeButton_->setFrame({kSide + buttonWidth + kGap, buttonsY, buttonWidth, 40});
    const double height = buttonsY + 40 + 21;
    const gfx::Rect b = view()->bounds();
    // The container is centred in the controller's bounds, recomputed on every layout pass.
    container_->setFrame({(b.width() - kWidth) / 2, (b.height() - height) / 2, kWidth, height});
}

bool KLPrivacyPolicyAlertController::textViewShouldInteractWithURL(ui::TextView& textView, const std::string& url,
                                                                   gfx::TextRange range,
                                                                   ui::TextItemInteraction interaction) {
    (void)textView; (void)range; (void)interaction;
    std::string address;
    // Any URL other than the two link values returns true and is left to the text view.
    if (url == kKLPrivacyLinkPrivate) address = KLInterfaceConfig::shared().privacyUrl();
    else if (url == kKLPrivacyLinkUser) address = KLInterfaceConfig::shared().userProtocolUrl();
    else return true;
    auto web = std::make_shared<KLWebViewController>();
    web->setUrl(address);
    web->setIsShareEnable(false);
    // Without a navigation controller no page opens, but the tap is still consumed.
    if (auto nav = navigationController()) nav->pushViewController(web, true);
    return false;
}

void KLPrivacyPolicyAlertController::agreeBtnClicked() {
    auto& defaults = fnd::UserDefaults::standard();
    // The flag is written and synchronised before the dialog is dismissed.
    defaults.setBool(KLUserDefaultsOfPrivacyGuideAgree, true);
    defaults.synchronize();
    closeSelf();
}

void KLPrivacyPolicyAlertController::closeSelf() {
    // The handler is copied so that it runs in the completion of the unanimated dismissal.
    auto handler = closeHandler_;
    dismiss(false, [handler] { if (handler) handler(); });
}

// Refusing ends the process with exit code 0.
void KLPrivacyPolicyAlertController::refuseClicked() { ui::Application::shared().terminate(0); }
