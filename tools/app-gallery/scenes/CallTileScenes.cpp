// Scenes of a call with pictures: the customer's video full screen under the interpreter's
// own tile (with the overlay, and once it has hidden itself), a floating video tile and a
// floating voice tile over the home page (counting, and once the customer hung up). The media client is the scripted one; the
// pictures are the camera stand-in's test patterns handed to the tiles.
#include <memory>

#include "AppGallery.h"
#include "DVAssistiveTouchView.h"
#include "DVFacetimeMenuView.h"
#include "DVRTCVideoAssistiveTouchView.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeController.h"
#include "KLFaceTimeManager.h"
#include "KLFaceTimeMenuContainerView.h"
#include "KLHomePageContainerController.h"
#include "KLMessageParserManager.h"
#include "KLNavigationController.h"
#include "KLSuspendFaceTimeWindow.h"
#include "foundation/Clock.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "media/CameraSource.h"
#include "media/rtc/RtcScriptedClient.h"
#include "ui/Application.h"

using appgallery::SceneContext;

namespace {

void advance(double seconds) {
    fnd::Clock::advance(seconds);
    fnd::RunLoop::main().drain();
}

media::RtcVideoFramePtr pattern(const char* camera, int32_t width, int32_t height, int64_t index) {
    auto source = media::makeCameraSource(camera, width, height);
    if (!source) return nullptr;
    auto frame = std::make_shared<media::RtcVideoFrame>();
    frame->width = width;
    frame->height = height;
    frame->index = index;
    frame->bgra = source->frame(index);
    return frame;
}

struct Call {
    std::shared_ptr<KLFaceTimeController> screen;
    std::shared_ptr<media::RtcScriptedClient> client;
    void fire(std::function<void(media::RtcClientDelegate&)> event) const {
        client->fire(std::move(event));
        client->waitDelivered();
        fnd::RunLoop::main().drain();
    }
};

// An answered voice call over the home page, connected and 1:05 into its talk.
Call connectedCall(SceneContext& ctx) {
    auto& m = KLFaceTimeManager::sharedManager();
    m.resetForTesting();
    auto account = std::make_shared<KLAccount>();
    account->setUid(4242);
    account->setNickname(std::string("陈思"));
    account->setServiceStatus(static_cast<KLServiceStatus>(1));
    KLAccountManager::sharedAccountManager().setAccount(account);
    ctx.setRoot(std::make_shared<KLNavigationController>(std::make_shared<KLHomePageContainerController>()));
    Call call;
    call.client = std::make_shared<media::RtcScriptedClient>();
    media::RtcClient::setFactory([client = call.client] { return client; });
    auto config = std::make_shared<KLFaceTimeConfig>();
    config->setRecordId(std::string("1000"));
    config->setRoomId(std::string("7000"));
    config->setService(std::string("127.0.0.1:1"));
    auto customer = std::make_shared<KLContactItem>();
    customer->setContactId(20001);
    customer->setNickname(std::string("林悦"));
    m.showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(customer, false, 1, config);
    call.screen = m.currentScreen();
    call.screen->view();
    advance(0.31);
    call.fire([](media::RtcClientDelegate& d) { d.onJoin(0); });
    call.fire([](media::RtcClientDelegate& d) { d.onChatStart(20001); });
    for (int i = 0; i < 65; ++i) advance(1.0);
    media::RtcClient::setFactory(nullptr);
    return call;
}

// Both pictures on: the customer's full, the interpreter's own in the small tile.
void videoOnBothSides(const Call& call) {
    auto camera = call.screen->menuContainerView()->bottomMenuView()->existing(DVFacetimeMenuView::Which::CameraOpen);
    if (camera) camera->sendActionsForControlEvents(ui::TouchUpInside);
    call.fire([](media::RtcClientDelegate& d) { d.notifyMediaStart(true, 1); });
    call.fire([](media::RtcClientDelegate& d) { d.onFirstFrame(); });
    if (auto remote = call.screen->loadedRemoteView()) remote->renderFrame(pattern("back", 360, 640, 40));
    if (auto own = call.screen->loadedCameraView()) own->renderFrame(pattern("front", 240, 320, 12));
    advance(KLFaceTimeController::kMessageSeconds + 0.1);  // the messages go
}

void minimise() {
    ui::Application::shared().userDidTakeScreenshot();
    fnd::RunLoop::main().drain();
    advance(KLFaceTimeController::kSpreadLayoutDuration + 0.05);
}

void settle(SceneContext& ctx) {
    ctx.window->layoutIfNeeded();
    if (auto w = KLFaceTimeManager::sharedManager().curFaceTimeWindow()) w->layoutIfNeeded();
}

APP_GALLERY_SCENE("call-video-full", [](SceneContext& ctx) {
    auto call = connectedCall(ctx);
    videoOnBothSides(call);
    call.screen->operateMenuContainerIsDisplay(true, false);
    advance(0.05);
    settle(ctx);
});

APP_GALLERY_SCENE("call-overlay-hidden", [](SceneContext& ctx) {
    auto call = connectedCall(ctx);
    videoOnBothSides(call);
    call.screen->operateMenuContainerIsDisplay(true, false);
    advance(KLFaceTimeController::kMenuHideDelay + 0.05);
    advance(KLFaceTimeController::kMenuDuration + 0.05);
    settle(ctx);
});

APP_GALLERY_SCENE("call-video-floating", [](SceneContext& ctx) {
    auto call = connectedCall(ctx);
    videoOnBothSides(call);
    minimise();
    settle(ctx);
});

APP_GALLERY_SCENE("call-voice-floating", [](SceneContext& ctx) {
    connectedCall(ctx);
    minimise();
    settle(ctx);
});

// The customer hung up (signal 3): the voice tile says so until the screen closes.
APP_GALLERY_SCENE("call-voice-floating-ended", [](SceneContext& ctx) {
    auto call = connectedCall(ctx);
    minimise();
    fnd::NotificationCenter::defaultCenter().post(
        DVNotificationKeyForVideoCallbackNoti,
        std::make_shared<fnd::Json>(fnd::Json{{"record_id", "1000"}, {"handletype", 3}, {"user_id", 20001}}));
    fnd::RunLoop::main().drain();
    advance(KLFaceTimeController::kMessageSeconds + 0.05);  // the message has gone, the tile not yet
    settle(ctx);
});

}  // namespace
