// The sign-in page and its code input: phone rules, the split-box input, and whole
// sign-ins against the embedded service on the virtual clock.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <functional>

#include "DDCodeSplitInputView.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLDatabaseManager.h"
#include "KLGradientButton.h"
#include "KLIMClientManager.h"
#include "KLPrivacyPolicyAlertController.h"
#include "KLTabBarController.h"
#include "KLLoggerManager.h"
#include "KLLoginAccountController.h"
#include "KLNavigationController.h"
#include "KLRequestDeadline.h"
#include "LoginTestSupport.h"
#include "UIColor+Theme.h"
#include "app/Classes/Network/UdpTestSupport.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "platform/ui/FramePixels.h"
#include "kits/KLLocalizedHelper.h"
#include "service/AccountHandlers.h"
#include "graphics/Image.h"
#include "graphics/Surface.h"
#include "graphics/TextLayout.h"
#include "ui/Hud.h"
#include "ui/LayerCompositor.h"
#include "ui/Snapshot.h"
#include "ui/Pasteboard.h"
#include "ui/Testing.h"
#include "ui/Window.h"

namespace {

class SignInTest : public vstest::ServiceTest {
protected:
    void SetUp() override {
        vstest::ServiceTest::SetUp();
        KLAccountManager::exitAccount();
        KLDatabaseManager::commonTableOfAccount()->remove();
        useVirtualClock();
        ui::resetForTesting();
        window = std::make_shared<ui::Window>();
        page = std::make_shared<KLLoginAccountController>();
        nav = std::make_shared<KLNavigationController>(page);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutIfNeeded();
    }
    void TearDown() override {
        fnd::RunLoop::main().drain();
        KLIMClientManager::shared().logout();
        window.reset();
        ui::resetForTesting();
        KLAccountManager::exitAccount();
        KLLocalizedHelper::shared().setCurrentLanguage("zh");
        vstest::ServiceTest::TearDown();
    }

    void typePhone(const std::string& text) {
        auto field = page->phoneField();
        field->becomeFirstResponder();
        field->type(text);
    }
    std::string hudText(const std::shared_ptr<ui::View>& host) {
        auto hud = ui::Hud::current(*host);
        return hud ? hud->text() : "";
    }
    std::string codeTitle() { return page->countBtn()->title().value_or(""); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<KLLoginAccountController> page;
    std::shared_ptr<KLNavigationController> nav;
};

TEST_F(SignInTest, PhoneFormattingAndTheCompleteRule) {
    auto field = page->phoneField();
    auto button = page->countBtn();
    EXPECT_FALSE(button->isEnabled());
    ui::Pasteboard::general().setString("138-1234-5678");
    field->becomeFirstResponder();
    ASSERT_TRUE(field->paste());
    EXPECT_EQ(field->text(), "138 1234 5678");
    EXPECT_EQ(field->selectedRange().location, 13u);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->borderColor(), UIColor::buttonNormalBackgroundColor());

    // A 12th digit is refused: text and cursor stay.
    field->becomeFirstResponder();
    field->setSelectedRange({5, 0});
    field->type("9");
    EXPECT_EQ(field->text(), "138 1234 5678");
    EXPECT_EQ(field->selectedRange().location, 5u);

    // Deleting a digit makes it incomplete again.
    field->setSelectedRange({13, 0});
    field->deleteBackward();
    EXPECT_EQ(field->text(), "138 1234 567");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->borderColor(), UIColor::tableViewSeparatorColor());
}

TEST_F(SignInTest, ThaiNumbersAndTheCountrySwitch) {
    struct Case {
        const char* name;
        const char* typed;
        const char* shown;
        bool complete;
    };
    const Case cases[] = {
        {"with leading zero", "0812345678", "081 2345 678", true},
        {"without leading zero", "812345678", "812 3456 78", true},
        {"one more is refused", "08123456789", "081 2345 678", true},
        {"short", "081234567", "081 2345 67", false},
    };
    page->switchCountry();
    ASSERT_EQ(page->country(), "TH");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->phoneField()->setText("");
        typePhone(c.typed);
        EXPECT_EQ(page->phoneField()->text(), c.shown);
        EXPECT_EQ(page->countBtn()->isEnabled(), c.complete);
    }
    // Back to China: ten digits are not a Chinese number; nothing is deleted.
    page->phoneField()->setText("");
    typePhone("0812345678");
    page->switchCountry();
    EXPECT_EQ(page->countryCodeView()->codeLabel()->text(), "中国(86)");
    EXPECT_EQ(page->phoneField()->text(), "081 2345 678");
    EXPECT_FALSE(page->countBtn()->isEnabled());
}

TEST_F(SignInTest, AfterASwitchToShorterNumbersBackspacesStillShorten) {
    typePhone("13812345678");
    page->switchCountry();
    ASSERT_EQ(page->country(), "TH");
    auto field = page->phoneField();
    field->becomeFirstResponder();
    field->setSelectedRange({field->text().size(), 0});
    field->deleteBackward();
    EXPECT_EQ(field->text(), "138 1234 567");
    EXPECT_FALSE(page->countBtn()->isEnabled());
    field->deleteBackward();
    EXPECT_EQ(field->text(), "138 1234 56");
    EXPECT_TRUE(page->countBtn()->isEnabled()) << "nine digits without a leading zero are a Thai number";
    // Still over the maximum after a switch, a digit more is refused.
    page->switchCountry();
    field->setText("");
    typePhone("13812345678");
    page->switchCountry();
    ASSERT_EQ(page->country(), "TH");
    field->becomeFirstResponder();
    field->setSelectedRange({field->text().size(), 0});
    field->type("9");
    EXPECT_EQ(field->text(), "138 1234 5678");
}

TEST_F(SignInTest, ThaiInterfaceStartsWithThailand) {
    KLLocalizedHelper::shared().setCurrentLanguage("th");
    auto thai = std::make_shared<KLLoginAccountController>();
    thai->loadViewIfNeeded();
    EXPECT_EQ(thai->country(), "TH");
    EXPECT_EQ(thai->countryCodeView()->codeLabel()->text(), "泰国(66)") << "the country texts are shown as they are";
    thai->switchCountry();
    EXPECT_EQ(thai->countryCodeView()->codeLabel()->text(), "中国(86)");
    EXPECT_EQ(KLLocalizedHelper::shared().currentLanguage(), "th") << "the country does not switch the language";
}

class CodeDelegate : public DDCodeSplitInputViewDelegate {
public:
    void codeSplitInputViewTextChanged(DDCodeSplitInputView& view) override { seen.push_back(view.text()); }
    std::vector<std::string> seen;
};

TEST_F(SignInTest, CodeInputTruncatesPasteAndPlacesTheCursor) {
    auto input = DDCodeSplitInputView::create(gfx::Rect(0, 0, 300, 47));
    input->setLength(4);
    input->setShowCursor(true);
    auto delegate = std::make_shared<CodeDelegate>();
    input->setDelegate(delegate);
    window->addSubview(input);
    EXPECT_EQ(input->boxWidth(), 67);  // floor((300 - 10 * 3) / 4)
    EXPECT_EQ(input->boxX(3), 231);

    // Hidden until editing begins, the cursor is not placed (which measures a digit); it is
    // placed before it shows.
    uint64_t& units = gfx::TextLayout::unitsLaidOut();
    const uint64_t before = units;
    input->setNeedsLayout();
    input->layoutIfNeeded();
    EXPECT_EQ(units, before);
    input->becomeResponder();
    EXPECT_FALSE(input->cursorIV()->isHidden());
    input->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(input->cursorIV()->frame().x() + input->cursorIV()->frame().width() / 2, 67 / 2.0);
    // Over the placeholder the cursor stands before its words, not through them.
    input->setPlaceholderText(std::string("输入短信验证码"));
    input->setNeedsLayout();
    input->layoutIfNeeded();
    ASSERT_TRUE(input->showsPlaceholder());
    EXPECT_LE(input->cursorIV()->frame().maxX(), input->placeholderX());
    EXPECT_GE(input->cursorIV()->frame().x(), 0);
    const double emptyMidY = input->cursorIV()->frame().midY();
    input->textField()->type("1");
    input->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(input->cursorIV()->frame().x() + input->cursorIV()->frame().width() / 2, 77 + 67 / 2.0);
    // Before the first digit the cursor already stands at the height of a digit's line.
    EXPECT_EQ(input->cursorIV()->frame().midY(), emptyMidY);
    EXPECT_EQ(delegate->seen, std::vector<std::string>{"1"});

    input->clearInput();
    delegate->seen.clear();
    ui::Pasteboard::general().setString("123456");
    input->becomeResponder();
    input->textField()->paste();
    EXPECT_EQ(input->text(), "1234");
    EXPECT_FALSE(input->textField()->isFirstResponder());
    EXPECT_EQ(delegate->seen, std::vector<std::string>{"1234"});
    // The cursor's blink: 1, 0, 0, 1, 1 over one second.
    auto blink = input->cursorIV()->animationForKey("ani");
    ASSERT_NE(blink, nullptr);
    EXPECT_EQ(blink->keyTimes, (std::vector<double>{0, 0.3, 0.6, 0.9, 1}));
    EXPECT_EQ(blink->duration, 1.0);
}

using uitest::framePixelsOffExact;

// Whether the last frame drew again (or moved) any pixel of `view`, at 2x.
bool lastFrameTouched(const ui::LayerCompositor& compositor, const ui::View& view) {
    const gfx::Rect r = view.convertRectTo(view.bounds(), nullptr);
    const gfx::Rect device{r.x() * 2, r.y() * 2, r.width() * 2, r.height() * 2};
    for (const auto& c : compositor.changedPixelsLastFrame())
        if (c.intersects(device)) return true;
    return false;
}

// The window draws only what changed between frames: each digit typed must show in the
// next frame as drawing everything shows it (not left out, half drawn or under the
// placeholder). Frames and the exact rendering are compared at the same instant.
TEST_F(SignInTest, EachTypedDigitShowsInTheWindowsNextFrame) {
    auto code = page->codeView();
    ui::LayerCompositor compositor;
    const double at = 100.25;  // the cursor's blink shown
    EXPECT_EQ(framePixelsOffExact(compositor, at), 0);
    code->becomeResponder();
    window->layoutIfNeeded();
    EXPECT_EQ(framePixelsOffExact(compositor, at), 0);
    for (const char* digit : {"1", "2", "3"}) {
        SCOPED_TRACE(digit);
        code->textField()->insertText(digit);
        EXPECT_EQ(framePixelsOffExact(compositor, at), 0);
    }
    code->textField()->deleteBackward();
    EXPECT_EQ(framePixelsOffExact(compositor, at), 0);
}

// The sign-in button sits off the pixel grid under its rounded clip. Its drawing is kept:
// the caret's blink below the phone field draws the caret again and leaves the button's
// pixels as they were, and they still match the exact rendering (the edge softened once).
TEST_F(SignInTest, TheCaretsBlinkLeavesTheSignInButtonAsDrawn) {
    auto login = page->loginBtn();
    ASSERT_TRUE(login);
    page->codeView()->becomeResponder();
    window->layoutIfNeeded();
    ui::LayerCompositor compositor;
    EXPECT_EQ(framePixelsOffExact(compositor, 100.0), 0);
    // Through a fade out and back in: each frame draws the caret anew.
    for (double at : {100.1, 100.2, 100.7, 100.8}) {
        SCOPED_TRACE(at);
        EXPECT_EQ(framePixelsOffExact(compositor, at), 0);
        EXPECT_FALSE(compositor.changedPixelsLastFrame().empty());
        EXPECT_FALSE(lastFrameTouched(compositor, *login));
        EXPECT_EQ(compositor.picturesMadeLastFrame(), 0u);
    }
}

// What the sign-in button shows changes in the frame after the change, as the exact
// rendering shows it: its states, its title, its size and its place (a third of a point,
// off the pixel grid again).
TEST_F(SignInTest, TheSignInButtonsOwnChangesShowInTheNextFrame) {
    auto login = page->loginBtn();
    ASSERT_TRUE(login);
    ui::LayerCompositor compositor;
    const double at = 100.0;
    EXPECT_EQ(framePixelsOffExact(compositor, at), 0);
    const gfx::Rect r = login->convertRectTo(login->bounds(), nullptr);
    ASSERT_NE(std::fmod(r.y() * 2, 1.0), 0.0) << "the button is expected off the pixel grid";
    struct Change {
        const char* name;
        std::function<void(KLGradientButton&)> apply;
    };
    const Change changes[] = {
        {"enabled", [](KLGradientButton& b) { b.setEnabled(true); }},
        {"highlighted", [](KLGradientButton& b) { b.setHighlighted(true); }},
        {"no longer highlighted", [](KLGradientButton& b) { b.setHighlighted(false); }},
        {"title", [](KLGradientButton& b) { b.setTitle("Sign in now"); }},
        {"wider and taller", [](KLGradientButton& b) { b.setFrame(b.frame().inset({-3, -20, -2, -20})); }},
        {"moved by a third of a point", [](KLGradientButton& b) { b.setFrame(b.frame().offset(1.0 / 3, 1.0 / 3)); }},
        {"disabled", [](KLGradientButton& b) { b.setEnabled(false); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply(*login);
        window->layoutIfNeeded();
        EXPECT_EQ(framePixelsOffExact(compositor, at), 0);
        EXPECT_TRUE(lastFrameTouched(compositor, *login));
    }
}

// Typed or pasted into either field, only decimal digits count, as ASCII digits; a pasted
// terminal control sequence goes whole, digits in its parameters included.
TEST_F(SignInTest, CodeAndPhoneFieldsTakeOnlyDigits) {
    struct Case {
        const char* name;
        std::string pasted;
        std::string code;   // what the code field holds (four boxes)
        std::string phone;  // the phone field's digits
    };
    const Case cases[] = {
        {"ASCII digits", "1234", "1234", "1234"},
        {"Thai digits", "\u0E51\u0E52\u0E53\u0E54", "1234", "1234"},
        {"Arabic-Indic digits", "\u0661\u0662\u0663\u0664", "1234", "1234"},
        {"extended Arabic-Indic digits", "\u06F5\u06F6\u06F7\u06F8", "5678", "5678"},
        {"full-width digits", "\uFF19\uFF18\uFF17\uFF16", "9876", "9876"},
        {"letters and signs", "a1b2-c3+d4", "1234", "1234"},
        {"NUL and line feed", std::string("1\0002\n3\r4", 7), "1234", "1234"},
        {"clear-screen sequence", "\x1b[2J5678", "5678", "5678"},
        {"colour sequence", "\x1b[38;5;196m1\x1b[0m2", "12", "12"},
        {"title string", "\x1b]0;99\x07" "34", "34", "34"},
        {"8-bit CSI", "\u009B" "3J7", "7", "7"},
        {"superscripts are not decimal digits", "\u00B2\u00B3" "1", "1", "1"},
    };
    auto code = page->codeView();
    auto phone = page->phoneField();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        code->clearInput();
        code->becomeResponder();
        ui::Pasteboard::general().setString(c.pasted);
        code->textField()->paste();
        EXPECT_EQ(code->text(), c.code);
        EXPECT_EQ(code->textField()->text(), c.code);

        phone->setText("");
        phone->becomeFirstResponder();
        ui::Pasteboard::general().setString(c.pasted);
        phone->paste();
        EXPECT_EQ(page->phoneDigits(), c.phone);
    }
    // Typed one key at a time, a stray letter changes nothing and the code still completes.
    code->clearInput();
    code->becomeResponder();
    for (const char* key : {"1", "x", "\u0E52", "3", "4"}) code->textField()->type(key);
    EXPECT_EQ(code->text(), "1234");
}

TEST_F(SignInTest, CountdownTicksThenOffersANewCode) {
    typePhone("13800000001");
    page->getSmsCode();
    ASSERT_TRUE(waitFor([&] { return page->countBtn()->isCounting(); }));
    EXPECT_EQ(hudText(page->view()), "验证码已发送");
    EXPECT_EQ(codeTitle(), "60s");
    window->layoutIfNeeded();
    EXPECT_EQ(page->countBtn()->frame().width(), 44);
    fnd::Clock::advance(59);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(codeTitle(), "1s");
    fnd::Clock::advance(1);
    fnd::RunLoop::main().drain();
    window->layoutIfNeeded();
    EXPECT_EQ(codeTitle(), "重新获取");
    EXPECT_TRUE(page->countBtn()->isEnabled());
    EXPECT_EQ(page->countBtn()->frame().width(), 76);
}

TEST_F(SignInTest, TooFrequentCountsDownLikeASentCode) {
    typePhone("13800000001");
    page->codeView()->textField()->setText("12");
    page->codeView()->setInputStr("12");
    service->answerInterface("translate.User.Login.smsCode",
                             svc::Reply::fail(svc::AccountHandlers::kTooFrequent, "请求过于频繁，请稍后再试"));
    page->getSmsCode();
    ASSERT_TRUE(waitFor([&] { return page->countBtn()->isCounting(); }));
    EXPECT_EQ(page->codeView()->text(), "");
    EXPECT_TRUE(page->codeRequested());
}

TEST_F(SignInTest, AutomaticLoginWrongCodeAndRetry) {
    KLLoggerManager::startServer();
    int notified = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        KLUserDidLoginSuccessNotification, [&](const fnd::Notification&) { ++notified; });
    typePhone("13800000001");
    page->clickAgreeBtn();
    page->getSmsCode();
    ASSERT_TRUE(waitFor([&] { return page->countBtn()->isCounting(); }));
    auto code = vstest::smsCodeFromControl(*service, "13800000001");
    ASSERT_EQ(code.size(), 4u);

    // A wrong code: the error shows, the count stops, a new attempt is allowed.
    const std::string wrong = code == "0000" ? "1111" : "0000";
    page->codeView()->becomeResponder();
    page->codeView()->textField()->type(wrong);
    ASSERT_TRUE(waitFor([&] { return hudText(nav->view()) == "验证码错误"; }));
    EXPECT_FALSE(page->startLogining());
    EXPECT_EQ(codeTitle(), "重新获取");
    EXPECT_EQ(KLAccountManager::currentAccount(), nullptr);

    page->codeView()->clearInput();
    page->codeView()->becomeResponder();
    page->codeView()->textField()->type(code);
    ASSERT_TRUE(waitFor([&] { return notified == 1; }));
    auto account = KLAccountManager::currentAccount();
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->uid(), 10001);
    EXPECT_EQ(account->isLogin(), 1);
    EXPECT_FALSE(page->startLogining());
    EXPECT_TRUE(KLAccountManager::configLoginAccount());
    const std::string session = account->sessionId().value_or("");
    EXPECT_EQ(service->user(10001)->session, session);

    // Neither the code nor the session reaches the app's logs.
    fnd::Logger::shared().flush();
    std::string logs;
    for (const auto& name : KLLoggerManager::sortedLogFileNames())
        logs += vs::readFile(KLLoggerManager::logsDirectory() + "/" + name);
    EXPECT_NE(logs.find("账号登陆退出_登陆成功"), std::string::npos);
    EXPECT_EQ(logs.find(session), std::string::npos);
    EXPECT_EQ(logs.find("\"" + code + "\""), std::string::npos);
    token.remove();
    KLLoggerManager::stopServer();

    // As start-up does on the notification: the main tab, whose IM sign-in presents the new
    // session.
    fnd::UserDefaults::standard().setBool(KLUserDefaultsOfPrivacyGuideAgree, true);
    ASSERT_TRUE(KLAccountManager::configLoginAccount());
    window->setRootViewController(std::make_shared<KLTabBarController>());
    EXPECT_TRUE(waitFor([&] { return service->isSignedIn(10001); }));
}

TEST_F(SignInTest, AWithheldLoginReplyEndsAtTheDeadline) {
    typePhone("13800000001");
    page->clickAgreeBtn();
    page->getSmsCode();
    ASSERT_TRUE(waitFor([&] { return page->countBtn()->isCounting(); }));
    service->answerInterface("translate.User.Login.mobileLogin", svc::Reply::fail(10002, ""));
    page->codeView()->becomeResponder();
    page->codeView()->textField()->type("1234");
    ASSERT_TRUE(page->startLogining());
    ASSERT_TRUE(waitFor([&] { return service->requestCount("translate.User.Login.mobileLogin") == 1; }));
    waitFor([] { return false; }, 0.3);
    EXPECT_TRUE(page->startLogining());
    fnd::Clock::advance(KLRequestDeadline::deadlineSeconds() + 0.1);
    ASSERT_TRUE(waitFor([&] { return !page->startLogining(); }));
    EXPECT_EQ(hudText(nav->view()), "请求超时，请稍后重试");
}

TEST_F(SignInTest, TheServiceRefusesBadNumbersAndExpiredCodes) {
    typePhone("13800000001");
    page->clickAgreeBtn();
    page->getSmsCode();
    ASSERT_TRUE(waitFor([&] { return page->countBtn()->isCounting(); }));
    auto code = vstest::smsCodeFromControl(*service, "13800000001");
    fnd::Clock::advance(svc::AccountHandlers::kCodeLifetime + 1);
    fnd::RunLoop::main().drain();
    page->codeView()->becomeResponder();
    page->codeView()->textField()->type(code);
    ASSERT_TRUE(waitFor([&] { return hudText(nav->view()) == "验证码已过期"; }));
}

}  // namespace
