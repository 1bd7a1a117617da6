// Web pages inside the app: the service's agreement page as the embedded local service
// serves it, shown by the browser engine, and a page whose load failed (its retry view).
#include <memory>

#include "AppGallery.h"
#include "KLInterfaceConfig.h"
#include "KLNavigationController.h"
#include "KLWebViewController.h"
#include "SignInFixture.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "service/LocalService.h"
#include "ui/WebView.h"
#include "ui/web/WebKitEngine.h"

using appgallery::SceneContext;

namespace {

std::shared_ptr<KLWebViewController> pushWebPage(SceneContext& ctx, const std::string& url) {
    auto nav = std::make_shared<KLNavigationController>(std::make_shared<ui::ViewController>());
    ctx.setRoot(nav);
    auto page = std::make_shared<KLWebViewController>();
    page->setUrl(url);
    nav->pushViewController(page, false);
    fnd::RunLoop::main().drain();
    return page;
}

APP_GALLERY_SCENE("web-page-agreement", [](SceneContext& ctx) {
    // The scene's page alone gets the engine: the other scenes draw without one.
    if (!ui::web::installWebKitEngine({{"zh-CN"}})) return;
    auto& service = appgallery::galleryService();
    KLInterfaceConfig::shared().reset();
    KLInterfaceConfig::shared().setHostUrl(service.httpBase());
    auto page = pushWebPage(ctx, KLInterfaceConfig::shared().userProtocolUrl());
    ui::WebView::settleAll(20.0);
    // The progress line empties a moment after the page has loaded.
    fnd::Clock::advance(0.5);
    fnd::RunLoop::main().drain();
    ui::setWebEngineFactory(nullptr);
    KLInterfaceConfig::shared().reset();
});

APP_GALLERY_SCENE("web-page-failed", [](SceneContext& ctx) {
    auto page = pushWebPage(ctx, "https://m.vesparin.com/agreement.html");
    page->webView()->simulateTitle("用户协议");
    page->webView()->simulateFail("vs.net", -1009, "The Internet connection appears to be offline.");
    fnd::RunLoop::main().drain();
});

}  // namespace
