// The voice record page: its layout by type, the screen kept awake while recording, and
// closing by touching the area above the panel.
#include <gtest/gtest.h>

#include "KLPageRegistry.h"
#include "KLVoiceRecorderController.h"
#include "foundation/RunLoop.h"
#include "kits/AudioSession.h"
#include "media/Microphone.h"
#include "platform/ui/UiTest.h"
#include "ui/NavigationController.h"
#include "ui/TouchDriver.h"

namespace {

class VoiceRecordPageTest : public uitest::UiTest {
protected:
    void SetUp() override {
        uitest::UiTest::SetUp();
        kits::AudioSession::sharedInstance().resetForTesting();
        media::Microphone::setDefaultSource(media::AudioSourceSpec::speech());
        showWindow(std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>()));
        ui::Application::shared().becomeActive();
    }
    void TearDown() override {
        page.reset();
        fnd::RunLoop::main().runUntilIdle();
        ui::Application::shared().setIdleTimerDisabled(false);
        kits::AudioSession::sharedInstance().resetForTesting();
        uitest::UiTest::TearDown();
    }
    void present(uint64_t type) {
        page = std::make_shared<KLVoiceRecorderController>();
        page->setRecorderVCType(type);
        page->beginRecordBlock = [this] { log.push_back("begin"); };
        page->cancelRecordBlock = [this] {
            log.push_back(std::string("cancel, awake ") + (ui::Application::shared().isIdleTimerDisabled() ? "on" : "off") +
                          (page->presentingViewController() ? ", shown" : ", gone"));
        };
        page->finishRecordBlock = [this](const std::string&, int64_t s) { log.push_back("finish " + std::to_string(s)); };
        page->failRecordBlock = [this] { log.push_back("fail"); };
        window_->rootViewController()->present(page, false);
        drain();
        page->view()->layoutIfNeeded();
    }
    gfx::Point button() const { return ui::drive::centerOf(*page->voiceRecordView()->recordView()); }

    std::shared_ptr<KLVoiceRecorderController> page;
    std::vector<std::string> log;
};

TEST_F(VoiceRecordPageTest, LayoutByType) {
    EXPECT_TRUE(KLPageRegistry::hasPage("KLVoiceRecorderController"));
    present(1);
    EXPECT_EQ(page->modalPresentationStyle(), ui::ModalPresentationStyle::OverFullScreen);
    EXPECT_EQ(page->voiceRecordView()->frame(), gfx::Rect(0, 812 - 274, 375, 274));
    EXPECT_EQ(page->backGroudView()->frame(), gfx::Rect(0, 0, 375, 812 - 274));
    EXPECT_EQ(page->backGroudView()->backgroundColor(), (gfx::Color{0, 0, 0, 0.5}));
    const auto& subviews = page->view()->subviews();
    ASSERT_EQ(subviews.size(), 5u);  // area, panel, then the three images
    EXPECT_EQ(subviews[3]->frame(), gfx::Rect(52, 812 - 274 - 21, 7, 21));
    EXPECT_EQ(subviews[2]->frame(), gfx::Rect(52 + 3.5 - 17.5, 812 - 274 - 21 - 35, 35, 35));
    EXPECT_EQ(subviews[4]->frame(), gfx::Rect(375 - 23 - 19, 812 - 274 - 8 - 19, 19, 19));
    page->dismiss(false);
    advance(1);

    // Any other type: clear, no images, and a touch still closes.
    present(0);
    EXPECT_EQ(page->view()->subviews().size(), 2u);
    EXPECT_EQ(page->backGroudView()->backgroundColor(), gfx::Color::clear());
    ui::drive::tap(ui::drive::centerOf(*page->backGroudView()));
    advance(1);
    EXPECT_FALSE(page->presentingViewController());
}

TEST_F(VoiceRecordPageTest, ClosingWhileRecordingCancelsAndRestoresTheScreenFirst) {
    present(1);
    ui::drive::tap(button());
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(log, (std::vector<std::string>{"begin"}));
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
    ui::drive::wait(2);
    // While recording, the panel's shade lies over the area above the panel and takes its
    // touches; the owner closes the page.
    page->didHideVoiceRecorderView();
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "cancel, awake off, shown"}));
    advance(1);
    EXPECT_FALSE(page->presentingViewController());

    // Idle, a drag above the panel closes as a tap does.
    present(1);
    ui::drive::drag({100, 200}, {100, 320});
    advance(1);
    EXPECT_FALSE(page->presentingViewController());
}

TEST_F(VoiceRecordPageTest, AwakeSettingComesBackAfterEachOutcome) {
    // The screen was already kept awake by someone else: it stays so.
    ui::Application::shared().setIdleTimerDisabled(true);
    present(1);
    EXPECT_TRUE(page->preIdleTimerDisabled());
    ui::drive::tap(button());
    fnd::RunLoop::main().runUntilIdle();
    ui::drive::wait(1.1);
    ui::drive::tap(button());
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "finish 1"}));
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
    // The page does not close by itself after a recording.
    EXPECT_TRUE(page->presentingViewController());

    page->dismiss(false);
    advance(1);
    page.reset();
    ui::Application::shared().setIdleTimerDisabled(false);
    present(1);
    ui::drive::tap(button());
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(ui::Application::shared().isIdleTimerDisabled());
    // Destroyed while recording (nothing cancels): the setting still comes back.
    page->dismiss(false);
    advance(1);
    std::weak_ptr<KLVoiceRecorderController> gone = page;
    page.reset();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(ui::Application::shared().isIdleTimerDisabled());
}

}  // namespace
