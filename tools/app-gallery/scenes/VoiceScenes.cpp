// Scenes of voice recording: the record panel at the bottom of a page in each of its looks
// (idle, preparing, long-press recording with the shade, over the bin, tap mode), the
// microphone-permission alert and the record page. The recordings are real: a generated
// microphone on the virtual clock, driven by scripted touches.
#include <memory>

#include "AppGallery.h"
#include "KLVoiceRecorderController.h"
#include "KLVoiceRecorderView.h"
#include "foundation/RunLoop.h"
#include "kits/AudioSession.h"
#include "media/Microphone.h"
#include "ui/Animation.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/TouchDriver.h"

using appgallery::SceneContext;

namespace {

// A page with the panel where the chat puts it: 240 high, above the home indicator.
std::shared_ptr<KLVoiceRecorderView> panelScene(SceneContext& ctx,
                                                media::AudioSourceSpec source = media::AudioSourceSpec::speech()) {
    ui::Application::shared().becomeActive();
    kits::AudioSession::sharedInstance().resetForTesting();
    media::Microphone::setDefaultSource(source);
    auto board = ctx.board("语音");
    const auto& profile = ui::Screen::main().profile();
    auto panel = KLVoiceRecorderView::init();
    panel->setFrame({0, profile.size.height - profile.safeAreaInsets.bottom - KLVoiceRecorderView::kPanelHeight,
                     profile.size.width, KLVoiceRecorderView::kPanelHeight});
    board->addSubview(panel);
    ctx.window->layoutIfNeeded();
    return panel;
}

gfx::Point buttonOf(const KLVoiceRecorderView& panel) { return ui::drive::centerOf(*panel.recordView()); }

// Finger down on the button, held until the recording has run `seconds`.
void hold(const KLVoiceRecorderView& panel, double seconds) {
    ui::drive::touchDown(buttonOf(panel));
    ui::drive::wait(0.15);
    fnd::RunLoop::main().runUntilIdle();
    ui::drive::wait(seconds);
}

APP_GALLERY_SCENE("voice-panel-idle", [](SceneContext& ctx) { panelScene(ctx); });

APP_GALLERY_SCENE("voice-panel-preparing", [](SceneContext& ctx) {
    auto panel = panelScene(ctx);
    // Another app's music delays the session: the indicator waits with a spinner.
    kits::AudioSession::sharedInstance().setOtherAudioPlayingForTesting(true);
    panel->viewStatusChangedWithRecordPrepareBegin();
    ctx.renderTime = ui::mediaTime() + 0.5;
});

APP_GALLERY_SCENE("voice-panel-recording", [](SceneContext& ctx) {
    // A steady tone reads as level 5.
    auto panel = panelScene(ctx, media::AudioSourceSpec::tone(330, 0.3));
    hold(*panel, 5.2);
    ctx.renderTime = ui::mediaTime() + 1;
});

APP_GALLERY_SCENE("voice-panel-cancel", [](SceneContext& ctx) {
    auto panel = panelScene(ctx);
    hold(*panel, 3.2);
    gfx::Point bin = panel->rubishCenter();
    ui::drive::touchMove(ui::drive::pointIn(*panel, {bin.x - 40, bin.y + 10}));
    ui::drive::touchMove(ui::drive::pointIn(*panel, {bin.x - 12, bin.y + 4}));
    ctx.renderTime = ui::mediaTime() + 1;
});

APP_GALLERY_SCENE("voice-panel-tap-mode", [](SceneContext& ctx) {
    auto panel = panelScene(ctx);
    ui::drive::tap(buttonOf(*panel));
    fnd::RunLoop::main().runUntilIdle();
    ui::drive::wait(12.3);
    ctx.renderTime = ui::mediaTime() + 1;
});

APP_GALLERY_SCENE("voice-permission-alert", [](SceneContext& ctx) {
    auto panel = panelScene(ctx);
    kits::AudioSession::sharedInstance().setRecordPermissionForTesting(kits::AudioSession::RecordPermission::Denied);
    ui::drive::tap(buttonOf(*panel));
    ctx.renderTime = ui::mediaTime() + 1;
});

APP_GALLERY_SCENE("voice-record-page", [](SceneContext& ctx) {
    ui::Application::shared().becomeActive();
    kits::AudioSession::sharedInstance().resetForTesting();
    media::Microphone::setDefaultSource(media::AudioSourceSpec::speech());
    auto board = ctx.board("消息");
    auto page = std::make_shared<KLVoiceRecorderController>();
    page->setRecorderVCType(1);
    ctx.window->rootViewController()->present(page, false);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    ctx.renderTime = ui::mediaTime() + 1;
});

}  // namespace
