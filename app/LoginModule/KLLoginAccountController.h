#pragma once
// The sign-in page: a mobile number (China or Thailand), a 4-digit one-time code by SMS,
// the agreement toggle, and the login that hands the account to the account manager and
// announces it with KLUserDidLoginSuccessNotification (declared in KLAccountManager.h).
//
// The code button: disabled until the number is complete; a sent code (or a "too
// frequent" answer) counts 60 s down at width 44 ("60s" ... "1s"), then "重新获取" at 76.
// A complete number is 11 digits for China; for Thailand 10 when it starts with "0",
// else 9. Longer input is refused (the edit is undone).
// Every request the page waits on ends: the channel's replies, or the request deadline.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DDCodeSplitInputView.h"
#include "KLAccountManager.h"
#include "KLCountryCodeView.h"
#include "graphics/AttributedString.h"
#include "ui/Button.h"
#include "ui/CountdownButton.h"
#include "ui/TextField.h"
#include "ui/Screen.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

class KLGradientButton;

inline constexpr const char* KLUserDefaultsOfLaunchGuideDisplayed = "KLUserDefaultsOfLaunchGuideDisplayed";

class KLLoginAccountController : public ui::ViewController,
                                 public DDCodeSplitInputViewDelegate,
                                 public ui::TextViewDelegate,
                                 public ui::TextFieldDelegate {
public:
    static constexpr double kCodeButtonWidth = 76;
    static constexpr double kCountingWidth = 44;
    static constexpr int64_t kCountdownSeconds = 60;

    KLLoginAccountController();

    // The texts of the page's first frame in the fonts they show in, in the order the page
    // lays them out, then the number pad's keys and the status bar's clock drawn with it: what
    // the text engine loads ahead while the app starts (gfx::prepareTextEngine), on its own
    // thread: this makes no view and reads only the localised texts.
    static std::vector<gfx::AttributedString> firstFrameTexts(const ui::DeviceProfile& profile);

    const std::function<void()>& loginSuccessHandler() const { return loginSuccessHandler_; }
    void setLoginSuccessHandler(std::function<void()> handler) { loginSuccessHandler_ = std::move(handler); }

    // Controls (owned by the view tree).
    std::shared_ptr<KLCountryCodeView> countryCodeView() const { return countryCodeView_.lock(); }
    std::shared_ptr<ui::TextField> phoneField() const { return phoneField_.lock(); }
    std::shared_ptr<ui::CountdownButton> countBtn() const { return countBtn_.lock(); }
    std::shared_ptr<DDCodeSplitInputView> codeView() const { return codeView_.lock(); }
    std::shared_ptr<ui::Button> agreeBtn() const { return agreeBtn_.lock(); }
    std::shared_ptr<ui::Button> voiceBtn() const { return voiceBtn_.lock(); }
    std::shared_ptr<ui::TextView> agreementView() const { return agreementView_.lock(); }
    std::shared_ptr<KLGradientButton> loginBtn() const { return loginBtn_.lock(); }

    uint64_t selectLanguageType() const { return selectLanguageType_; }
    bool codeRequested() const { return codeRequested_; }
    bool startLogining() const { return startLogining_; }
    // "CN" or "TH".
    std::string country() const { return selectLanguageType_ == 2 ? "TH" : "CN"; }
    // The phone field's digits.
    std::string phoneDigits() const;
    bool isPhoneComplete() const;

    // Actions.
    void getSmsCode();
    void getVoiceCodeClick();
    void clickAgreeBtn();
    void loginHandle();
    void phoneNumberFormat();
    void switchCountry();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // DDCodeSplitInputViewDelegate
    void codeSplitInputViewTextChanged(DDCodeSplitInputView& view) override;
    // ui::TextViewDelegate
    bool textViewShouldInteractWithURL(ui::TextView& textView, const std::string& url, gfx::TextRange range,
                                       ui::TextItemInteraction interaction) override;
    // ui::TextFieldDelegate (the phone field: remembers what it showed before each edit)
    bool textFieldShouldChangeCharacters(ui::TextField& field, gfx::TextRange range,
                                         const std::string& replacement) override;

private:
    void buildControls();
    void applyCountry();
    void applyPhoneRule();
    void startCountdown();
    void updateLoginEnabled();
    std::shared_ptr<ui::View> hudHostForLogin();

    std::weak_ptr<KLCountryCodeView> countryCodeView_;
    std::weak_ptr<ui::Label> titleLabel_;
    std::weak_ptr<ui::TextField> phoneField_;
    std::weak_ptr<ui::View> separator_;
    std::weak_ptr<ui::CountdownButton> countBtn_;
    std::weak_ptr<DDCodeSplitInputView> codeView_;
    std::weak_ptr<ui::Button> voiceBtn_;
    std::weak_ptr<ui::Button> agreeBtn_;
    std::weak_ptr<ui::TextView> agreementView_;
    std::weak_ptr<KLGradientButton> loginBtn_;

    uint64_t selectLanguageType_ = 0;
    bool codeRequested_ = false;
    bool startLogining_ = false;
    double countBtnWidth_ = kCodeButtonWidth;
    std::function<void()> loginSuccessHandler_;
    std::string previousText_;
    gfx::TextRange previousSelection_;
};
