// The common alert, the charge prompt and the privacy consent: their presentation values,
// buttons that never close by themselves, agree / refuse, and the two links.
#include <gtest/gtest.h>

#include <functional>

#include "AlertController+CommonStyle.h"
#include "KLInterfaceConfig.h"
#include "KLLocalizedString.h"
#include "KLNavigationController.h"
#include "KLPrivacyPolicyAlertController.h"
#include "KLWebViewController.h"
#include "foundation/Bundle.h"
#include "foundation/UserDefaults.h"
#include "kits/KLLocalizedHelper.h"
#include "platform/ui/UiTest.h"
#include "ui/Application.h"
#include "ui/Label.h"
#include "ui/TouchDriver.h"

using uitest::UiTest;

namespace {

// Shows a plain view controller in a window as the root that each test presents its alert from.
class Alerts : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        root = std::make_shared<ui::ViewController>();
        showWindow(root);
    }
    // Presents without animation, then drains the queue and finishes transitions, so the alert is
    // on screen and laid out before a test reads any frames. The assert records a fatal failure if
    // the root is not presenting `vc`.
    void present(const std::shared_ptr<ui::ViewController>& vc) {
        root->present(vc, false);
        drain();
        ui::ViewController::finishRunningTransitions();
        ASSERT_EQ(root->presentedViewController(), vc);
    }
    std::shared_ptr<ui::ViewController> root;
};

// Depth-first search of the view tree for the first button whose title equals `title`; it returns
// nullptr when there is none. The shared pointer comes from the button's own shared_from_this, so
// the button must already be owned by a shared_ptr.
std::shared_ptr<ui::Button> buttonTitled(ui::View& v, const std::string& title) {
    if (auto b = dynamic_cast<ui::Button*>(&v); b && b->title() == title)
        return std::static_pointer_cast<ui::Button>(b->shared_from_this());
    for (auto& s : v.subviews())
        if (auto found = buttonTitled(*s, title)) return found;
    return nullptr;
}

// The expected label width, 215, is 375 minus 160, and the label starts 30 points in.
// `tapBackground` returning false while the root still presents the alert means a background tap
// does not dismiss it.
TEST_F(Alerts, CommonAlertIsCentredAndIgnoresBackgroundTaps) {
    auto alert = AlertController::factoryCommonAlertCtl("定位服务未开启");
    alert->addAction(ui::AlertAction::create("好的", ui::AlertActionStyle::Default));
    EXPECT_EQ(alert->preferredStyle(), ui::AlertStyle::Alert);
    EXPECT_EQ(alert->animationType(), 5);
    EXPECT_EQ(alert->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    EXPECT_FALSE(alert->automaticallySetsModalPresentationStyle());
    EXPECT_DOUBLE_EQ(alert->minDistanceToEdges(), 50);
    present(alert);
    auto label = std::dynamic_pointer_cast<ui::Label>(alert->customHeaderView()->subviews().at(0));
    ASSERT_NE(label, nullptr);
    EXPECT_DOUBLE_EQ(label->frame().width(), 375 - 160);
    EXPECT_DOUBLE_EQ(label->frame().x(), 30);
    EXPECT_FALSE(alert->tapBackground());
    EXPECT_EQ(root->presentedViewController(), alert);
}

// Each button runs its own block exactly once, and the alert stays presented afterwards, so
// closing it is left to the blocks.
TEST_F(Alerts, ChargePromptButtonsRunTheirBlocksAndLeaveClosingToThem) {
    int charges = 0, cancels = 0;
    auto alert = AlertController::factoryChargeAlertCtlWithContentChargeBlockCancelBlock(
        "通话将按分钟计费，余额不足时将自动挂断。", [&] { ++charges; }, [&] { ++cancels; });
    EXPECT_DOUBLE_EQ(alert->cornerRadius(), 15);
    EXPECT_DOUBLE_EQ(alert->minDistanceToEdges(), 30);
    EXPECT_TRUE(alert->needDialogBlur());
    present(alert);
    auto view = alert->customAlertView();
    EXPECT_DOUBLE_EQ(view->frame().width(), 300);
    // The content keeps its insets inside the 300-point view.
    auto content = std::dynamic_pointer_cast<ui::Label>(view->subviews().at(1));
    // The content starts 30 points in and is 240 wide, which leaves 30 on the right: 30 + 240 + 30
    // = 300.
    EXPECT_DOUBLE_EQ(content->frame().x(), 30);
    EXPECT_DOUBLE_EQ(content->frame().width(), 240);
    auto charge = buttonTitled(*view, "立即充值");
    auto cancel = buttonTitled(*view, "下次再充");
    ASSERT_TRUE(charge && cancel);
    // The cancel button ends 10 points above the bottom of the alert view.
    EXPECT_DOUBLE_EQ(cancel->frame().maxY() + 10, view->frame().height());
    ui::drive::tap(*charge);
    ui::drive::tap(*cancel);
    EXPECT_EQ(charges, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(alert->tapBackground());
    EXPECT_EQ(root->presentedViewController(), alert);
}

// With null blocks, tapping both buttons must neither crash nor close the alert.
TEST_F(Alerts, ChargePromptWithoutBlocksStillShowsBothButtons) {
    auto alert = AlertController::factoryChargeAlertCtlWithContentChargeBlockCancelBlock("内容", nullptr, nullptr);
    present(alert);
    auto charge = buttonTitled(*alert->customAlertView(), "立即充值");
    auto cancel = buttonTitled(*alert->customAlertView(), "下次再充");
    ASSERT_TRUE(charge && cancel);
    ui::drive::tap(*charge);
    ui::drive::tap(*cancel);
    EXPECT_EQ(root->presentedViewController(), alert);
}

// Resets the interface config so the link URLs are its defaults, then presents the consent
// controller wrapped in a navigation controller so that link taps can push pages onto it.
class Consent : public Alerts {
protected:
    void SetUp() override {
        Alerts::SetUp();
        KLInterfaceConfig::shared().reset();
        consent = std::make_shared<KLPrivacyPolicyAlertController>();
        nav = std::make_shared<KLNavigationController>(consent);
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        present(nav);
    }
    std::shared_ptr<KLPrivacyPolicyAlertController> consent;
    std::shared_ptr<KLNavigationController> nav;
};

// Agreeing runs the close handler and dismisses the whole navigation controller, leaving the root
// presenting nothing.
TEST_F(Consent, AgreeStoresTheFlagAndCloses) {
    EXPECT_EQ(consent->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    // Either the navigation controller hides its bar or the consent controller asks for it hidden.
    EXPECT_TRUE(nav->isNavigationBarHidden() || consent->prefersNavigationBarHidden());
    EXPECT_FALSE(fnd::UserDefaults::standard().boolForKey(KLUserDefaultsOfPrivacyGuideAgree));
    bool closed = false;
    consent->setCloseHandler([&] { closed = true; });
    ui::drive::tap(*consent->agreeButton());
    drain();
    EXPECT_TRUE(closed);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Written through to storage: a fresh read of the defaults file still has it.
    fnd::UserDefaults::standard().reload();
    EXPECT_TRUE(fnd::UserDefaults::standard().boolForKey(KLUserDefaultsOfPrivacyGuideAgree));
}

// Refusing calls the terminate hook once with status 0 in place of ending the process, and the
// agree flag stays unset.
TEST_F(Consent, RefuseEndsTheAppThroughTheTerminateHook) {
    std::vector<int> statuses;
    ui::Application::shared().setTerminateHook([&](int status) { statuses.push_back(status); });
    ui::drive::tap(*consent->refuseButton());
    EXPECT_EQ(statuses, std::vector<int>{0});
    EXPECT_FALSE(fnd::UserDefaults::standard().boolForKey(KLUserDefaultsOfPrivacyGuideAgree));
}

// Each link pushes a web page with its configured URL and sharing turned off. Popping without
// animation puts the consent back on top before the next case.
TEST_F(Consent, EachLinkPushesItsServicePageInsideTheDialog) {
    struct Case {
        const char* link;
        std::string url;
    };
    const Case cases[] = {{kKLPrivacyLinkPrivate, KLInterfaceConfig::shared().privacyUrl()},
                          {kKLPrivacyLinkUser, KLInterfaceConfig::shared().userProtocolUrl()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        ASSERT_TRUE(consent->textView()->tapLink(c.link));
        ui::ViewController::finishRunningTransitions();
        auto web = std::dynamic_pointer_cast<KLWebViewController>(nav->topViewController());
        ASSERT_NE(web, nullptr);
        EXPECT_EQ(web->url(), c.url);
        EXPECT_FALSE(web->isShareEnable());
        nav->popViewController(false);
        EXPECT_EQ(nav->topViewController(), consent);
    }
    // Any other URL is left to the default action, and no link tap stores consent.
    EXPECT_TRUE(consent->textViewShouldInteractWithURL(*consent->textView(), "https://example.com", {0, 1},
                                                       ui::TextItemInteraction::InvokeDefaultAction));
    EXPECT_FALSE(fnd::UserDefaults::standard().boolForKey(KLUserDefaultsOfPrivacyGuideAgree));
}

// Points the bundle at a temporary English table whose consent sentence holds only the privacy
// wording, so the user-agreement link must be absent.
TEST_F(Alerts, ConsentTextWithoutALinksWordsInItsLanguageHasNoSuchLink) {
    const std::string saved = fnd::Bundle::main().resourceRoot();
    const std::string dir = vs::tempDir("consent-lang");
    ASSERT_TRUE(vs::writeFile(dir + "/Localizable/en.json", R"({
        "我们将严格遵守相关法律法规和隐私政策以保护您的个人信息。请您阅读并同意《Vesparin隐私权政策》和《Vesparin用户协议》。":
            "Please read the <Privacy Policy>.",
        "《Vesparin隐私权政策》": "<Privacy Policy>",
        "《Vesparin用户协议》": "<User Agreement>"
    })"));
    fnd::Bundle::main().setResourceRoot(dir);
    auto& lang = KLLocalizedHelper::shared();
    lang.reloadTables();
    lang.setCurrentLanguage("en");
    const gfx::AttributedString text = KLPrivacyPolicyAlertController::consentText();
    std::vector<std::string> links;
    // Each run carrying a link attribute becomes "link=covered text".
    for (const auto& run : text.runs())
        if (run.attributes.link) links.push_back(*run.attributes.link + "=" + text.substringUtf8(run.range));
    // Language and resource root are restored before the assertion, so a failure does not leave
    // English tables loaded for later tests.
    lang.setCurrentLanguage("zh");
    fnd::Bundle::main().setResourceRoot(saved);
    lang.reloadTables();
    EXPECT_EQ(links, std::vector<std::string>{"privateProtocol=<Privacy Policy>"});
}

// The consent's title is one line in Chinese; the longer English and Thai titles wrap and
// push the text down rather than end in "…".
TEST_F(Alerts, ConsentTitleShowsWholeInEveryLanguage) {
    auto& lang = KLLocalizedHelper::shared();
    for (const char* language : {"zh", "en", "th"}) {
        lang.setCurrentLanguage(language);
        auto consent = std::make_shared<KLPrivacyPolicyAlertController>();
        present(consent);
        consent->view()->layoutIfNeeded();
        std::shared_ptr<ui::Label> title;
        // A std::function is used so the lambda can recurse. It keeps the label whose text equals
        // the localized title, and the last match wins.
        std::function<void(const std::shared_ptr<ui::View>&)> find = [&](const std::shared_ptr<ui::View>& v) {
            if (auto l = std::dynamic_pointer_cast<ui::Label>(v); l && l->text() == KLLocalizedString("感谢下载Vesparin！"))
                title = l;
            for (const auto& sub : v->subviews()) find(sub);
        };
        find(consent->view());
        ASSERT_TRUE(title) << language;
        // The title must fit without truncation in each language.
        EXPECT_FALSE(title->layoutInBounds().isTruncated()) << language << ": " << title->text();
        const gfx::Rect titleFrame = title->convertRectTo(title->bounds(), consent->view().get());
        const gfx::Rect textFrame = consent->textView()->convertRectTo(consent->textView()->bounds(), consent->view().get());
        // Both frames are converted to the consent view's coordinates, so a wrapped title must
        // push the text view down rather than overlap it.
        EXPECT_GE(textFrame.minY(), titleFrame.maxY()) << language;
        // Dismissing without animation lets the next language present on an empty root.
        root->dismiss(false);
        drain();
        ui::ViewController::finishRunningTransitions();
    }
    // Puts Chinese back for the tests that follow.
    lang.setCurrentLanguage("zh");
}

}  // namespace
