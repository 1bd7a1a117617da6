// Scenes of the home page: the dashboard taking orders under the blurred avatar, stopped,
// pulled to refresh, and without an avatar (the placeholder blurred).
#include <memory>

#include "AppGallery.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLHomePageContainerController.h"
#include "KLHomePageInfoController.h"
#include "KLNavigationController.h"
#include "SignInFixture.h"
#include "foundation/RunLoop.h"
#include "graphics/Surface.h"
#include "ui/ImageCache.h"
#include "ui/ScrollDriver.h"

using appgallery::SceneContext;

namespace {

constexpr const char* kAvatarUrl = "https://files.vesparin.com/avatar/gallery-4242.png";

// A portrait-like picture: warm backdrop, a face and shoulders, so the blur has shapes.
gfx::ImagePtr galleryAvatar() {
    gfx::Surface s(200, 200, 2);
    auto& c = s.canvas();
    c.fillRect({0, 0, 200, 200}, gfx::Color::rgb(0xf2, 0xb8, 0x6b));
    c.fillRect({0, 120, 200, 80}, gfx::Color::rgb(0x3d, 0x6f, 0xb6));
    c.fillRoundedRect({40, 130, 120, 90}, 50, gfx::Color::rgb(0x2c, 0x3e, 0x50));
    c.fillRoundedRect({65, 40, 70, 84}, 35, gfx::Color::rgb(0xf8, 0xd5, 0xb8));
    c.fillRoundedRect({60, 30, 80, 34}, 17, gfx::Color::rgb(0x3b, 0x2a, 0x20));
    return s.makeImage();
}

std::shared_ptr<KLHomePageContainerController> home(SceneContext& ctx, uint64_t status, bool avatar) {
    auto account = std::make_shared<KLAccount>();
    account->setUid(4242);
    account->setNickname(std::string("林悦"));
    account->setServiceNumber(36);
    account->setServiceDuration(std::string("1520"));
    account->setServiceIncome(std::string("3260"));
    account->setBalance(std::string("1280.5"));
    account->setServiceStatus(static_cast<KLServiceStatus>(status));
    if (avatar) {
        ui::ImageCache::shared().storeImageInMemory(galleryAvatar(), kAvatarUrl);
        account->setAvatarUrl(std::string(kAvatarUrl));
    }
    KLAccountManager::sharedAccountManager().setAccount(account);
    auto page = std::make_shared<KLHomePageContainerController>();
    ctx.setRoot(std::make_shared<KLNavigationController>(page));
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    return page;
}

APP_GALLERY_SCENE("home", [](SceneContext& ctx) { home(ctx, 1, true); });

APP_GALLERY_SCENE("home-stopped", [](SceneContext& ctx) { home(ctx, 2, true); });

void homeRefreshing(SceneContext& ctx) {
    auto page = home(ctx, 1, true);
    auto info = page->infoCtl();
    if (!info) return;
    // Held in the refreshing state: no request goes out to end it.
    info->refreshHeader()->setAction(nullptr);
    info->refreshHeader()->beginRefreshing();
    ui::drive::finishScrolling(*info->scrollContainerView());
    ctx.window->layoutIfNeeded();
}

APP_GALLERY_SCENE("home-refreshing", homeRefreshing);

// The refresh header's texts follow the interface language.
APP_GALLERY_SCENE("home-refreshing-en", [](SceneContext& ctx) {
    appgallery::SceneLanguage lang("en");
    homeRefreshing(ctx);
});

APP_GALLERY_SCENE("home-refreshing-th", [](SceneContext& ctx) {
    appgallery::SceneLanguage lang("th");
    homeRefreshing(ctx);
});

APP_GALLERY_SCENE("home-no-avatar", [](SceneContext& ctx) { home(ctx, 1, false); });

}  // namespace
