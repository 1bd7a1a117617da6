// Scenes of the home page's "服务" page: three pending call requests counting down, the
// empty list, and a list that could not load. The service's answer is the scene's fixture.
#include <atomic>
#include <memory>
#include <string>

#include "AppGallery.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLHomePageCallListController.h"
#include "KLHomePageContainerController.h"
#include "KLNavigationController.h"
#include "KLIMClientManager.h"
#include "KLUdpNetwork.h"
#include "SignInFixture.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/Surface.h"
#include "service/LocalService.h"
#include "ui/ImageCache.h"
#include "ui/Animation.h"
#include "ui/ScrollDriver.h"

using appgallery::SceneContext;

namespace {

// Selects which reply the fixture's list handler gives. The scene sets it before each request.
enum class Answer { Three, Empty, Fails };
// Read by the service's thread.
std::atomic<Answer> answer{Answer::Three};

// An 84 by 84 face: backdrop, shoulders, face and a hair band in the given colours.
gfx::ImagePtr face(gfx::Color backdrop, gfx::Color hair) {
    gfx::Surface s(84, 84, 2);
    auto& c = s.canvas();
    c.fillRect({0, 0, 84, 84}, backdrop);
    c.fillRoundedRect({18, 56, 48, 40}, 20, gfx::Color::rgb(0x3d, 0x5a, 0x80));
    c.fillRoundedRect({27, 18, 30, 38}, 15, gfx::Color::rgb(0xf6, 0xd2, 0xb4));
    c.fillRoundedRect({24, 12, 36, 16}, 8, hair);
    return s.makeImage();
}

// Stores two avatars in the image cache under the URLs the rows carry, so those rows show them
// without a download. The third row has no photo.
void serveList() {
    // The avatars are in the image cache, which each scene starts without.
    ui::ImageCache::shared().storeImageInMemory(face(gfx::Color::rgb(0xbf, 0xe3, 0xf4), gfx::Color::rgb(0x4a, 0x32, 0x24)),
                                                "https://files.vesparin.com/avatar/gallery-2001.png");
    ui::ImageCache::shared().storeImageInMemory(face(gfx::Color::rgb(0xf8, 0xe0, 0xc8), gfx::Color::rgb(0x1e, 0x1e, 0x22)),
                                                "https://files.vesparin.com/avatar/gallery-2002.png");
    // The static initializer registers the handler once per process. Later calls only store the
    // images again, and the handler reads `answer` on every request instead of being registered
    // anew.
    static const bool registered = [] {
        // Times from the clock of each request, so every phone shows the same seconds.
        auto row = [](double now, const char* uid, const char* name, const char* photo, double ago, int duration, const char* id) {
            // A row's time is the clock at request time minus `ago`: with now at 1000, the first
            // row gets 997 and the third gets 960.
            return fnd::Json{{"user_id", uid}, {"nickname", name}, {"profile_photo", photo},
                             {"time", static_cast<int64_t>(now - ago)}, {"duration", duration}, {"record_id", id}};
        };
        auto three = [row](double now) {
            return fnd::Json::array(
            {row(now, "2001", "Emily Carter", "https://files.vesparin.com/avatar/gallery-2001.png", 3, 60, "9001"),
             row(now, "2002", "王建国", "https://files.vesparin.com/avatar/gallery-2002.png", 20, 60, "9002"),
             row(now, "2003", "สมชาย ใจดี", "", 40, 120, "9003")});
        };
        appgallery::galleryService().registerHandler(
            KLHomePageCallListController::kListInterface, [three](const svc::Request&) {
                switch (answer.load()) {
                    // Three answers with three rows and total 3, and Empty with an empty list and
                    // total 0. Fails leaves the switch and gets the 503 failure.
                    case Answer::Three: return svc::Reply::ok({{"list", three(fnd::Clock::now())}, {"total", 3}});
                    case Answer::Empty: return svc::Reply::ok({{"list", fnd::Json::array()}, {"total", 0}});
                    case Answer::Fails: break;
                }
                return svc::Reply::fail(503, "网络不给力，请稍后重试");
            });
        return true;
    }();
    (void)registered;
}

void callList(SceneContext& ctx, Answer a) {
    // Set first, so every request from this scene on gets the chosen reply.
    answer = a;
    appgallery::galleryService();
    serveList();
    // The list asks with the link's own uid: the fixture interpreter signs in and links up.
    auto account = KLAccountManager::currentAccount();
    // Signs the fixture in only when there is no account or its uid is 0.
    if (!account || account->uid() == 0) {
        appgallery::signInFixtureInterpreter();
        account = KLAccountManager::currentAccount();
    }
    // Logs the IM client in with the account's uid and session ("" when it has none), then waits
    // up to 10 for the service to see that uid.
    if (account && !appgallery::galleryService().isSignedIn(account->uid())) {
        KLIMClientManager::shared().loginWithUidSessionId(account->uid(), account->sessionId().value_or(""));
        const uint64_t uid = account->uid();
        fnd::RunLoop::main().runUntil([uid] { return appgallery::galleryService().isSignedIn(uid); }, 10);
    }
    auto home = std::make_shared<KLHomePageContainerController>();
    ctx.setRoot(std::make_shared<KLNavigationController>(home));
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    // Selects index 1, the second page, and finishes the scroll so that page is in place.
    home->categoryView()->selectItemAtIndex(1);
    ui::drive::finishScrolling(*home->listContainerView()->scrollView());
    // Waits up to 10 until no UDP task is pending, then drains, so callbacks from the finished
    // tasks run before layout.
    fnd::RunLoop::main().runUntil([] { return KLUdpNetwork::shared().pendingTaskCount() == 0; }, 10);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    ctx.renderTime = ui::mediaTime() + 0.5;  // the placeholder has faded in
}

APP_GALLERY_SCENE("home-call-list", [](SceneContext& ctx) { callList(ctx, Answer::Three); });
APP_GALLERY_SCENE("home-call-list-empty", [](SceneContext& ctx) { callList(ctx, Answer::Empty); });
APP_GALLERY_SCENE("home-call-list-no-network", [](SceneContext& ctx) { callList(ctx, Answer::Fails); });

}  // namespace
