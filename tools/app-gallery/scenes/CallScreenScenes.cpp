// Scenes of answering a call: the incoming-call banner over the home page, and the call
// screen of an answered voice call while it connects and once connected (a minute in).
// The media client is the scripted one, so no scene needs the network.
#include <memory>

#include "AppGallery.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeController.h"
#include "KLFaceTimeManager.h"
#include "KLHomePageContainerController.h"
#include "KLNavigationController.h"
#include "KLSuspendFaceTimeWindow.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/rtc/RtcScriptedClient.h"

using appgallery::SceneContext;

namespace {

std::shared_ptr<KLContactItem> customer() {
    auto c = std::make_shared<KLContactItem>();
    c->setContactId(20001);
    c->setNickname(std::string("林悦"));
    return c;
}

void signedIn() {
    auto account = std::make_shared<KLAccount>();
    account->setUid(4242);
    account->setNickname(std::string("陈思"));
    account->setServiceStatus(static_cast<KLServiceStatus>(1));
    KLAccountManager::sharedAccountManager().setAccount(account);
}

void advance(double seconds) {
    fnd::Clock::advance(seconds);
    fnd::RunLoop::main().drain();
}

APP_GALLERY_SCENE("call-banner-home", [](SceneContext& ctx) {
    KLFaceTimeManager::sharedManager().resetForTesting();
    signedIn();
    ctx.setRoot(std::make_shared<KLNavigationController>(std::make_shared<KLHomePageContainerController>()));
    fnd::RunLoop::main().drain();
    auto config = std::make_shared<KLFaceTimeConfig>();
    config->setRecordId(std::string("1000"));
    KLFaceTimeManager::sharedManager().displayCallMiniViewWithUserIsVideoConfig(customer(), false, config);
    advance(0.3);
    ctx.window->layoutIfNeeded();
});

// An answered voice call; `connected` runs the join and a minute and five seconds of talk.
std::shared_ptr<media::RtcScriptedClient> voiceCall(SceneContext& ctx, bool connected) {
    auto& m = KLFaceTimeManager::sharedManager();
    m.resetForTesting();
    signedIn();
    ctx.setRoot(std::make_shared<KLNavigationController>(std::make_shared<KLHomePageContainerController>()));
    auto client = std::make_shared<media::RtcScriptedClient>();
    media::RtcClient::setFactory([client] { return client; });
    auto config = std::make_shared<KLFaceTimeConfig>();
    config->setRecordId(std::string("1000"));
    config->setRoomId(std::string("7000"));
    config->setService(std::string("127.0.0.1:1"));
    m.showFacetimeViewWithChatUserIsOriginatorFacetimeTypeConfig(customer(), false, 1, config);
    m.currentScreen()->view();
    advance(0.31);
    if (connected) {
        client->fire([](media::RtcClientDelegate& d) { d.onJoin(0); });
        client->fire([](media::RtcClientDelegate& d) { d.onChatStart(20001); });
        client->waitDelivered();
        fnd::RunLoop::main().drain();
        for (int i = 0; i < 65; ++i) advance(1.0);
    }
    media::RtcClient::setFactory(nullptr);
    ctx.window->layoutIfNeeded();
    if (auto w = m.curFaceTimeWindow()) w->layoutIfNeeded();
    return client;
}

APP_GALLERY_SCENE("call-voice-connecting", [](SceneContext& ctx) { voiceCall(ctx, false); });
APP_GALLERY_SCENE("call-voice-connected", [](SceneContext& ctx) { voiceCall(ctx, true); });

}  // namespace
