// Regular-expression checks on ICU, the brightness ramp on the virtual clock, the scroll
// pre-load trigger, attributed texts and the main-thread call.
#include <gtest/gtest.h>

#include <thread>

#include "KLRegularExpression.h"
#include "KLScreenBrightnessManager.h"
#include "NSAttributedString+NSStringHelper.h"
#include "NSObject+DVPerformSelectorOnMainThreadWithTwoObjs.h"
#include "UIViewController+PreLoading.h"
#include "platform/ui/UiTest.h"
#include "ui/Application.h"
#include "ui/Screen.h"

using uitest::UiTest;

// A match anywhere in the text is enough for several checks: the email, IP and URL rows accept
// surrounding words, and the id-card rows accept 15 leading or 18 trailing digits. The phone rows
// reject 12 digits, and the password rows hold the length to 7 through 19.
TEST(RegularExpression, ChecksAcceptWhatTheirPatternsFindAnywhere) {
    using R = KLRegularExpression;
    // One row of the table: a label for the failure message, the check under test, its input and
    // the expected verdict.
    struct Case {
        const char* check;
        bool (*fn)(const std::string&);
        const char* text;
        bool accepted;
    };
    // Empty input is not treated alike: the all-number check accepts "", while the English and
    // Chinese checks reject it. Full-width digits do not count as digits.
    const Case cases[] = {
        {"phone", R::isPhoneNumber, "13812345678", true},
        {"phone", R::isPhoneNumber, "19912345678", true},
        {"phone", R::isPhoneNumber, "12812345678", false},   // second digit 2
        {"phone", R::isPhoneNumber, "138123456789", false},  // 12 digits
        {"phone", R::isPhoneNumber, "1|123456789", true},    // the digit class also holds "|"
        {"email", R::detectionIsEmailQualified, "li@example.com", true},
        {"email", R::detectionIsEmailQualified, "write to li@example.com today", true},
        {"email", R::detectionIsEmailQualified, "li@example", false},
        {"id card", R::detectionIsIdCardNumberQualified, "110101199003071234", true},
        {"id card", R::detectionIsIdCardNumberQualified, "110101900307123", true},
        {"id card", R::detectionIsIdCardNumberQualified, "123456789012345abc", true},  // begins with 15 digits
        {"id card", R::detectionIsIdCardNumberQualified, "x123456789012345678", true}, // ends with 18 digits
        {"id card", R::detectionIsIdCardNumberQualified, "12345678901234", false},
        {"password", R::detectionIsPasswordQualified, "a1_abcd", true},               // 7 characters
        {"password", R::detectionIsPasswordQualified, "ab12345678901234567", true},   // 19
        {"password", R::detectionIsPasswordQualified, "a1abcd", false},               // 6
        {"password", R::detectionIsPasswordQualified, "ab123456789012345678", false}, // 20
        {"password", R::detectionIsPasswordQualified, "1abcdefg", false},             // starts with a digit
        {"ip", R::detectionIsIPAddress, "192.168.1.20", true},
        {"ip", R::detectionIsIPAddress, "host 10.0.0.1 is up", true},
        {"ip", R::detectionIsIPAddress, "256.1.1", false},
        {"all number", R::detectionIsAllNumber, "", true},
        {"all number", R::detectionIsAllNumber, "0123", true},
        {"all number", R::detectionIsAllNumber, "12a", false},
        {"all number", R::detectionIsAllNumber, "１２", false},
        {"english", R::detectionIsEnglishAlphabet, "Hello", true},
        {"english", R::detectionIsEnglishAlphabet, "Hello world", false},
        {"english", R::detectionIsEnglishAlphabet, "", false},
        {"url", R::detectionIsUrl, "see https://example.com/a", true},
        {"url", R::detectionIsUrl, "www.example.com", true},
        {"url", R::detectionIsUrl, "no address here.", false},
        {"chinese", R::detectionIsChinese, "abc中文", true},
        {"chinese", R::detectionIsChinese, "ไทย abc", false},
        {"chinese", R::detectionIsChinese, "", false},
    };
    // The label and the quoted text are streamed into each failure, so a failing row can be told
    // apart from the others in the same loop.
    for (const auto& c : cases) EXPECT_EQ(c.fn(c.text), c.accepted) << c.check << ": \"" << c.text << "\"";

    // The second argument is searched for inside the first as a pattern. Here the phrase is
    // contained in the text, so the result is true.
    EXPECT_TRUE(R::detectionNormalTextWithHighLightText("预约翻译服务", "翻译"));
    EXPECT_FALSE(R::detectionNormalTextWithHighLightText("预约翻译服务", "通话"));
    EXPECT_FALSE(R::detectionNormalTextWithHighLightText("a(b", "("));  // does not compile
    // An empty text is rejected even by ".*", which would match zero characters.
    EXPECT_FALSE(R::detectionNormalTextWithHighLightText("", ".*"));
}

// The manager is one shared instance, so whatever one test leaves running would carry into the
// next; TearDown resets it on the virtual clock.
class Brightness : public UiTest {
protected:
    KLScreenBrightnessManager& manager = KLScreenBrightnessManager::sharedBrightnessManager();
    // Brightness is a fraction from 0 to 1, while the manager counts in whole percent.
    static double screen() { return ui::Screen::main().brightness(); }
    // The downward ramp moves one percent per 0.01 s tick. Even from 90 down to 0 it needs 90
    // ticks (0.9 s), so 2 s lets any ramp finish and drop its timer before UiTest tears down.
    void TearDown() override {
        manager.removeObserver();
        manager.didBrightnessShouldDown();
        advance(2);
        UiTest::TearDown();
    }
};

TEST_F(Brightness, RampsTo90PercentWhileShownAndBackWhenGone) {
    ui::Screen::main().setBrightness(0.3);
    manager.didCtlDidLoad();
    // didCtlDidLoad stores the starting brightness in percent: 0.3 becomes 30, the level the ramp
    // later returns to.
    EXPECT_EQ(manager.currentValue(), 30);
    // Appearing starts the upward ramp toward 90 percent. At one percent per tick, 30 ticks reach
    // 0.60 and 60 ticks reach 0.90.
    manager.didCtlWillAppear();
    // Ticks every 0.01 s; half a tick of margin keeps the counts exact.
    advance(0.01 * 30 + 0.005);
    EXPECT_NEAR(screen(), 0.60, 1e-9);
    advance(0.01 * 30);
    EXPECT_NEAR(screen(), 0.90, 1e-9);
    // The timer is still alive after the 60th tick; only the next tick notices the target and
    // stops.
    ASSERT_TRUE(manager.brightnessTimer());
    advance(0.01);  // the 61st tick finds 90 and drops the timer
    EXPECT_FALSE(manager.brightnessTimer());
    EXPECT_NEAR(screen(), 0.90, 1e-9);

    // Disappearing ramps back down to the stored 30 at the same pace.
    manager.didCtlWillDisappear();
    advance(0.01 * 30 + 0.005);
    EXPECT_NEAR(screen(), 0.60, 1e-9);
    advance(0.01 * 30);
    EXPECT_NEAR(screen(), 0.30, 1e-9);
    // Five more ticks show the ramp stops at the stored level and does not go below it.
    advance(0.05);
    EXPECT_NEAR(screen(), 0.30, 1e-9);
    EXPECT_FALSE(manager.brightnessTimer());
}

// From 0.5 the ramp needs 40 ticks (0.4 s), so 0.405 covers it with half a tick to spare.
// Resigning ramps back to 0.5 and becoming active ramps up again, each within 0.5 s.
TEST_F(Brightness, ResigningActiveLowersAndBecomingActiveRaisesAgain) {
    ui::Screen::main().setBrightness(0.5);
    manager.didCtlDidLoad();
    manager.didCtlWillAppear();
    advance(0.405);
    EXPECT_NEAR(screen(), 0.90, 1e-9);
    ui::Application::shared().becomeActive();
    ui::Application::shared().resignActive();
    advance(0.5);
    EXPECT_NEAR(screen(), 0.50, 1e-9);
    ui::Application::shared().becomeActive();
    advance(0.5);
    EXPECT_NEAR(screen(), 0.90, 1e-9);
}

// Above the 90 percent target, appearing starts no timer, and disappearing leaves the brightness
// where it was.
TEST_F(Brightness, AlreadyBrightScreensAreLeftAlone) {
    ui::Screen::main().setBrightness(0.95);
    manager.didCtlDidLoad();
    manager.didCtlWillAppear();
    EXPECT_FALSE(manager.brightnessTimer());
    manager.didCtlWillDisappear();
    advance(0.01);  // the first downward tick finds nothing to do
    EXPECT_FALSE(manager.brightnessTimer());
    EXPECT_NEAR(screen(), 0.95, 1e-9);
}

namespace {
// Counts how often the pre-load condition is met, so each row can check for exactly one trigger or
// none.
struct ListPage : UIViewControllerPreLoading {
    int triggers = 0;
    void didMatchPreLoadingState() override { ++triggers; }
};
}  // namespace

// Worked out from the rows: with 600 visible, content must exceed 1.5 × 600 = 900, and content −
// offset − 600 must be under 0.75 × 600 = 450. For example, 2000 − 950.1 − 600 = 449.9 fires.
TEST(PreLoading, FiresWithLessThanThreeQuartersOfAScreenLeft) {
    struct Case {
        double content, offset;
        bool fires;
    };
    // Visible height 600: the trigger needs content above 900 and less than 450 below.
    const Case cases[] = {
        {900, 300, false},    // exactly 1.5 screens: never
        {2000, 950.1, true},  // 449.9 left
        {2000, 950, false},   // 450 left
        {2000, 0, false},
        {2000, 1400, true},   // at the bottom
    };
    for (const auto& c : cases) {
        // A fresh scroll view and page per row keep the trigger counts from adding up across rows.
        ui::ScrollView scroll(gfx::Rect{0, 0, 375, 600});
        scroll.setContentSize({375, c.content});
        // The origin of the bounds is the scroll offset.
        scroll.setBounds({0, c.offset, 375, 600});
        ListPage page;
        page.preloadingScrollViewDidScroll(&scroll);
        EXPECT_EQ(page.triggers, c.fires ? 1 : 0) << c.content << " / " << c.offset;
    }
    ListPage page;
    std::vector<std::pair<bool, bool>> seen;
    // One assignment reports twice: first with the prior flag set and the old value false, then
    // after the change with the new value true.
    page.addIsScrollPreloadingObserver([&](bool prior, bool value) { seen.emplace_back(prior, value); });
    page.setIsScrollPreloading(true);
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
    // A null scroll view is ignored and triggers nothing.
    page.preloadingScrollViewDidScroll(nullptr);
    EXPECT_EQ(page.triggers, 0);
}

// The plain variant yields a single run in the system font with no paragraph style. The spacing
// variant adds a paragraph style with that line spacing and character wrapping.
TEST(AttributedText, SystemFontAndCharacterWrapping) {
    auto plain = NSAttributedString::attributedStringWithStringFontOfSize("你好 world", 15);
    EXPECT_EQ(plain.string(), "你好 world");
    ASSERT_EQ(plain.runs().size(), 1u);
    EXPECT_EQ(plain.runs()[0].attributes.font, gfx::Font::systemFont(15));
    EXPECT_FALSE(plain.runs()[0].attributes.paragraphStyle.has_value());

    auto spaced = NSAttributedString::attributedStringWithStringFontOfSizeLineSpacing("一段文字", 14, 4);
    ASSERT_TRUE(spaced.runs()[0].attributes.paragraphStyle.has_value());
    EXPECT_EQ(spaced.runs()[0].attributes.paragraphStyle->lineSpacing, 4);
    EXPECT_EQ(spaced.runs()[0].attributes.paragraphStyle->lineBreakMode, gfx::LineBreakMode::CharWrap);
}

namespace {
// Records each call's joined arguments and the thread it ran on.
struct Receiver {
    std::vector<std::string> calls;
    std::thread::id thread;
    // The int arrives as a shared_ptr, so the test can watch how long the queued call keeps it
    // alive.
    void take(std::string a, std::shared_ptr<int> b) {
        calls.push_back(a + std::to_string(*b));
        thread = std::this_thread::get_id();
    }
};
}  // namespace

class MainThreadCall : public UiTest {};

TEST_F(MainThreadCall, RunsInlineOnMainAndOnMainFromElsewhere) {
    auto r = std::make_shared<Receiver>();
    // Called on the main thread, the call runs at once even with wait false.
    performSelectorOnMainThreadWithObjectWithObjectWaitUntilDone(r, &Receiver::take, std::string("a"),
                                                                 std::make_shared<int>(1), false);
    EXPECT_EQ(r->calls, std::vector<std::string>{"a1"});  // inline, even without waiting

    // Observes the worker's argument without owning it.
    std::weak_ptr<int> arg;
    std::thread worker([&] {
        auto b = std::make_shared<int>(2);
        arg = b;
        performSelectorOnMainThreadWithObjectWithObjectWaitUntilDone(r, &Receiver::take, std::string("b"), b, false);
    });
    worker.join();
    // The worker has ended and its own pointer is gone, so only the pending call can still hold
    // the argument.
    EXPECT_FALSE(arg.expired());  // kept alive until the call has run
    // drain runs the queued call on this thread, which is the main thread, and then releases the
    // argument.
    drain();
    EXPECT_EQ(r->calls.back(), "b2");
    EXPECT_EQ(r->thread, std::this_thread::get_id());
    EXPECT_TRUE(arg.expired());

    // With wait true the waiter blocks until the main thread runs the call. That can only happen
    // while this thread processes its queue inside waitFor.
    bool returned = false;
    std::thread waiter([&] {
        performSelectorOnMainThreadWithObjectWithObjectWaitUntilDone(r, &Receiver::take, std::string("c"),
                                                                     std::make_shared<int>(3), true);
        returned = true;
    });
    EXPECT_TRUE(waitFor([&] { return r->calls.size() == 3; }));
    waiter.join();
    EXPECT_TRUE(returned);

    // A null receiver with wait true must simply return; the test passes only if it neither hangs
    // nor crashes.
    std::shared_ptr<Receiver> none;
    performSelectorOnMainThreadWithObjectWithObjectWaitUntilDone(none, &Receiver::take, std::string("d"),
                                                                 std::make_shared<int>(4), true);
}
