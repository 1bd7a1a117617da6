// The recording indicator and the voice record panel, driven by scripted touches on the
// virtual clock with a generated microphone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <future>

#include "app/MainModule/MessageModule/Media/AudioFixtures.h"
#include "KLVoiceRecordStateView.h"
#include "KLVoiceRecorderView.h"
#include "KLVoiceRecorder.h"
#include "foundation/RunLoop.h"
#include "kits/AudioSession.h"
#include "media/Microphone.h"
#include "platform/ui/UiTest.h"
#include "support/DrawnText.h"
#include "ui/Alert.h"
#include "ui/Hud.h"
#include "ui/NavigationController.h"
#include "ui/TouchDriver.h"

namespace {

using Session = kits::AudioSession;

// Level and duration updates take effect only in status 2, so the view is put there first.
TEST(VoiceRecordStateView, LevelBandsAndTimeText) {
    KLVoiceRecordStateView view;
    view.updateVoiceRecorderViewStatus(2);
    struct Level {
        double level;
        int image;
    };
    // Up to 0.1 gives image 1, and just above 0.1 gives image 2. The images then step through 3
    // and 4 to 5, which holds up to 0.8, and 6 holds up to 1.0. Above 1.0, and at 0, the image
    // falls back to 1.
    for (const Level& c : {Level{0.1, 1}, Level{0.1001, 2}, Level{0.25, 3}, Level{0.35, 4}, Level{0.45, 5},
                           Level{0.8, 5}, Level{0.81, 6}, Level{1.0, 6}, Level{1.01, 1}, Level{0, 1}}) {
        view.updateVoiceRecorderViewPeakPowerForChannel(c.level);
        EXPECT_EQ(view.levelImageName(), "icon_chat_recorder_volume" + std::to_string(c.image)) << c.level;
    }
    struct Time {
        int32_t seconds;
        const char* text;
    };
    // The duration shows minutes and two-digit seconds, so 75 seconds reads 1:15.
    for (const Time& c : {Time{0, "0:00"}, Time{5, "0:05"}, Time{59, "0:59"}, Time{60, "1:00"}, Time{75, "1:15"}}) {
        view.updateVoiceRecorderViewDuration(c.seconds);
        EXPECT_EQ(view.durationLabel()->text(), c.text);
    }
}

TEST(VoiceRecordStateView, StatusesChangeTheLook) {
    KLVoiceRecordStateView view;
    EXPECT_EQ(view.stateLabel()->text(), "长按说话/点击录音");
    // Updates outside recording are ignored.
    view.updateVoiceRecorderViewStatus(1);
    EXPECT_EQ(view.stateLabel()->text(), "准备中...");
    EXPECT_TRUE(view.indicatorView()->isAnimating());
    // In status 1 (preparing) this level and this time change nothing on screen.
    view.updateVoiceRecorderViewPeakPowerForChannel(0.9);
    view.updateVoiceRecorderViewDuration(7);
    EXPECT_EQ(view.levelImageName(), "icon_chat_recorder_volume1");
    EXPECT_EQ(view.durationLabel()->text(), "0:00");

    // Status 2 hides the waiting text and shows the level view.
    view.updateVoiceRecorderViewStatus(2);
    EXPECT_TRUE(view.stateLabel()->isHidden());
    EXPECT_FALSE(view.levelView()->isHidden());
    view.updateVoiceRecorderViewDuration(12);
    // Status 2 again, straight: the time starts over.
    view.updateVoiceRecorderViewStatus(2);
    EXPECT_EQ(view.durationLabel()->text(), "0:00");

    // Over the bin and back: the cover comes and goes, the time is kept.
    view.updateVoiceRecorderViewDuration(12);
    // Only a move from 3 back to 2 keeps the counted time; 2 straight after 2 resets it to 0:00.
    view.updateVoiceRecorderViewStatus(3);
    ASSERT_TRUE(view.cancelLabel());
    EXPECT_EQ(view.cancelLabel()->text(), "松开取消发送");
    view.updateVoiceRecorderViewDuration(13);
    view.updateVoiceRecorderViewStatus(2);
    EXPECT_FALSE(view.cancelLabel());
    EXPECT_EQ(view.durationLabel()->text(), "0:13");

    view.updateVoiceRecorderViewStatus(3);
    // Going from 3 to 0 also drops the cancel label, stops the spinner and brings back the idle
    // text.
    view.updateVoiceRecorderViewStatus(0);
    EXPECT_FALSE(view.cancelLabel());
    EXPECT_FALSE(view.stateLabel()->isHidden());
    EXPECT_EQ(view.stateLabel()->text(), "长按说话/点击录音");
    EXPECT_TRUE(view.levelView()->isHidden());
    EXPECT_FALSE(view.indicatorView()->isAnimating());

    view.updateVoiceRecorderViewStatus(9);  // stored, nothing else
    EXPECT_EQ(view.voiceRecorderViewStatus(), 9u);
    EXPECT_FALSE(view.stateLabel()->isHidden());
}

// While preparing, the spinner stands left of the waiting text and never over it: a text
// longer than the Chinese one ("Preparing...", "กำลังเตรียม...") moves over with the
// spinner, both centred together. The Chinese look keeps its places.
TEST(VoiceRecordStateView, TheSpinnerStaysClearOfTheWaitingTextInEveryLanguage) {
    for (const char* language : {"zh", "en", "th"}) {
        vs::InterfaceLanguage lang(language);
        SCOPED_TRACE(language);
        KLVoiceRecordStateView view;
        // The width is the screen's 375 points less 60, and in each language the label must fit
        // without truncation.
        view.setFrame({0, 0, 375 - 60, 20});
        view.updateVoiceRecorderViewStatus(1);
        view.layoutIfNeeded();
        const gfx::Rect spinner = view.indicatorView()->frame();
        const gfx::Rect text = vs::drawnTextRect(*view.stateLabel(), view);
        EXPECT_FALSE(view.stateLabel()->layoutInBounds().isTruncated());
        // At least 2 points must lie between the spinner's right edge and the first drawn letter.
        EXPECT_LE(spinner.maxX() + 2, text.minX()) << "the spinner covers the text's first letter";
        EXPECT_GE(spinner.minX(), 0);
        EXPECT_LE(text.maxX(), view.bounds().width());
        EXPECT_DOUBLE_EQ(spinner.midY(), view.stateLabel()->frame().midY());
        if (std::string(language) == "zh") {
            const double cx = view.bounds().width() / 2;
            // In Chinese the 15-point spinner is centred vertically in the 20-point height (y 2.5)
            // with its centre 30 points left of the view's centre; the 200-wide label is centred
            // 15 points right of it.
            EXPECT_EQ(spinner, (gfx::Rect{cx - 30 - 7.5, 2.5, 15, 15}));
            EXPECT_EQ(view.stateLabel()->frame(), (gfx::Rect{cx + 15 - 100, 0, 200, 20}));
        }
    }
}

class VoiceRecordPanelTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        // The audio session is a process-wide singleton, so it is reset both here and in TearDown.
        Session::sharedInstance().resetForTesting();
        // Recordings draw on this generated speech source, and the files they write are later
        // checked to exist.
        media::Microphone::setDefaultSource(media::AudioSourceSpec::speech());
        // The chat's own place: a page in a navigation stack (alerts go on the top page).
        page = std::make_shared<ui::ViewController>();
        showWindow(std::make_shared<ui::NavigationController>(page));
        ui::Application::shared().becomeActive();
        auto root = page;
        panel = KLVoiceRecorderView::init();
        // The panel is 240 points high with its bottom 34 points above the bottom of the 812-point
        // screen, so its top is at 538.
        panel->setFrame({0, 812 - 34 - 240, 375, 240});
        root->view()->addSubview(panel);
        panel->layoutIfNeeded();
        // Each block appends to log, so tests can assert the exact order of panel callbacks;
        // finish also records the seconds it reports and the file path.
        panel->preparebeginRecordBlock = [this] { log.push_back("prepare"); };
        panel->beginRecordBlock = [this] { log.push_back("begin"); };
        panel->cancelRecordBlock = [this] { log.push_back("cancel"); };
        panel->failRecordBlock = [this] { log.push_back("fail"); };
        panel->finishRecordBlock = [this](const std::string& path, int64_t seconds) {
            log.push_back("finish " + std::to_string(seconds));
            finishedPath = path;
        };
    }
    void TearDown() override {
        // The panel is released first and the run loop drained, so any work it queued finishes
        // before the session is reset.
        panel.reset();
        fnd::RunLoop::main().runUntilIdle();
        Session::sharedInstance().resetForTesting();
        uitest::UiTest::TearDown();
    }
    // Screen point at a distance from the bin's centre, to its left.
    gfx::Point nearBin(double distance) const {
        // rubishCenter is in the panel's coordinates; pointIn turns it into a screen point.
        gfx::Point c = panel->rubishCenter();
        return ui::drive::pointIn(*panel, {c.x - distance, c.y});
    }
    gfx::Point button() const { return ui::drive::centerOf(*panel->recordView()); }
    // Lets the recorder's session queue finish its part.
    static void settle() { fnd::RunLoop::main().runUntilIdle(); }
    // Holding for 0.15 s and then settling puts the panel into hold recording, state 1, with
    // prepare and begin logged, as the tests check right after.
    void holdDown() {
        ui::drive::touchDown(button());
        ui::drive::wait(0.15);
        settle();
    }
    std::string toast() const {
        // Empty when no HUD is showing in the window.
        auto hud = ui::Hud::current(*window_);
        return hud ? hud->text() : "";
    }

    std::shared_ptr<ui::ViewController> page;
    std::shared_ptr<KLVoiceRecorderView> panel;
    std::vector<std::string> log;
    std::string finishedPath;
};

TEST_F(VoiceRecordPanelTest, APanelReadiesTheRecorderBeforeAnyPress) {
    // The gate counts how many times the recorder's warm-up is entered.
    vs::LoadGate gate(&media::AudioRecorder::setWarmUpGateForTesting);
    auto another = KLVoiceRecorderView::init();
    fnd::RunLoop::main().runUntilIdle();
    // A fresh panel defers its warm-up: draining the run loop alone does not start it. Only after
    // kWarmUpDelay does it run, and then it neither changes the recorder's status nor fires any
    // block.
    EXPECT_EQ(gate.entered(), 0) << "before the screen that brought the panel is drawn";
    ui::drive::wait(KLVoiceRecorder::kWarmUpDelay);
    ASSERT_TRUE(waitFor([&] { return gate.entered() >= 1; }, 20));
    EXPECT_EQ(another->voiceRecorder()->recorderStatus(), 0u);
    EXPECT_TRUE(log.empty());
}

TEST_F(VoiceRecordPanelTest, ReleaseNearTheBinCancelsAndFartherSends) {
    struct Case {
        double distance;
        const char* outcome;
    };
    // The cancel radius ends at 30 points: a release at exactly 30 cancels, while one at 30.5
    // sends the one-second recording.
    for (const Case& c : {Case{30.0, "cancel"}, Case{30.5, "finish 1"}}) {
        SCOPED_TRACE(c.distance);
        log.clear();
        holdDown();
        EXPECT_EQ(panel->voiceRecordState(), 1);
        EXPECT_EQ(log, (std::vector<std::string>{"prepare", "begin"}));
        EXPECT_FALSE(panel->rubishView()->isHidden());
        ui::drive::wait(1);
        ui::drive::touchMove(nearBin(c.distance));
        ui::drive::wait(0.05);
        ui::drive::touchUp(nearBin(c.distance));
        // After either outcome the panel returns to state 0, accepts touches again and hides both
        // the bin and the shade.
        EXPECT_EQ(log.back(), c.outcome);
        EXPECT_EQ(panel->voiceRecordState(), 0);
        EXPECT_TRUE(panel->isUserInteractionEnabled());
        EXPECT_TRUE(panel->rubishView()->isHidden());
        EXPECT_TRUE(panel->hudShadowView()->isHidden());
        EXPECT_EQ(panel->stateView()->voiceRecorderViewStatus(), 0u);
    }
    // Only the second case finishes a recording, so this is its file.
    EXPECT_TRUE(std::filesystem::exists(finishedPath));
}

TEST_F(VoiceRecordPanelTest, SlideFeedbackGrowsTheBinButOnlyTheReleasePointDecides) {
    holdDown();
    ui::drive::wait(1);
    ui::drive::touchMove(nearBin(60));
    // Beyond 50 points the bin keeps its 40-point size; inside 50 it grows by the distance moved
    // in, so at 45 it is 45 wide. At 20 it is 60 wide rather than 70, and it shows the dark image.
    EXPECT_EQ(panel->rubishView()->bounds().width(), 40);
    ui::drive::touchMove(nearBin(45));
    EXPECT_EQ(panel->rubishView()->bounds().width(), 45);  // 40 + (50 - 45)
    // At 45 the state view is still in status 2, and by 20 points it has turned to 3.
    EXPECT_EQ(panel->stateView()->voiceRecorderViewStatus(), 2u);
    ui::drive::touchMove(nearBin(20));
    EXPECT_EQ(panel->rubishView()->bounds().width(), 60);
    EXPECT_EQ(panel->rubishImageName(), "icon_chat_audio_delete_darkRound");
    EXPECT_EQ(panel->stateView()->voiceRecorderViewStatus(), 3u);
    ui::drive::touchMove(nearBin(40));
    // Still showing the cancel text between 30 and 50, yet a release here sends.
    EXPECT_EQ(panel->stateView()->voiceRecorderViewStatus(), 3u);
    EXPECT_EQ(panel->rubishView()->bounds().width(), 50);
    ui::drive::touchUp(nearBin(40));
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "begin", "finish 1"}));
}

TEST_F(VoiceRecordPanelTest, TapModeDebouncesTaps) {
    // A 0.05-second tap starts tap recording, state 2, with the red button image, the tap title
    // and a separate tap-mode bin.
    ui::drive::tap(button());  // 0.05 s from down to up
    settle();
    EXPECT_EQ(panel->voiceRecordState(), 2);
    EXPECT_EQ(panel->recordImageName(), "DV_红色录音");
    EXPECT_EQ(panel->hudTitleLabel()->text(), "正在录音，点击发送");
    ASSERT_TRUE(panel->tapRubishView());
    EXPECT_FALSE(panel->tapRubishView()->isHidden());
    ui::drive::wait(0.45);
    ui::drive::tap(button());  // 0.5 s after the first: ignored
    EXPECT_EQ(panel->voiceRecordState(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "begin"}));
    ui::drive::wait(0.45);
    ui::drive::tap(button());  // 1.0 s after the first: stops and sends
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "begin", "finish 1"}));
    EXPECT_FALSE(panel->isTapping());  // a finished recording clears the debounce at once
    EXPECT_TRUE(panel->tapRubishView()->isHidden());
}

TEST_F(VoiceRecordPanelTest, TapBinCancels) {
    ui::drive::tap(button());
    settle();
    ui::drive::wait(2);
    // Tapping the tap-mode bin cancels the recording, clears the debounce flag and hides that bin.
    ui::drive::tap(*panel->tapRubishView());
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "begin", "cancel"}));
    EXPECT_EQ(panel->voiceRecordState(), 0);
    EXPECT_FALSE(panel->isTapping());
    EXPECT_TRUE(panel->isUserInteractionEnabled());
    EXPECT_TRUE(panel->tapRubishView()->isHidden());
}

TEST_F(VoiceRecordPanelTest, OtherModesGesturesDoNothing) {
    // A long press while tap recording runs.
    ui::drive::tap(button());
    settle();
    // Waiting 1.1 s before each new gesture lets the previous tap's debounce lapse.
    ui::drive::wait(1.1);
    ui::drive::longPress(button(), 0.5);
    EXPECT_EQ(panel->voiceRecordState(), 2);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "begin"}));
    ui::drive::wait(1.1);
    ui::drive::tap(button());
    // The tap recording ran through two 1.1 s waits and the 0.5 s press, and it reports 3 seconds.
    EXPECT_EQ(log.back(), "finish 3");

    // A second finger tapping while a long press records.
    log.clear();
    ui::drive::wait(1.1);
    holdDown();
    ui::drive::wait(1);
    // Touch 2 is a second finger: its down and up neither stop nor restart the hold recording,
    // which only the first finger's release finishes.
    ui::drive::touchDown(button(), 2);
    ui::drive::wait(0.05);
    ui::drive::touchUp(button(), 2);
    EXPECT_EQ(panel->voiceRecordState(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "begin"}));
    ui::drive::touchUp(button());
    EXPECT_EQ(log.back(), "finish 1");
}

TEST_F(VoiceRecordPanelTest, ShortHoldShowsTooShortAndCallsFail) {
    holdDown();
    // Released at 0.3 s, the hold is too short to send: fail fires after begin and a toast is
    // shown, which is gone 1.3 s later.
    ui::drive::wait(0.15);  // 0.3 s in all
    ui::drive::touchUp(button());
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "begin", "fail"}));
    EXPECT_EQ(toast(), "按键时间太短");
    ui::drive::wait(1.3);
    EXPECT_EQ(toast(), "");
}

TEST_F(VoiceRecordPanelTest, ShadeSitsAboveThePanelAndLeavesWithIt) {
    holdDown();
    auto shade = panel->hudShadowView();
    ASSERT_TRUE(shade);
    // The shade lives in the window, outside the panel, and covers everything above it: 812 − 240
    // − 34 = 538 points high.
    EXPECT_EQ(shade->window(), window_);
    EXPECT_EQ(shade->frame(), gfx::Rect(0, 0, 375, 812 - 240 - 34));
    // The 160 by 70 title is centred across the width, with its top at the shade's mid-height of
    // 269.
    EXPECT_EQ(panel->hudTitleLabel()->frame(), gfx::Rect(375 / 2.0 - 80, (812 - 240 - 34) / 2.0, 160, 70));
    EXPECT_EQ(panel->hudTitleLabel()->text(), "正在说话，松开发送");
    EXPECT_EQ(panel->recordImageName(), "icon_chat_record_gray_high");
    EXPECT_TRUE(panel->panGesture()->isEnabled());
    // The chat goes away mid-recording: it cancels, and the shade goes with the panel.
    panel->cancelRecordVoice();
    panel->removeFromSuperview();
    EXPECT_FALSE(shade->superview());
    EXPECT_EQ(log.back(), "cancel");
    EXPECT_FALSE(panel->panGesture()->isEnabled());
}

TEST_F(VoiceRecordPanelTest, OtherAudioKeepsThePreparingLookUntilRecordingStarts) {
    Session::sharedInstance().setOtherAudioPlayingForTesting(true);
    // The promise blocks the recorder's session queue, so its start work waits behind this task
    // until set_value is called.
    std::promise<void> gate;
    KLVoiceRecorder::sessionQueue().async([opened = gate.get_future().share()] { opened.wait(); });
    ui::drive::touchDown(button());
    ui::drive::wait(0.15);
    // While the session work waits, the state view stays at 1 (preparing); it turns to 2 only once
    // the queue runs.
    EXPECT_EQ(panel->stateView()->voiceRecorderViewStatus(), 1u);
    gate.set_value();
    settle();
    EXPECT_EQ(panel->stateView()->voiceRecorderViewStatus(), 2u);
    ui::drive::touchUp(button());
}

TEST_F(VoiceRecordPanelTest, PermissionUnansweredCancelsAndDeniedAsksForSettings) {
    auto& session = Session::sharedInstance();
    // With permission undetermined, the hold logs prepare and then cancel instead of begin, and
    // the panel returns to state 0.
    session.setRecordPermissionForTesting(Session::RecordPermission::Undetermined);
    holdDown();
    EXPECT_EQ(log, (std::vector<std::string>{"prepare", "cancel"}));
    EXPECT_EQ(panel->voiceRecordState(), 0);
    ui::drive::touchUp(button());  // the hold then ends without effect
    EXPECT_EQ(log.size(), 2u);
    // Answering no makes the next attempt meet a refusal.
    session.answerRecordPermissionForTesting(false);

    log.clear();
    // After the debounce wait, a tap meets the refusal: only prepare is logged, and an alert
    // points to the settings page.
    ui::drive::wait(1.1);
    ui::drive::tap(button());
    EXPECT_EQ(log, (std::vector<std::string>{"prepare"}));  // no block for a refusal
    // The alert may be presented from the navigation controller or from the page, so the test
    // looks in both places.
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(window_->rootViewController()->presentedViewController());
    if (!alert) alert = std::dynamic_pointer_cast<ui::AlertController>(page->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "无法使用麦克风");
    EXPECT_EQ(alert->message(), "请在设备的 设置-隐私-麦克风 中允许访问麦克风");
    // Confirming the alert opens the system settings URL once drain has run the action.
    EXPECT_TRUE(alert->tapActionWithTitle("确定"));
    drain();
    EXPECT_EQ(ui::Application::shared().openedURLs(), (std::vector<std::string>{ui::kOpenSettingsURLString}));
}

TEST_F(VoiceRecordPanelTest, RecordingLeftRunningIsSentAtTheLimit) {
    holdDown();
    // Steps the clock 0.1 s at a time, at most 600 times (60 s), until the recorder sends at its
    // 60-second limit on its own and the state view goes idle.
    for (int i = 0; i < 600 && log.back() != "finish 60"; ++i) advance(0.1);
    EXPECT_EQ(log.back(), "finish 60");
    EXPECT_EQ(panel->stateView()->voiceRecorderViewStatus(), 0u);
    ui::drive::touchUp(button());  // the late release finds nothing to stop
    EXPECT_EQ(log.back(), "finish 60");
}

TEST_F(VoiceRecordPanelTest, StartErrorIsShownAndTouchesComeBack) {
    // The next setCategory call fails with this error, and its message is what the toast later
    // shows.
    Session::sharedInstance().failNextCallForTesting("setCategory", media::Error{"session", 1, "麦克风忙"});
    // The session answers only once the touch has ended, however busy the machine is.
    std::promise<void> gate;
    KLVoiceRecorder::sessionQueue().async([opened = gate.get_future().share()] { opened.wait(); });
    ui::drive::touchDown(button());
    ui::drive::wait(0.15);
    ui::drive::touchUp(button());  // released while the recorder still prepares
    // Touches stay off from the release until the session answers, and come back once the error is
    // shown; begin is never logged.
    EXPECT_FALSE(panel->isUserInteractionEnabled());
    gate.set_value();
    settle();
    EXPECT_EQ(toast(), "麦克风忙");
    EXPECT_TRUE(panel->isUserInteractionEnabled());
    EXPECT_EQ(panel->voiceRecordState(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"prepare"}));
}

}  // namespace
