/*
 * Runs the sign-in page. viewDidLoad calls buildControls once; the controls are kept through weak
 * pointers and stacked by viewDidLayoutSubviews from the safe area down. Each phone edit passes
 * through textFieldShouldChangeCharacters, which saves the text, then phoneNumberFormat, which
 * filters, limits and spaces the digits and sets the code button through applyPhoneRule.
 * Requesting a code sets codeRequested_; that flag, the agreement toggle and four code characters
 * together gate the login. loginHandle lets one request run at a time and, on success, stores the
 * account and dismisses the page.
 */
#include "KLLoginAccountController.h"

#include <algorithm>
#include <cmath>

#include "KLAccountManager.h"
#include "KLDigitInputFilter.h"
#include "KLGradientButton.h"
#include "KLInterfaceConfig.h"
#include "KLRequestDeadline.h"
#include "KLWebViewController.h"
#include "UIColor+Theme.h"
#include "KLLocalizedString.h"
#include "common/Utilities/KLTextLinks.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "kits/KLLocalizedHelper.h"
#include "ui/KeyboardManager.h"
#include "ui/NavigationBar+KLBaseKit.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/View+KLProgressHUD.h"

namespace {

// Left and right margin of the page's full-width rows.
constexpr double kSide = 30;
// The agreement's text: beside its toggle (35 pt wide, 20 pt in, its picture's last 8 pt
// empty), up to 20 pt from the right edge; one 16 pt line in Chinese.
constexpr double kAgreementX = 20 + 35 - 8;
constexpr double kAgreementLineHeight = 16;
// On a 375 pt page: 375 - 20 - 47 = 308 pt. The result is clamped at 0 for pages narrower than 67
// pt.
double agreementWidth(double pageWidth) { return std::max(0.0, pageWidth - 20 - kAgreementX); }
// Seconds the code-request messages stay up; login failures use kLoginErrorSeconds.
constexpr double kMessageSeconds = 1.2;
constexpr double kLoginErrorSeconds = 1.0;

// Keeps only the ASCII bytes '0' to '9' and skips no sequences, so the formatting spaces and any
// other character drop out.
std::string digitsOf(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// The most digits a number of the country may have (a Thai number's leading "0" counts).
size_t maxDigits(const std::string& country, const std::string& digits) {
    // "812345678" is complete in TH at 9 digits, while "0812345678" needs 10; an empty string
    // gives 10. Any other country, CN included, allows 11.
    if (country == "TH") return !digits.empty() && digits[0] != '0' ? 9 : 10;
    return 11;
}

}  // namespace

KLLoginAccountController::KLLoginAccountController() = default;

std::string KLLoginAccountController::phoneDigits() const {
    auto field = phoneField();
    // Empty when the field is gone, which makes isPhoneComplete false.
    return field ? digitsOf(field->text()) : "";
}

bool KLLoginAccountController::isPhoneComplete() const {
    const std::string digits = phoneDigits();
    // Complete means exactly the maximum. After a switch to TH, 11 digits are over the limit of 10
    // and count as incomplete.
    return !digits.empty() && digits.size() == maxDigits(country(), digits);
}

void KLLoginAccountController::viewDidLoad() {
    setPrefersNavigationBarHidden(true);
    setInteractivePopDisabled(true);
    if (auto nav = navigationController()) ui::kl_hideBottomHairline(*nav->navigationBar());
    view()->setBackgroundColor(gfx::Color::white());
    // A disabled 40 × 44 button with no title or image, set as the right bar item.
    auto placeholder = ui::Button::create(ui::ButtonType::Custom, gfx::Rect(0, 0, 40, 44));
    placeholder->setEnabled(false);
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withCustomView(placeholder));
    buildControls();
    // Language type 2 starts the page on Thailand and any other value on China. This file only
    // ever stores 0 or 2 here.
    selectLanguageType_ = KLLocalizedHelper::currentLanguageType() == 2 ? 2 : 0;
    // Must follow buildControls: without the country view the label stays empty.
    applyCountry();
}

void KLLoginAccountController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // The shared keyboard manager is off while this page is up; viewWillDisappear turns it back
    // on, so the two calls stay paired.
    ui::KeyboardManager::shared().setEnabled(false);
}

void KLLoginAccountController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // On the very first start the launch guide still covers the page.
    if (fnd::UserDefaults::standard().boolForKey(KLUserDefaultsOfLaunchGuideDisplayed))
        if (auto field = phoneField()) field->becomeFirstResponder();
}

void KLLoginAccountController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    ui::KeyboardManager::shared().setEnabled(true);
}

std::vector<gfx::AttributedString> KLLoginAccountController::firstFrameTexts(const ui::DeviceProfile& profile) {
    auto text = [](const std::string& s, gfx::Font font) {
        gfx::TextAttributes a;
        a.font = font;
        return gfx::AttributedString(s, a);
    };
    // Each string and font mirrors what buildControls and the country view set up: agreement 13,
    // login 17, title bold 24, country 18. A change to one belongs in both.
    std::vector<gfx::AttributedString> texts{
        text(KLLocalizedString("登录即同意《用户协议》与《隐私协议》"), gfx::Font::systemFont(13)),
        text(KLLocalizedString("登录"), gfx::Font::systemFont(17)),
        text(KLLocalizedString("请登录"), gfx::Font::boldSystemFont(24)),
        text("中国(86)", gfx::Font::systemFont(18)),
        text("0123456789", gfx::Font::systemFont(25)),
        text("⌫", gfx::Font::systemFont(22)),
    };
    // The clock: beside the notch, or centred in the short bar with the battery's percentage.
    if (profile.statusBarHeight >= 40) {
        texts.push_back(text("0123456789:", gfx::Font::systemFont(15, gfx::FontWeight::Semibold)));
    } else {
        texts.push_back(text("0123456789:", gfx::Font::systemFont(12, gfx::FontWeight::Semibold)));
        texts.push_back(text("100%", gfx::Font::systemFont(12)));
    }
    return texts;
}

void KLLoginAccountController::buildControls() {
    auto root = view();
    // Every handler captures this weak pointer, so controls owned by the view do not keep the
    // controller alive, and each checks it before acting.
    std::weak_ptr<KLLoginAccountController> weak = sharedAs<KLLoginAccountController>();

    auto title = std::make_shared<ui::Label>();
    title->setText(KLLocalizedString("请登录"));
    title->setTextColor(UIColor::textBlackColor());
    title->setFont(gfx::Font::boldSystemFont(24));
    root->addSubview(title);
    titleLabel_ = title;

    auto country = KLCountryCodeView::create();
    country->setTapCodeBlock([weak] {
        if (auto self = weak.lock()) self->switchCountry();
    });
    root->addSubview(country);
    countryCodeView_ = country;

    auto phone = std::make_shared<ui::TextField>();
    phone->setKeyboardType(ui::KeyboardType::NumberPad);
    phone->setFont(gfx::Font::systemFont(20));
    phone->setClearButtonMode(ui::TextFieldViewMode::Never);
    gfx::TextAttributes ph;
    ph.font = gfx::Font::systemFont(17);
    // The theme's readable grey: the placeholder grey is 1.2:1 on the white page.
    ph.foregroundColor = UIColor::textDarkGrayColor();
    phone->setAttributedPlaceholder(gfx::AttributedString(KLLocalizedString("输入手机号"), ph));
    // As delegate, the controller saves the text before each edit in
    // textFieldShouldChangeCharacters; EditingChanged then runs phoneNumberFormat on the result.
    phone->setDelegate(std::static_pointer_cast<ui::TextFieldDelegate>(sharedAs<KLLoginAccountController>()));
    phone->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->phoneNumberFormat();
    }, ui::EditingChanged);
    root->addSubview(phone);
    phoneField_ = phone;

    auto count = ui::CountdownButton::create();
    count->setTitle(KLLocalizedString("获取验证码"));
    count->titleLabel()->setFont(gfx::Font::systemFont(13));
    count->setTitleColor(UIColor::buttonNormalBackgroundColor(), ui::ControlStateNormal);
    count->setTitleColor(UIColor::buttonHighlightedBackgroundColor(), ui::ControlStateHighlighted);
    count->setTitleColor(UIColor::buttonDisableBackgroundColor(), ui::ControlStateDisabled);
    auto white = UIImage::kl_imageWithColor(gfx::Color::white());
    for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateDisabled})
        count->setBackgroundImage(white, state);
    count->setClipsToBounds(true);
    count->setBorderWidth(0.5);
    count->setBorderColor(UIColor::tableViewSeparatorColor());
    count->setCornerRadius(14);
    // Starts disabled; applyPhoneRule decides from then on whether it is enabled.
    count->setEnabled(false);
    // Shows the remaining seconds, 60 as "60s"; kCountingWidth is sized for this title.
    count->setTickTitle([](int64_t remaining) { return fnd::strprintf("%llds", static_cast<long long>(remaining)); });
    // After the count, the title turns to the retry text in both states and the width returns to
    // kCodeButtonWidth. The button is enabled, then applyPhoneRule disables it again unless the
    // number is still complete.
    count->setEndHandler([weak](ui::CountdownButton& button) {
        auto self = weak.lock();
        if (!self) return;
        button.setTitle(KLLocalizedString("重新获取"), ui::ControlStateNormal);
        button.setTitle(KLLocalizedString("重新获取"), ui::ControlStateDisabled);
        button.setEnabled(true);
        self->countBtnWidth_ = kCodeButtonWidth;
        self->view()->setNeedsLayout();
        self->applyPhoneRule();
    });
    count->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->getSmsCode();
    }, ui::TouchUpInside);
    root->addSubview(count);
    countBtn_ = count;

    auto line = std::make_shared<ui::View>();
    line->setBackgroundColor(UIColor::colorWithHexString("D8D8D8"));
    root->addSubview(line);
    separator_ = line;

    auto code = DDCodeSplitInputView::create();
    // Four cells, matching the length of 4 that updateLoginEnabled and
    // codeSplitInputViewTextChanged require before login.
    code->setLength(4);
    code->setAcceptsDigitsOnly(true);
    code->setShowCursor(true);
    code->setFont(gfx::Font::systemFont(20));
    code->setTextColor(UIColor::textBlackColor());
    code->setPlaceholderText(KLLocalizedString("输入短信验证码"));
    code->setPlaceHolderTextColor(UIColor::textDarkGrayColor());
    code->setBottomLineHeight(0.5);
    code->setBottomLineMargin(17);
    code->setBottomLineColor(UIColor::colorWithHexString("D8D8D8"));
    code->setCursorColor(UIColor::textGreenColor());
    code->setDelegate(std::static_pointer_cast<DDCodeSplitInputViewDelegate>(sharedAs<KLLoginAccountController>()));
    root->addSubview(code);
    codeView_ = code;

    auto voice = ui::Button::create(ui::ButtonType::System);
    voice->setTitle(KLLocalizedString("收不到验证码？试试语音验证码"));
    voice->setTitleColor(UIColor::colorWithHexString("#5B6A91"));
    voice->titleLabel()->setFont(gfx::Font::systemFont(14));
    voice->setHidden(true);
    voice->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->getVoiceCodeClick();
    }, ui::TouchUpInside);
    root->addSubview(voice);
    voiceBtn_ = voice;

    auto agree = ui::Button::create(ui::ButtonType::Custom);
    // The selected image marks the agreement as accepted. clickAgreeBtn flips it, and login needs
    // it selected.
    agree->setImage(gfx::Image::named("icon_login_protocol_agree_normal"), ui::ControlStateNormal);
    agree->setImage(gfx::Image::named("icon_login_protocol_agree_selected"), ui::ControlStateSelected);
    agree->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->clickAgreeBtn();
    }, ui::TouchUpInside);
    root->addSubview(agree);
    agreeBtn_ = agree;

    // Given the width it will have before its text: laid out at no width, every character
    // would take a line of its own, and each change would lay it all out once more.
    auto agreement = std::make_shared<ui::TextView>(
        gfx::Rect(kAgreementX, 0, agreementWidth(root->bounds().width()), kAgreementLineHeight));
    agreement->setEditable(false);
    agreement->setScrollEnabled(false);
    agreement->setShowsVerticalScrollIndicator(false);
    // No inset or padding, so the text starts exactly at kAgreementX next to the toggle, and one
    // line measures 16 pt.
    agreement->setTextContainerInset({0, 0, 0, 0});
    agreement->setLineFragmentPadding(0);
    const std::string text = KLLocalizedString("登录即同意《用户协议》与《隐私协议》");
    gfx::TextAttributes base;
    base.font = gfx::Font::systemFont(13);
    base.foregroundColor = UIColor::textDarkGrayColor();
    gfx::ParagraphStyle para;
    para.lineSpacing = 2;
    base.paragraphStyle = para;
    gfx::AttributedString attributed(text, base);
    // The link values privateProtocol and userProtocol are the strings
    // textViewShouldInteractWithURL compares against, so the two places must stay in step.
    KLMarkLink(attributed, KLLocalizedString("隐私协议"), "privateProtocol");
    KLMarkLink(attributed, KLLocalizedString("用户协议"), "userProtocol");
    gfx::TextAttributes linkLook;
    linkLook.foregroundColor = UIColor::textLinkColor();
    agreement->setLinkTextAttributes(linkLook);
    agreement->setAttributedText(attributed);
    agreement->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(sharedAs<KLLoginAccountController>()));
    root->addSubview(agreement);
    agreementView_ = agreement;

    auto login = std::make_shared<KLGradientButton>();
    login->setTitle(KLLocalizedString("登录"));
    login->titleLabel()->setFont(gfx::Font::systemFont(17));
    login->setMCornerRadius(24);
    // Starts disabled; updateLoginEnabled and codeSplitInputViewTextChanged enable it.
    login->setEnabled(false);
    login->addTarget([weak](ui::Control&) {
        if (auto self = weak.lock()) self->loginHandle();
    }, ui::TouchUpInside);
    root->addSubview(login);
    loginBtn_ = login;
}

// Rows stack down from the safe area's top. Each position derives from the one above, so changing
// one height moves everything below it.
void KLLoginAccountController::viewDidLayoutSubviews() {
    const double W = view()->bounds().width();
    const double top = view()->safeAreaInsets().top;
    const double pixel = 1.0 / ui::Screen::main().scale();
    // The label is a little taller than the 23 pt row so the 24 pt bold line is not cut;
    // the rows below keep their places.
    if (auto t = titleLabel_.lock()) t->setFrame(gfx::Rect(kSide, top + 27 - 4, W - 2 * kSide, 31));
    // With a 47 pt top inset, the phone row starts at 47 + 27 + 23 + 27 = 124, and its middle is
    // 124 + 23.5 = 147.5.
    const double phoneTop = top + 27 + 23 + 27;
    const double phoneMid = phoneTop + 47.0 / 2;
    // phoneMid - 23.5 equals phoneTop, so the 80 pt country view fills the left of the phone row.
    if (auto c = countryCodeView()) c->setFrame(gfx::Rect(kSide, phoneMid - 47.0 / 2, 80, 47));
    // The code button is right-aligned and its width switches between 76 and 44, so the phone
    // field's width follows it. At W = 375: btnX = 375 - 30 - 76 = 269, and the field is 269 - 6 -
    // 118 = 145 pt wide.
    const double btnX = W - kSide - countBtnWidth_;
    if (auto b = countBtn()) b->setFrame(gfx::Rect(btnX, phoneMid - 14, countBtnWidth_, 28));
    const double fieldX = kSide + 80 + 8;
    if (auto f = phoneField()) f->setFrame(gfx::Rect(fieldX, phoneTop, btnX - 6 - fieldX, 47));
    const double lineTop = phoneTop + 47;
    if (auto l = separator_.lock()) l->setFrame(gfx::Rect(kSide, lineTop, W - 2 * kSide, pixel));
    // Adding the pixel starts the code row below the separator line.
    const double codeTop = lineTop + pixel + 10;
    if (auto c = codeView()) c->setFrame(gfx::Rect(kSide, codeTop, W - 2 * kSide, 47));
    const double voiceTop = codeTop + 47 + 10;
    if (auto v = voiceBtn()) {
        // Its title is measured only while it shows: hidden, as it starts, it keeps its width.
        const double vw = v->isHidden() ? v->frame().width() : v->sizeThatFits({W, 30}).width;
        v->setFrame(gfx::Rect(kSide, voiceTop, vw, 30));
    }
    const double agreementTop = voiceTop + 30 + 25;
    // A 35 pt square centred 8 pt below agreementTop, the middle of the 16 pt first line, so its
    // top is agreementTop - 9.5.
    if (auto a = agreeBtn()) a->setFrame(gfx::Rect(20, agreementTop + 8 - 35.0 / 2, 35, 35));
    // One 16 pt line in Chinese; a longer translation wraps and pushes the login button down.
    double agreementHeight = kAgreementLineHeight;
    if (auto t = agreementView()) {
        const double w = agreementWidth(W);
        // Measured at its real width with up to 1000 pt of height, rounded up and never less than
        // one line: a measured 33.4 becomes 34.
        agreementHeight = std::max(kAgreementLineHeight, std::ceil(t->sizeThatFits({w, 1000}).height));
        t->setFrame(gfx::Rect(kAgreementX, agreementTop, w, agreementHeight));
    }
    if (auto l = loginBtn()) l->setFrame(gfx::Rect(kSide, agreementTop + agreementHeight + 20, W - 2 * kSide, 48));
}

// 2 shows Thailand's code 66 and anything else shows China's 86; country() uses the same test.
void KLLoginAccountController::applyCountry() {
    if (auto c = countryCodeView()) c->configText(selectLanguageType_ == 2 ? "泰国(66)" : "中国(86)");
}

// Any value other than 0 becomes 0, so the type only alternates between 0 and 2.
void KLLoginAccountController::switchCountry() {
    selectLanguageType_ = selectLanguageType_ == 0 ? 2 : 0;
    applyCountry();
    // The same digits may be complete for one country and not the other; none is deleted.
    applyPhoneRule();
}

// Saves the text and selection before each edit and always allows it; phoneNumberFormat restores
// them when the edit adds digits past the limit.
bool KLLoginAccountController::textFieldShouldChangeCharacters(ui::TextField& field, gfx::TextRange, const std::string&) {
    previousText_ = field.text();
    previousSelection_ = field.selectedRange();
    return true;
}

void KLLoginAccountController::applyPhoneRule() {
    auto button = countBtn();
    if (!button) return;
    // Also while counting: an edit then re-applies the rule to the button (a request made
    // during the count is answered "too frequent" and counts again).
    const bool complete = isPhoneComplete();
    // The border follows the result: the theme's button colour when complete, separator grey
    // otherwise.
    button->setEnabled(complete);
    button->setBorderColor(complete ? UIColor::buttonNormalBackgroundColor() : UIColor::tableViewSeparatorColor());
}

void KLLoginAccountController::phoneNumberFormat() {
    auto field = phoneField();
    if (!field) return;
    const std::string text = field->text();
    // Cursor positions are UTF-16 units; digits and spaces are one unit each, so the
    // cursor lands after the digits that stood before it.
    size_t cursor = 0;
    const std::string digits = KLDigitInputFilter::asciiDigits(text, field->selectedRange().location, &cursor);
    // Only an edit that adds digits past the maximum is undone: after a switch to a
    // country with shorter numbers, deleting must still shorten the number.
    if (digits.size() > maxDigits(country(), digits) && digits.size() > digitsOf(previousText_).size()) {
        // In CN, a twelfth digit typed after 11 gives 12 > 11 and more digits than the saved text
        // held, so the saved text and cursor come back.
        field->setText(previousText_);
        field->setSelectedRange(previousSelection_);
        return;
    }
    const bool complete = !digits.empty() && digits.size() == maxDigits(country(), digits);
    // A complete number closes the keyboard; applyPhoneRule then enables the code button.
    if (complete) field->resignFirstResponder();
    applyPhoneRule();
    std::string formatted;
    size_t newCursor = cursor;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A space goes before the 4th and the 8th digit, so "13812345678" becomes "138 1234 5678".
        // With the cursor after 5 digits, only the first space lies before it, so the cursor moves
        // to 5 + 1 = 6.
        if (i == 3 || i == 7) {
            formatted += ' ';
            if (i < cursor) ++newCursor;
        }
        formatted += digits[i];
    }
    if (formatted != text) field->setText(formatted);
    // The selection is set on every pass and clamped to the formatted length.
    field->setSelectedRange({std::min(newCursor, formatted.size()), 0});
}

// Shrinks the button to kCountingWidth and asks for layout, so the phone field widens while
// counting; the end handler reverses both.
void KLLoginAccountController::startCountdown() {
    auto button = countBtn();
    if (!button) return;
    // Grey border to match the disabled state during the count.
    button->setBorderColor(UIColor::tableViewSeparatorColor());
    countBtnWidth_ = kCountingWidth;
    button->setEnabled(false);
    button->startCountDownWithSecond(kCountdownSeconds);
    view()->setNeedsLayout();
}

void KLLoginAccountController::getSmsCode() {
    kl_showKJSMessage(view(), KLLocalizedString("获取验证码"));
    fnd::Json params = {{"phone", phoneDigits()}, {"country", country()}};
    std::weak_ptr<KLLoginAccountController> weak = sharedAs<KLLoginAccountController>();
    KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(
        "translate.User.Login.smsCode", params,
        [weak](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) {
            auto self = weak.lock();
            if (!self) return;
            // A reply whose message contains the "too frequent" word, raw or localised, is handled
            // like success. The count starts, but the server's message is shown instead of the
            // sent text.
            const bool frequent = msg.find("频繁") != std::string::npos || msg.find(KLLocalizedString("频繁")) != std::string::npos;
            if (state == 0 || frequent) {
                ui::kl_hideHUD(self->view());
                self->startCountdown();
                if (auto code = self->codeView()) {
                    code->clearInput();
                    code->becomeResponder();
                }
                // The code itself never reaches the app: it goes to the phone only.
                ui::kl_showMessageDuration(self->view(), state == 0 ? KLLocalizedString("验证码已发送") : msg, kMessageSeconds);
                return;
            }
            ui::kl_showErrorDuration(self->view(), msg, kMessageSeconds);
        });
    // Set as soon as the request is sent, whatever its reply.
    codeRequested_ = true;
}

void KLLoginAccountController::getVoiceCodeClick() {
    kl_showKJSMessage(view(), KLLocalizedString("获取验证码"));
    // A different endpoint with sms_type 1 and no country. On success it only clears the code
    // input and starts no countdown.
    fnd::Json params = {{"phone", phoneDigits()}, {"sms_type", "1"}};
    std::weak_ptr<KLLoginAccountController> weak = sharedAs<KLLoginAccountController>();
    KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(
        "wop.login.smsCode", params, [weak](uint64_t state, int32_t, const std::string& msg, const fnd::Json&) {
            auto self = weak.lock();
            if (!self) return;
            if (state == 0) {
                ui::kl_showSuccessDuration(self->view(), KLLocalizedString("请注意来电"), kMessageSeconds);
                if (auto code = self->codeView()) code->clearInput();
                return;
            }
            ui::kl_showErrorDuration(self->view(), msg, kMessageSeconds);
        });
    codeRequested_ = true;
}

void KLLoginAccountController::updateLoginEnabled() {
    auto login = loginBtn();
    auto agree = agreeBtn();
    auto code = codeView();
    if (!login) return;
    // All of these must hold: toggle selected, exactly 4 UTF-16 units in the code view, and a code
    // requested. Three digits keep the button disabled.
    const bool ready = agree && agree->isSelected() && code && gfx::utf16Length(code->text()) == 4 && codeRequested_;
    login->setEnabled(ready);
}

void KLLoginAccountController::clickAgreeBtn() {
    if (auto agree = agreeBtn()) agree->setSelected(!agree->isSelected());
    updateLoginEnabled();
}

void KLLoginAccountController::codeSplitInputViewTextChanged(DDCodeSplitInputView& view) {
    auto agree = agreeBtn();
    // The same test as updateLoginEnabled, but a ready code also submits at once, so the fourth
    // digit logs in without a tap.
    const bool ready = gfx::utf16Length(view.text()) == 4 && codeRequested_ && agree && agree->isSelected();
    if (auto login = loginBtn()) login->setEnabled(ready);
    if (ready) loginHandle();
}

// Login messages go on the navigation controller's view when there is one, else on the page's own
// view; both show and hide use this host.
std::shared_ptr<ui::View> KLLoginAccountController::hudHostForLogin() {
    if (auto nav = navigationController()) return nav->view();
    return view();
}

void KLLoginAccountController::loginHandle() {
    // Stops a second submission while one is in flight, such as a tap after the fourth digit
    // already submitted. Both reply branches clear it when the page still exists.
    if (startLogining_) return;
    startLogining_ = true;
    kl_showKJSMessage(hudHostForLogin(), KLLocalizedString("正在登录"));
    auto code = codeView();
    // Sends the code view's text as typed, or an empty code if the view is gone.
    fnd::Json params = {{"phone", phoneDigits()}, {"verification_code", code ? code->text() : ""}};
    std::weak_ptr<KLLoginAccountController> weak = sharedAs<KLLoginAccountController>();
    KLRequestDeadline::reqWithInterfaceParamerCompletionHandler(
        "translate.User.Login.mobileLogin", params,
        [weak](uint64_t state, int32_t, const std::string& msg, const fnd::Json& data) {
            auto self = weak.lock();
            // A failed login also stops the code countdown and clears startLogining_ so another
            // attempt can run.
            if (state != 0) {
                KLLogWarn("账号登陆退出_登陆失败=%s", msg.c_str());
                if (!self) return;
                if (auto button = self->countBtn()) button->stopCountDown();
                ui::kl_showErrorDuration(self->hudHostForLogin(), msg, kLoginErrorSeconds);
                self->startLogining_ = false;
                return;
            }
            KLLogWarn("账号登陆退出_登陆成功！！！");
            if (self) ui::kl_hideHUD(self->hudHostForLogin());
            // These run even if the page is gone. The old account is cleared before the reply's
            // data is stored, and only then is the notification posted.
            KLAccountManager::exitAccount();
            KLAccountManager::setupAccountInfo(data);
            fnd::NotificationCenter::defaultCenter().post(KLUserDidLoginSuccessNotification, nullptr);
            if (!self) return;
            // The dismiss completion takes its own weak pointer. The success handler runs only
            // after the dismissal and only if the controller still exists.
            std::weak_ptr<KLLoginAccountController> again = self;
            self->dismiss(false, [again] {
                auto page = again.lock();
                if (page && page->loginSuccessHandler_) page->loginSuccessHandler_();
            });
            self->startLogining_ = false;
        });
}

bool KLLoginAccountController::textViewShouldInteractWithURL(ui::TextView&, const std::string& url, gfx::TextRange,
                                                             ui::TextItemInteraction) {
    // Only the two link keys from buildControls open a web page, pushed with animation, and false
    // stops the text view's own handling. Any other URL returns true and is left to the text view.
    std::string address;
    if (url == "privateProtocol")
        address = KLInterfaceConfig::shared().privacyUrl();
    else if (url == "userProtocol")
        address = KLInterfaceConfig::shared().userProtocolUrl();
    else
        return true;
    auto page = std::make_shared<KLWebViewController>();
    page->setUrl(address);
    if (auto nav = navigationController()) nav->pushViewController(page, true);
    return false;
}
