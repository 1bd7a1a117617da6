// Alerts (the alert controller over a page, the window-level alert view and sheet) and the
// one-per-view HUD with its timers and completions.
#include <gtest/gtest.h>

#include <tuple>

#include "UiTest.h"
#include "ui/Alert.h"
#include "ui/Button.h"
#include "ui/TouchDriver.h"
#include "ui/View+KLProgressHUD.h"

using namespace ui;
using uitest::LoggingController;
using uitest::UiTest;

namespace {

// Fixture that puts a logging page on screen in the test window, so every alert test has a live
// controller to present from and a log that records only what happens to the page afterwards.
class Alerts : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        page = std::make_shared<LoggingController>("Page", log);
        showWindow(page);
        // Whatever showing the page recorded is cleared, so a later empty-log check means the
        // alert code itself added no entries for the page.
        log->clear();
    }
    // The log is shared with the page controller, which writes into the same vector the tests
    // read.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<LoggingController> page;
};

}  // namespace

// The charge handler records whether the alert is still presented when it runs; the single
// expected entry proves that dismissal comes first and that the cancel handler never runs.
TEST_F(Alerts, AlertControllerActionsDismissThenRunTheirHandler) {
    auto alert = AlertController::create("费用提示", "余额不足", AlertStyle::Alert);
    std::vector<std::string> order;
    alert->addAction(AlertAction::create("下次再充", AlertActionStyle::Cancel,
                                         [&](AlertAction&) { order.push_back("cancel"); }));
    auto charge = AlertAction::create("立即充值", AlertActionStyle::Default, [&](AlertAction&) {
        order.push_back(alert->presentingViewController() ? "handler while shown" : "handler after dismissal");
    });
    alert->addAction(charge);
    // Presented without animation; drain() then runs the pending main-loop work so the
    // presentation has settled before the checks.
    page->present(alert, false);
    drain();
    EXPECT_TRUE(log->empty());  // the page stays on screen under the alert
    EXPECT_EQ(page->presentedViewController(), alert);
    // A tap on the dimmed background does not close an alert by default.
    drive::tap(drive::pointIn(*alert->view(), {10, 10}));
    EXPECT_EQ(page->presentedViewController(), alert);
    // tapActionWithTitle reports false both for a title no action has and for an action that is
    // disabled, and runs nothing in either case; the action is enabled again before the real tap.
    EXPECT_FALSE(alert->tapActionWithTitle("没有这个"));
    charge->setEnabled(false);
    EXPECT_FALSE(alert->tapActionWithTitle("立即充值"));
    charge->setEnabled(true);
    // A real tap on the action's button.
    drive::tap(*alert->buttonForAction(*charge));
    EXPECT_EQ(order, (std::vector<std::string>{"handler after dismissal"}));
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_TRUE(log->empty());
}

// With tapBackgroundToDismiss on, a tap outside the dialog behaves like choosing the Cancel-style
// action: its handler runs and the alert is dismissed.
TEST_F(Alerts, BackgroundTapClosesWhenAllowedWithTheCancelAction) {
    auto header = View::make(gfx::Rect{0, 0, 200, 80});
    auto alert = AlertController::withCustomHeader(header, AlertStyle::Alert, 5);
    bool cancelled = false;
    alert->addAction(AlertAction::create("取消", AlertActionStyle::Cancel, [&](AlertAction&) { cancelled = true; }));
    alert->setTapBackgroundToDismiss(true);
    page->present(alert, false);
    // The dialog takes its width from the custom header, here 200, and the header is placed inside
    // the dialog.
    EXPECT_EQ(alert->dialogView()->frame().width(), 200);  // the header's width
    EXPECT_TRUE(header->isDescendantOf(alert->dialogView().get()));
    drive::tap(drive::pointIn(*alert->view(), {10, 10}));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(page->presentedViewController(), nullptr);
}

TEST_F(Alerts, SheetWithoutTitleOrMessageStartsWithItsFirstAction) {
    // Each tuple is title, message and whether a header is expected; only when both are empty does
    // the first action's button sit at y 0, otherwise the header pushes it down.
    for (auto [title, message, headed] : {std::tuple{"", "", false}, {"", "使用以下方式找到路线", true}, {"标题", "", true}}) {
        auto sheet = AlertController::create(title, message, AlertStyle::ActionSheet);
        auto first = AlertAction::create("拍照", AlertActionStyle::Default);
        sheet->addAction(first);
        sheet->addAction(AlertAction::create("取消", AlertActionStyle::Cancel));
        page->present(sheet, false);
        drain();
        EXPECT_EQ(sheet->buttonForAction(*first)->frame().origin.y > 0, headed) << title << "/" << message;
        // Each sheet is dismissed and drained so the next iteration presents on a page with
        // nothing presented.
        sheet->dismiss(false);
        drain();
    }
}

// Legacy alert views float in their own window at alert level, become key while shown, and return
// key status to the main window once the last one closes.
TEST_F(Alerts, SystemAlertViewFloatsInItsOwnWindowAndReportsButtons) {
    std::vector<int> clicks, dismissals;
    auto first = std::make_shared<AlertView>("您的账号已在其他设备登录", "", "重新登录", std::vector<std::string>{},
                                             [&](AlertView&, int i) { clicks.push_back(i); });
    first->setDismissHandler([&](AlertView&, int i) { dismissals.push_back(i); });
    first->show();
    ASSERT_TRUE(first->isVisible());
    EXPECT_EQ(first->window()->windowLevel(), WindowLevel::Alert);
    EXPECT_EQ(Application::shared().windows().back(), first->window());
    EXPECT_EQ(Application::shared().keyWindow(), first->window());
    // Replaced by the next one the way the app does it: dismiss (index 0), show anew.
    first->dismissWithClickedButtonIndex(0, false);
    auto second = std::make_shared<AlertView>("版本过低，请升级后登陆", "", "重新登录", std::vector<std::string>{});
    second->show();
    EXPECT_EQ(AlertView::visibleAlerts(), (std::vector<std::shared_ptr<AlertView>>{second}));
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(dismissals, std::vector<int>{0});
    EXPECT_TRUE(second->tapButtonWithTitle("重新登录"));
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(Application::shared().keyWindow(), window_);  // back to the main window

    // A sheet numbers the destructive button first and the cancel button last.
    int chosen = -1;
    // Index order is destructive 0, the other buttons from 1 in the given order, then cancel last;
    // the second other button therefore reports index 2.
    auto sheet = std::make_shared<ActionSheet>("", "取消", "删除", std::vector<std::string>{"转发", "复制"},
                                               [&](AlertView&, int i) { chosen = i; });
    EXPECT_EQ(sheet->destructiveButtonIndex(), 0);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->showInView(page->view());
    EXPECT_TRUE(sheet->tapButtonWithTitle("复制"));
    EXPECT_EQ(chosen, 2);
}

// Each view holds at most one HUD; showing another replaces the current one at once, and timed
// kinds remove themselves when their duration runs out.
TEST_F(Alerts, OneHudPerViewReplacedByTheNextAndRemovedByItsTimer) {
    auto host = page->view();
    kl_showActivity(host);
    auto activity = Hud::current(*host);
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->kind(), HudKind::Activity);
    EXPECT_TRUE(activity->showsActivity());
    // An error takes the indicator's place without a hide first.
    kl_showErrorDuration(host, "网络异常", 1.2);
    auto error = Hud::current(*host);
    EXPECT_EQ(error->kind(), HudKind::Error);
    EXPECT_EQ(error->text(), "网络异常");
    EXPECT_FALSE(activity->isShowing());
    EXPECT_EQ(activity->superview(), nullptr);
    size_t huds = 0;
    // Counts HUD subviews of the host to prove the replaced one is gone, not merely hidden behind
    // the new one.
    for (auto& s : host->subviews()) huds += dynamic_cast<Hud*>(s.get()) != nullptr;
    EXPECT_EQ(huds, 1u);
    // Duration 1.2 s: at 1.19 s the error is still current, and 0.02 s more (1.21 s) passes the
    // deadline so it is gone.
    advance(1.19);
    EXPECT_EQ(Hud::current(*host), error);
    advance(0.02);
    EXPECT_EQ(Hud::current(*host), nullptr);

    // The completion runs once when the text is gone: by its timer or by a replacement.
    int done = 0;
    // This completion is run by the timer at 1.2 s, inside the 1.3 s advance, giving done == 1.
    kl_showSuccessDurationCompletion(host, "已更新", 1.2, [&] { ++done; });
    advance(1.3);
    EXPECT_EQ(done, 1);
    kl_showMessageDurationCompletion(host, "保存成功", 1.2, [&] { ++done; });
    // The blocking message replaces the timed one before its 1.2 s run out; the drain runs the
    // replaced HUD's completion, and the later 2 s advance shows that its timer no longer fires a
    // second time.
    kl_showKJSMessage(host, "提交中");
    drain();
    EXPECT_EQ(done, 2);
    advance(2);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(Hud::current(*host)->kind(), HudKind::BlockingMessage);  // stays until hidden
    kl_hideHUD(host);
    EXPECT_EQ(Hud::current(*host), nullptr);
    // Hiding with no HUD shown has no effect.
    kl_hideHUD(host);  // nothing shown: nothing happens
}

TEST_F(Alerts, PassThroughMessagesLetTouchesThrough) {
    auto host = page->view();
    auto button = Button::create(ButtonType::Custom, {100, 380, 175, 60});
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, TouchUpInside);
    host->addSubview(button);
    // This message lets touches reach the views underneath, so the button counts the tap; the
    // blocking message shown next swallows the second tap and the count stays 1.
    kl_showMessageWithGestureEnableDuration(host, "已开始接单", 1.2);
    EXPECT_FALSE(Hud::current(*host)->blocksInteraction());
    drive::tap(*button);
    EXPECT_EQ(taps, 1);
    kl_showKJSMessage(host, "正在退出");
    drive::tap(*button);
    EXPECT_EQ(taps, 1);
}
