// Windows (levels, key window, root switch), the screen's profiles and the application's
// life cycle, URLs and hooks.
#include <gtest/gtest.h>

#include <algorithm>

#include "UiTest.h"
#include "foundation/NotificationCenter.h"
#include "ui/Button.h"
#include "ui/KeyboardManager.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"

using namespace ui;
using uitest::LoggingController;
using uitest::UiTest;

namespace {

// Appends one word per application callback, in call order. Launching and URL opening report
// success, and window() returns mainWindow, which stays null unless a test sets it.
class RecordingDelegate : public ApplicationDelegate {
public:
    std::vector<std::string> calls;
    std::shared_ptr<Window> mainWindow;
    std::shared_ptr<Window> window() const override { return mainWindow; }
    bool didFinishLaunching(Application&, const fnd::Json&) override {
        calls.push_back("launch");
        return true;
    }
    void willResignActive(Application&) override { calls.push_back("resign"); }
    void didEnterBackground(Application&) override { calls.push_back("background"); }
    void willEnterForeground(Application&) override { calls.push_back("foreground"); }
    void didBecomeActive(Application&) override { calls.push_back("active"); }
    void willTerminate(Application&) override { calls.push_back("terminate"); }
    bool openURL(Application&, const std::string& url, const fnd::Json&) override {
        calls.push_back("url " + url);
        return true;
    }
};

}  // namespace

using Windows = UiTest;

TEST_F(Windows, LevelsDecideOrderHitsAndKeyStatus) {
    auto main = std::make_shared<Window>();
    auto call = std::make_shared<Window>(gfx::Rect{255, 100, 100, 150});  // the floating call window
    // One level above normal puts this window in front of main whatever the order they were shown
    // in.
    call->setWindowLevel(WindowLevel::Normal + 1);
    auto mainView = View::make(gfx::Rect{0, 0, 375, 812});
    auto callView = View::make(gfx::Rect{0, 0, 100, 150});
    main->addSubview(mainView);
    call->addSubview(callView);
    call->makeKeyAndVisible();
    main->makeKeyAndVisible();  // shown later, but lower
    // windows() lists windows back to front by level, not by when they were made visible.
    EXPECT_EQ(Application::shared().windows(), (std::vector<std::shared_ptr<Window>>{main, call}));
    EXPECT_TRUE(main->isKeyWindow());
    // Touches go to the topmost window that takes them.
    std::vector<View*> hits;
    Application::shared().addEventHook([&](const Event& e) {
        for (auto& t : e.allTouches)
            if (t->phase == TouchPhase::Began) hits.push_back(t->view.get());
    });
    // (300, 150) lies inside the call window's frame, which spans x 255–355 and y 100–250, so the
    // touch reaches callView. (100, 150) lies outside it and falls to mainView.
    drive::tap({300, 150});
    drive::tap({100, 150});
    call->setHidden(true);
    // Once hidden, the call window takes no touches, so the same point reaches mainView.
    drive::tap({300, 150});
    EXPECT_EQ(hits, (std::vector<View*>{callView.get(), mainView.get(), mainView.get()}));
    // Hiding the key window hands key status to the frontmost normal window.
    call->setHidden(false);
    call->makeKeyWindow();
    call->setHidden(true);
    EXPECT_TRUE(main->isKeyWindow());
    // callView sits at the call window's origin, so its screen position equals that window's frame
    // origin.
    EXPECT_EQ(callView->convertPointToScreen({0, 0}), (gfx::Point{255, 100}));
}

TEST_F(Windows, RootSwitchOnAVisibleWindowMovesAppearanceAndDropsWhatWasPresented) {
    auto log = std::make_shared<std::vector<std::string>>();
    auto a = std::make_shared<LoggingController>("A", log), b = std::make_shared<LoggingController>("B", log);
    auto modal = std::make_shared<LoggingController>("M", log);
    showWindow(a);
    a->present(modal, false);
    // Clears the log so only the calls from the root switch are compared.
    log->clear();
    window_->setRootViewController(b);
    // A has no entries: it was covered by the modal, so only the modal disappears, and B loads and
    // appears without animation.
    EXPECT_EQ(*log, (std::vector<std::string>{"M.willDisappear(0)", "M.didDisappear(0)", "B.didLoad", "B.willAppear(0)",
                                              "B.didAppear(0)"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    // The window holds just the new root's view, sized to its bounds.
    EXPECT_EQ(window_->subviews(), (std::vector<std::shared_ptr<View>>{b->view()}));
    EXPECT_EQ(b->view()->frame(), window_->bounds());
}

TEST_F(Windows, DeviceProfiles) {
    struct Case {
        DeviceProfile p;
        gfx::Size size;
        double status, bottom;
    };
    for (auto& c : {Case{DeviceProfile::tall(), {375, 812}, 44, 34}, Case{DeviceProfile::classic(), {375, 667}, 20, 0},
                    Case{DeviceProfile::compact(), {320, 568}, 20, 0}}) {
        Screen::main().setProfile(c.p);
        EXPECT_EQ(Screen::main().bounds().size, c.size);
        EXPECT_EQ(Application::shared().statusBarHeight(), c.status);
        // A window made after setProfile takes the new screen size.
        auto w = std::make_shared<Window>();
        EXPECT_EQ(w->frame().size, c.size);
        EXPECT_EQ(w->windowSafeAreaInsets().bottom, c.bottom);
    }
}

TEST_F(Windows, LifeCycleEventsReachTheDelegateAndTheNotificationCentre) {
    auto d = std::make_shared<RecordingDelegate>();
    std::vector<std::string> posted;
    std::vector<fnd::ObserverToken> tokens;
    for (auto name : {kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
                      kApplicationWillEnterForegroundNotification, kApplicationDidBecomeActiveNotification,
                      kApplicationWillTerminateNotification})
        tokens.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            name, [&posted](const fnd::Notification& n) { posted.push_back(n.name); }));
    auto& app = Application::shared();
    // Launching reports "launch" and then "active" to the delegate. Of the observed notifications,
    // only didBecomeActive is posted.
    app.launch(d);
    EXPECT_EQ(app.applicationState(), ApplicationState::Active);
    app.enterBackground();
    // The second call changes nothing, so "resign" and "background" appear once in the expected
    // list.
    app.enterBackground();  // already there
    // Coming back from the background gives "foreground" and then "active".
    app.becomeActive();
    int exitStatus = -1;
    // The hook receives the status passed to terminate, checked as 0 below.
    app.setTerminateHook([&](int s) { exitStatus = s; });
    app.terminate(0);
    EXPECT_EQ(d->calls, (std::vector<std::string>{"launch", "active", "resign", "background", "foreground", "active",
                                                  "terminate"}));
    EXPECT_EQ(posted, (std::vector<std::string>{kApplicationDidBecomeActiveNotification,
                                                kApplicationWillResignActiveNotification,
                                                kApplicationDidEnterBackgroundNotification,
                                                kApplicationWillEnterForegroundNotification,
                                                kApplicationDidBecomeActiveNotification,
                                                kApplicationWillTerminateNotification}));
    EXPECT_EQ(exitStatus, 0);
    // Delivering a URL hands it to the delegate's openURL, which returns true.
    EXPECT_TRUE(app.deliverURL("alipay://safepay/?result=1"));
    EXPECT_EQ(d->calls.back(), "url alipay://safepay/?result=1");
}

TEST_F(Windows, TheDelegateHearsWillTerminateOnceHoweverTheRunEnds) {
    auto& app = Application::shared();
    auto d = std::make_shared<RecordingDelegate>();
    app.launch(d);
    app.setTerminateHook([](int) {});
    // Terminated from inside (a refused consent), then the program's run ends.
    app.terminate(0);
    // After terminate has already told the delegate, the end of the run does not tell it again.
    app.finishRun();
    EXPECT_EQ(std::count(d->calls.begin(), d->calls.end(), "terminate"), 1);
    // A run that just ends (the window closed) tells the delegate there.
    app.resetForTesting();
    auto closed = std::make_shared<RecordingDelegate>();
    app.launch(closed);
    app.finishRun();
    // When only the run ends, the first finishRun tells the delegate, and a second call adds
    // nothing.
    app.finishRun();
    EXPECT_EQ(std::count(closed->calls.begin(), closed->calls.end(), "terminate"), 1);
}

TEST_F(Windows, OpenURLIsRecordedAndAnsweredByInstalledSchemes) {
    auto& app = Application::shared();
    app.setInstalledSchemes({"tel", "telprompt", "iosamap"});
    std::vector<bool> answers;
    // The first URL's scheme is in the installed list and the second's is not. Both are still
    // recorded in openedURLs.
    app.openURL("telprompt://10086", fnd::Json::object(), [&](bool ok) { answers.push_back(ok); });
    app.openURL("baidumap://map/", fnd::Json::object(), [&](bool ok) { answers.push_back(ok); });
    EXPECT_TRUE(answers.empty());  // answered on the main queue
    drain();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"telprompt://10086", "baidumap://map/"}));
    // The scheme match ignores case. A string without a scheme cannot be opened.
    EXPECT_TRUE(app.canOpenURL("IOSAMAP://path"));
    EXPECT_FALSE(app.canOpenURL("qqmap://map/"));
    EXPECT_FALSE(app.canOpenURL("no scheme"));
    app.setApplicationIconBadgeNumber(-3);
    // A negative badge number is stored as 0.
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    app.setIdleTimerDisabled(true);
    EXPECT_TRUE(app.isIdleTimerDisabled());
}

namespace {
// A view that can become first responder and runs onResign only when the base resign succeeded.
class Editor : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    std::function<void()> onResign;
    bool resignFirstResponder() override {
        const bool done = View::resignFirstResponder();
        if (done && onResign) onResign();
        return done;
    }
};
}  // namespace

// A page that moves its button when the keyboard goes down (a form's submit button): one
// tap on it while editing activates it, since the touch is the button's from start to end.
TEST_F(Windows, KeyboardManagerLeavesATouchOnAControlToTheControl) {
    auto root = std::make_shared<ViewController>();
    showWindow(root);
    auto editor = std::make_shared<Editor>(gfx::Rect{20, 100, 200, 40});
    auto button = Button::create(ButtonType::Custom, {20, 400, 200, 44});
    root->view()->addSubview(editor);
    root->view()->addSubview(button);
    int taps = 0;
    button->addTarget([&](Control&) { ++taps; }, TouchUpInside);
    // Ending the edit moves the button 300 points down. If the tap on the button ended editing,
    // the button would leave the touch's position, and one tap with editing still on shows that it
    // did not.
    editor->onResign = [&] { button->setFrame({20, 700, 200, 44}); };
    auto& km = KeyboardManager::shared();
    km.setEnabled(true);
    km.setShouldResignOnTouchOutside(true);

    ASSERT_TRUE(editor->becomeFirstResponder());
    drive::tap(*button);
    EXPECT_EQ(taps, 1) << "one tap";
    EXPECT_TRUE(editor->isFirstResponder()) << "a control's touch does not end editing";
    // (300, 300) is outside both the editor (x 20–220) and the button, so it ends editing.
    drive::tap({300, 300});
    EXPECT_FALSE(editor->isFirstResponder()) << "a touch elsewhere still does";
}

TEST_F(Windows, KeyboardManagerEndsEditingOnATouchOutsideWhenOn) {
    auto root = std::make_shared<ViewController>();
    showWindow(root);
    auto editor = std::make_shared<Editor>(gfx::Rect{20, 100, 200, 40});
    root->view()->addSubview(editor);
    auto& km = KeyboardManager::shared();
    ASSERT_TRUE(editor->becomeFirstResponder());
    // The manager starts disabled, so a touch outside does nothing yet.
    drive::tap({300, 600});
    EXPECT_TRUE(editor->isFirstResponder());  // off: nothing happens
    km.setEnabled(true);
    km.setShouldResignOnTouchOutside(true);
    // A touch inside the editor keeps editing even with the option on.
    drive::tap(*editor);
    EXPECT_TRUE(editor->isFirstResponder());  // inside the editor
    drive::tap({300, 600});
    EXPECT_FALSE(editor->isFirstResponder());
    EXPECT_TRUE(km.isEnabled());
}
