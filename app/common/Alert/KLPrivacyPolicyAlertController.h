#pragma once
// The first-run consent to the privacy policy and the user agreement. The main tab wraps
// it in a navigation controller and presents it, without animation, until the interpreter
// agrees. Agreeing stores "KLUserDefaultsOfPrivacyGuideAgree" and closes the dialog;
// refusing ends the app through the application's terminate hook. The two links open the
// service's pages inside the dialog's own navigation controller. A language whose text
// lacks a link's words simply shows no such link.
#include <functional>
#include <memory>

#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/TextView.h"
#include "ui/ViewController.h"

inline constexpr const char* KLUserDefaultsOfPrivacyGuideAgree = "KLUserDefaultsOfPrivacyGuideAgree";
inline constexpr const char* kKLPrivacyLinkPrivate = "privateProtocol";
inline constexpr const char* kKLPrivacyLinkUser = "userProtocol";

class KLPrivacyPolicyAlertController : public ui::ViewController, public ui::TextViewDelegate {
public:
    KLPrivacyPolicyAlertController();

    void viewDidLoad() override;
    void setupViews();
    void viewDidLayoutSubviews() override;
    void refuseClicked();
    void agreeBtnClicked();

    bool textViewShouldInteractWithURL(ui::TextView& textView, const std::string& url, gfx::TextRange range,
                                       ui::TextItemInteraction interaction) override;

    // The consent text as it is shown (links included).
    static gfx::AttributedString consentText();

    std::shared_ptr<ui::TextView> textView() const { return textView_; }
    std::shared_ptr<ui::Button> refuseButton() const { return refuseButton_; }
    std::shared_ptr<ui::Button> agreeButton() const { return agreeButton_; }
    std::shared_ptr<ui::View> containerView() const { return container_; }

    // Runs once the dialog has closed itself (after its dismissal).
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

private:
    void closeSelf();
    std::function<void()> closeHandler_;
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::Button> refuseButton_, agreeButton_;
};
